// Standardisation of the columns of a column-major matrix with the
// arithmetic of R's scale() as the R package applies it, so that a tree
// grown with scale=True reads the same bits in Python and in R:
//
//   centre  = (double)(long double sum of the column / m)        colMeans(na.rm = TRUE)
//   d       = x - centre                                          (double)
//   spread  = sqrt((double)(long double sum of d * d) / max(1, m - 1))   colSums(d^2, na.rm = TRUE)
//   spread  = 1 where it is 0 (a constant column is only centred)
//   z       = d / spread                                          (double)
//
// m counts the column's observed values (n without a NaN); a NaN stays NaN.
// R's colMeans() and colSums() accumulate in long double, in row order,
// passing over NaN, and round once at the end; each d * d is rounded to
// double before it is added.
#include "standardise.hpp"

#include <cmath>
#include <cstddef>

namespace vorn::python {

void standardise_columns(const double *data, std::int64_t n, std::int64_t p, double *out, double *centre,
                         double *spread) {
    for (std::int64_t j = 0; j < p; ++j) {
        const double *x = data + j * n;
        double *z = out + j * n;
        long double sum = 0.0L;
        std::int64_t m = 0;
        for (std::int64_t i = 0; i < n; ++i)
            if (!std::isnan(x[i])) {
                sum += x[i];
                ++m;
            }
        const double mean = static_cast<double>(sum / static_cast<long double>(m));
        long double squares = 0.0L;
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = x[i] - mean;
            z[i] = d;
            if (!std::isnan(d)) squares += d * d;
        }
        const double divisor = static_cast<double>(m > 1 ? m - 1 : 1);
        double s = std::sqrt(static_cast<double>(squares) / divisor);
        if (s == 0.0) s = 1.0;
        for (std::int64_t i = 0; i < n; ++i) z[i] = z[i] / s;
        centre[j] = mean;
        spread[j] = s;
    }
}

}  // namespace vorn::python
