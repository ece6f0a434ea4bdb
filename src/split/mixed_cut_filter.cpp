#include "split/mixed_cut_filter.hpp"

#include <limits>

namespace vorn {

double largest_cut_bound(const MixedNode &node, double node_z) {
    const double n = static_cast<double>(node.n);
    const double z = node_z * (1.0 + 4.0 * (n + node.constants.continuous + 2.0) * widened_roundoff);
    const MixedChildBound child = mixed_child_bound(n, z, std::numeric_limits<double>::infinity(), node.tables->logs[node.n],
                                                    compensation_slack(n, 0.0), node.constants);
    const double e = (2.0 * (child.literal + child.approx) + 8.0 * widened_roundoff * child.magnitude) / n;
    return e * (1.0 + 0x1p-29) * (1.0 + 0x1p-20);
}

}  // namespace vorn
