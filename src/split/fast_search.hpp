// The production best-split search: the straightforward search's answer, bit
// for bit, found by exact evaluation of only the cuts that can still be it.
#ifndef VORN_SPLIT_FAST_SEARCH_HPP
#define VORN_SPLIT_FAST_SEARCH_HPP

#include <cstdint>

#include "split/split_answer.hpp"

namespace vorn {

// What one call did, for tests and benchmarks.
struct FastSplitStats {
    bool fast_path = false;             // false: answered by reference_split
    bool node_criterion_nan = false;    // answered at once from g
    std::int64_t admissible_cuts = 0;   // over all variables
    std::int64_t candidates = 0;        // cuts left after the filter
    std::int64_t exact_evaluations = 0; // cuts scored with the literal arithmetic
};

SplitAnswer fast_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                       FastSplitStats *stats = nullptr);

// (x(2) + x(3)) * 0.5 of variable 1 in the index sort's order, the threshold
// of a call that takes no cut (n >= 3), sorting into `index` (n entries) when
// given. False when scratch cannot be had.
bool default_threshold(const double *data, std::int32_t n, double &threshold,
                       std::uint32_t *index = nullptr);

}  // namespace vorn

#endif
