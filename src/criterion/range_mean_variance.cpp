// Two-pass mean and unbiased variance of data[start..end], indices unsigned.
#include <cstddef>

#include "vorn.h"

extern "C" void avevar(const double *data, uint32_t start, uint32_t end, double *mean,
                       double *variance) {
    // Both counts wrap modulo 2^32: end = start - 1 gives N = 0 (NaN results),
    // a range reversed by more gives a large N and results 0 and 0.
    const double count = static_cast<double>(end - start + 1u);
    const double dof = static_cast<double>(end - start);
    const bool any = start <= end;

    double sum = 0.0;
    if (any)
        for (std::size_t j = start;; ++j) {
            sum += data[j];
            if (j == end) break;
        }
    const double m = sum / count;

    double e = 0.0, q = 0.0;
    if (any)
        for (std::size_t j = start;; ++j) {
            const double s = data[j] - m;
            e += s;
            q += s * s;
            if (j == end) break;
        }
    *mean = m;
    // Order kept: E·E, divided by N, subtracted from Q, the difference over D.
    *variance = (q - (e * e) / count) / dof;
}
