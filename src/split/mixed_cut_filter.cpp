#include "split/mixed_cut_filter.hpp"

#include <limits>

#include "criterion/observed_criterion.hpp"

namespace vorn {

double largest_cut_bound(const MixedNode &node, std::int32_t rows, double node_z) {
    const double n = static_cast<double>(rows);
    const double z = node_z * (1.0 + 4.0 * (n + node.constants.continuous + 2.0) * widened_roundoff);
    const MixedChildBound child = mixed_child_bound(n, z, std::numeric_limits<double>::infinity(), node.tables->log(rows),
                                                    compensation_slack(n, 0.0), node.constants);
    const double e = (2.0 * (child.literal + child.approx) + 8.0 * widened_roundoff * child.magnitude) / n;
    return e * (1.0 + 0x1p-29) * (1.0 + 0x1p-20);
}

std::int32_t without_missing(std::uint32_t *order, double *sorted, std::int32_t n) {
    std::int32_t kept = 0;
    for (std::int32_t r = 0; r < n; ++r) {
        if (is_missing(sorted[r])) continue;
        order[kept] = order[r];
        sorted[kept++] = sorted[r];
    }
    return kept;
}

}  // namespace vorn
