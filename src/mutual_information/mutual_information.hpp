// The pairwise mutual information matrix behind the host entry im.
#ifndef VORN_MUTUAL_INFORMATION_MUTUAL_INFORMATION_HPP
#define VORN_MUTUAL_INFORMATION_MUTUAL_INFORMATION_HPP

#include <cstdint>

#include "foundation/cancellation.hpp"
#include "foundation/status.hpp"

namespace vorn {

// How the joint counts of a pair are gathered. Both give the same bits; the
// choice only trades memory against time.
enum class JointCounting {
    automatic,        // per pair, the cheapest of the three below
    indicator_masks,  // one bit set over the observations per category present
    table,            // a K x K table of counts, K the largest code present
    sorted_keys,      // the pair's n (first, second) keys sorted and run-length counted
};

// ok: all p x p elements written (none for p <= 0); invalid_input: some
// code does not truncate to 1..k, and out_of_memory: scratch could not be
// had, both with the result untouched; cancelled: stopped between two pairs
// by `cancellation`, the result part written.
Status mutual_information(const double *data, std::int32_t p, std::int32_t n, std::int32_t k, double *result,
                          JointCounting counting = JointCounting::automatic, Cancellation *cancellation = nullptr);

}  // namespace vorn

#endif
