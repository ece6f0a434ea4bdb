// Range entropy with a category table that the caller provides, so that a
// caller can own the table (and refuse when it cannot be had) instead of the
// fatal allocation of entropy.
#ifndef VORN_CRITERION_RANGE_ENTROPY_HPP
#define VORN_CRITERION_RANGE_ENTROPY_HPP

#include <cstdint>

namespace vorn {

// The value entropy writes for codes[first..last] with k categories; cells
// holds at least k doubles (any values) when k >= 1 and is not read otherwise.
double range_entropy(const double *codes, std::int32_t first, std::int32_t last, std::int32_t k,
                     double *cells);

}  // namespace vorn

#endif
