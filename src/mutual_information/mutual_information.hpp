// The pairwise mutual information matrix behind the host entry im.
#ifndef VORN_MUTUAL_INFORMATION_MUTUAL_INFORMATION_HPP
#define VORN_MUTUAL_INFORMATION_MUTUAL_INFORMATION_HPP

#include <cstdint>

namespace vorn {

enum class MutualInformationOutcome {
    written,            // all p x p elements written
    nothing_to_write,   // p <= 0
    code_out_of_range,  // some code does not truncate to 1..k: result untouched
    no_memory,          // scratch could not be allocated: result untouched
};

// How the joint counts of a pair are gathered. Both give the same bits; the
// choice only trades memory against time.
enum class JointCounting {
    automatic,        // per pair, the cheapest of the three below
    indicator_masks,  // one bit set over the observations per category present
    table,            // a K x K table of counts, K the largest code present
    sorted_keys,      // the pair's n (first, second) keys sorted and run-length counted
};

MutualInformationOutcome mutual_information(const double *data, std::int32_t p,
                                            std::int32_t n, std::int32_t k, double *result,
                                            JointCounting counting = JointCounting::automatic);

}  // namespace vorn

#endif
