// Two-pass mean and unbiased variance of data[start..end], indices unsigned.
#include <cstddef>

#include "criterion/variance_passes.hpp"
#include "vorn.h"

extern "C" void avevar(const double *data, uint32_t start, uint32_t end, double *mean,
                       double *variance) {
    // Both counts wrap modulo 2^32: end = start - 1 gives N = 0 (NaN results),
    // a range reversed by more gives a large N and results 0 and 0.
    const double count = static_cast<double>(end - start + 1u);
    const double dof = static_cast<double>(end - start);
    const bool any = start <= end;
    // The range's values: end - start + 1 of them from data + start.
    const std::size_t values = any ? static_cast<std::size_t>(end - start) + 1 : 0;

    double sum = 0.0;
    if (any) vorn::add_values(sum, data + start, values);
    const double m = vorn::pass_mean(sum, count);

    double e = 0.0, q = 0.0;
    if (any) vorn::add_deviations(e, q, m, data + start, values);
    *mean = m;
    *variance = vorn::pass_variance(e, q, count, dof);
}
