/*
 * Bounds the cuts of one split variable at once and prepares their rows when values are missing.
 * The counts must be taken before the compaction, which overwrites the missing entries that the
 * subtraction looks for.
 */
#include "split/mixed_cut_filter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "criterion/observed_criterion.hpp"

namespace vorn {

double largest_cut_bound(const MixedNode &node, std::int32_t rows, const MixedRightConstants &right) {
    constexpr double up = widened_roundoff;
    const double n = static_cast<double>(rows), p = node.constants.continuous;
    double y_max = 0.0, approx_max = 0.0;
    if (p > 0.0) {
        const double g = right.g;
        y_max = (right.r_node * (1.0 + up + g) + 2.0 * right.zeta) * (1.0 + 2.0 * (n + p) * up) * (1.0 + 0x1p-20);
        approx_max = ((2.0 * p + 15.0) * up + 4.0 * g) * y_max +
                     (1.0 + 0x1p-20) * (right.zeta + 2.0 * right.root_b2 * std::sqrt(y_max) + 2.0 * right.b2);
    }
    // An infinite ssa makes the callee's fmin pick the y_max term, so no cut's own approximation
    // is needed.
    const MixedChildBound child = mixed_child_bound_parts(n, y_max, approx_max, std::numeric_limits<double>::infinity(),
                                                          node.tables->log(rows), node.constants);
    // One child's figures stand for both, hence the factor 2 and the 8 where mixed_candidate_bound
    // has 4.
    const double e = (2.0 * (child.literal + child.approx) + 8.0 * widened_roundoff * child.magnitude) / n;
    return e * (1.0 + 0x1p-29) * (1.0 + 0x1p-20);
}

void cut_counts(const MixedNode &node, const std::uint32_t *order, const double *sorted, std::int32_t *counts) {
    const MixedPlan &plan = *node.plan;
    std::copy(node.totals, node.totals + plan.counted_cells(), counts);
    if (!node.missing) return;
    for (std::int32_t r = 0; r < node.n; ++r) {
        if (!is_missing(sorted[r])) continue;
        const std::int32_t *row = node.row_cells(order[r]);
        for (std::int32_t s = 0; s < plan.slots(); ++s) --counts[row[s]];
    }
}

std::int32_t without_missing(std::uint32_t *order, double *sorted, std::int32_t n) {
    std::int32_t kept = 0;
    for (std::int32_t r = 0; r < n; ++r) {
        if (is_missing(sorted[r])) continue;
        // Writing in place works because kept never passes r: NaN, 2, 5 gives 2, 5 and returns 2,
        // leaving stale entries beyond.
        order[kept] = order[r];
        sorted[kept++] = sorted[r];
    }
    return kept;
}

}  // namespace vorn
