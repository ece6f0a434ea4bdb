// Orders over the rows of a node observed on one variable, for searches
// with missing values (missing_values.hpp).
#ifndef VORN_SPLIT_OBSERVED_ORDERS_HPP
#define VORN_SPLIT_OBSERVED_ORDERS_HPP

#include <cstdint>

#include "split/variable_orders.hpp"

namespace vorn {

// The index sort's order (0-based rows of the node) of variable j's observed
// values, in the node's order, into `index`, and those values in that order
// into `sorted`; returns their number m. Without a missing value it is
// index_sort_order's. Values that all differ have one ascending order only,
// which `orders` finds sooner. `observed` and `rows` are scratch of n
// entries each.
std::int32_t observed_index_order(const NodeData &node, std::int32_t j, VariableOrders &orders,
                                  std::uint32_t *index, double *sorted, double *observed, std::uint32_t *rows);

// The default threshold over the observed values of the node's first
// variable, (x(2) + x(3)) * 0.5 in the index sort's order of them, NaN with
// fewer than three; `observed` is scratch of n doubles and `index` of n
// entries.
double observed_default_threshold(const double *column, std::int32_t n, double *observed, std::uint32_t *index);

}  // namespace vorn

#endif
