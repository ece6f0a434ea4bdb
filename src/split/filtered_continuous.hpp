// The continuous criterion's fast search: filter every cut by its
// approximate criterion and rigorous bound, then evaluate with the literal
// arithmetic only the cuts that can still be the answer.
#ifndef VORN_SPLIT_FILTERED_CONTINUOUS_HPP
#define VORN_SPLIT_FILTERED_CONTINUOUS_HPP

#include <cstdint>

#include "split/answer.hpp"
#include "split/continuous_workspace.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The node has n >= 4 observations; g is its literal node criterion over the
// host's order, not NaN. A node whose every variable holds one value is
// answered at once, without a cut. False when it does not answer
// (not_answered, answer.hpp): data beyond the overflow guard
// (filter_units.hpp), scratch that cannot be had, a stopped call.
bool filtered_continuous_split(const NodeData &node, double g, VariableOrders &orders,
                               const ContinuousWorkspace &work, std::int32_t smallest_child,
                               SplitAnswer &answer, SearchStats &stats);

}  // namespace vorn

#endif
