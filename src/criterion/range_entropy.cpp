// Entropy (natural logarithm) of the category codes codes[first..last].
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/wrapping_count.hpp"
#include "vorn.h"

namespace {

constexpr double share_threshold = 1e-5;

// A code is usable when it truncates to 1..k; NaN and infinities are not.
bool code_in_range(double code, std::int32_t k) {
    return code >= 1.0 && code < static_cast<double>(k) + 1.0;
}

// -sum of share·ln(share) over the shares above the threshold, in cell order.
double negated_share_sum(const double *cells, std::int32_t k) {
    double sum = 0.0;
    for (std::int32_t c = 0; c < k; ++c)
        if (cells[c] > share_threshold) sum += cells[c] * std::log(cells[c]);
    return -sum;
}

}  // namespace

// A code outside 1..k has no cell: the entropy is then NaN (refused) and no
// cell outside the table is touched. k <= 0 over an empty range gives -0.0
// without allocating; over a non-empty range every code is outside 1..k.
extern "C" void entropy(const double *codes, int32_t first, int32_t last, int32_t k,
                        double *result) {
    const bool empty = last < first;
    if (k <= 0) {
        *result = empty ? -0.0 : std::numeric_limits<double>::quiet_NaN();
        return;
    }
    double *cells = dvector(0, k);
    for (std::int32_t c = 0; c < k; ++c) cells[c] = 0.0;
    const std::int32_t count = vorn::wrapping_count(first, last, 1u);
    const double w = 1.0 / static_cast<double>(count);
    bool usable = true;
    for (std::int64_t j = first; j <= last; ++j) {
        const double code = codes[j];
        if (!code_in_range(code, k)) {
            usable = false;
            continue;
        }
        // Shares grow by repeated addition of 1/N, never as count / N.
        cells[static_cast<std::int32_t>(code) - 1] += w;
    }
    *result = usable ? negated_share_sum(cells, k) : std::numeric_limits<double>::quiet_NaN();
    free_dvector(cells, 0);
}
