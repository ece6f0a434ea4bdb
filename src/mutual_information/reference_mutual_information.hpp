// The mutual information matrix computed step by step, exactly as the method
// is stated: tables rebuilt from the data matrix for every pair, shares grown
// by repeated addition of 1/n. Kept beside the production routine as the
// definition of its bits; it is not exported.
#ifndef VORN_MUTUAL_INFORMATION_REFERENCE_MUTUAL_INFORMATION_HPP
#define VORN_MUTUAL_INFORMATION_REFERENCE_MUTUAL_INFORMATION_HPP

#include <cstdint>

namespace vorn {

// Same arguments and same refusals as im: a code outside 1..k (k <= 0
// included) or a table that cannot be allocated leaves the result untouched.
// Like the method it transcribes it allocates and sweeps k x k cells for
// every pair, so it is meant for the moderate k of tests and benchmarks.
void reference_im(const double *data, const std::int32_t *p, const std::int32_t *n,
                  const std::int32_t *k, double *result);

}  // namespace vorn

#endif
