// The straightforward best-split search over a mixed table, the reference
// that the fast mixed search reproduces bit for bit.
#ifndef VORN_SPLIT_MIXED_REFERENCE_SEARCH_HPP
#define VORN_SPLIT_MIXED_REFERENCE_SEARCH_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "foundation/cancellation.hpp"
#include "split/mixed_answer.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// Every candidate of every variable (mixed_answer.hpp), each child of at
// least smallest_child rows, scored by the literal mixed criterion of both
// children with the node's n as divisor, left child first: a cut's children
// are the positions of the index sort's order of its variable, a subset's its
// rows in the node's order. `sides` holds the categories of the largest
// unordered factor and receives the winning subset's; it is not written
// unless a subset wins.
// `ordering` serves unordered factors of more than 16 levels present;
// without one such a node is refused, as is one whose scratch cannot be had.
// With NanValues::missing, NaN values are missing (missing_values.hpp): each
// variable's candidates are scored over the rows observed on it, with their
// number as divisor, and every term over its observed values. Stopped
// (status cancelled) when `cancellation` asks between two candidates.
MixedAnswer mixed_reference_split(const NodeData &node, const MixedVariables &vars, std::int32_t smallest_child,
                                  const PrefixOrdering *ordering, LevelSide *sides,
                                  NanValues nan = NanValues::not_missing, Cancellation *cancellation = nullptr);

// The sides of variable j's categories under candidate `rank`, and the size
// of its left side, for `present` levels (ascending codes) and, when the
// factor is searched by prefixes (subset_rule.hpp), the prefix `order`; codes
// outside `levels` are absent.
std::int32_t subset_sides(const double *column, std::int32_t n, std::int32_t categories, const std::int32_t *levels,
                          std::int32_t present, const std::int32_t *order, std::uint32_t rank, LevelSide *sides,
                          bool prefixes_only = false);

}  // namespace vorn

#endif
