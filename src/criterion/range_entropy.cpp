// Entropy (natural logarithm) of the category codes codes[first..last].
#include "criterion/range_entropy.hpp"

#include <cstdint>
#include <limits>

#include "criterion/shares.hpp"
#include "foundation/wrapping_count.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// -sum of the entropy terms of the cells, in cell order.
double negated_share_sum(const double *cells, std::int32_t k) {
    double sum = 0.0;
    for (std::int32_t c = 0; c < k; ++c) add_entropy_term(sum, cells[c]);
    return -sum;
}

}  // namespace

// A code outside 1..k has no cell: the entropy is then NaN (refused) and no
// cell outside the table is touched. k <= 0 over an empty range gives -0.0;
// over a non-empty range every code is outside 1..k.
double range_entropy(const double *codes, std::int32_t first, std::int32_t last, std::int32_t k,
                     double *cells) {
    if (k <= 0) return last < first ? -0.0 : std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t c = 0; c < k; ++c) cells[c] = 0.0;
    const double w = 1.0 / static_cast<double>(wrapping_count(first, last, 1u));
    const CodeRange in_range(k);
    bool usable = true;
    for (std::int64_t j = first; j <= last; ++j) {
        const double code = codes[j];
        if (!in_range.contains(code)) {
            usable = false;
            continue;
        }
        // Shares grow by repeated addition of 1/N, never as count / N.
        cells[code_cell(code)] += w;
    }
    return usable ? negated_share_sum(cells, k) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace vorn

// k <= 0 needs no table and allocates none.
extern "C" void entropy(const double *codes, int32_t first, int32_t last, int32_t k,
                        double *result) {
    if (k <= 0) {
        *result = vorn::range_entropy(codes, first, last, k, nullptr);
        return;
    }
    double *cells = dvector(0, k);
    *result = vorn::range_entropy(codes, first, last, k, cells);
    free_dvector(cells, 0);
}
