// The straightforward surrogate search, the reference the fast one
// reproduces: every candidate of every other variable, each row of A_v sent
// through the candidate's own rule and compared with the primary's side
// (missing_values.hpp gives the semantics).
#ifndef VORN_SPLIT_SURROGATE_REFERENCE_HPP
#define VORN_SPLIT_SURROGATE_REFERENCE_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "split/missing_values.hpp"
#include "split/surrogate_rules.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The surrogates of `primary` over the node, at most list.capacity of them,
// into `list` (its categories at least the largest categories of any
// variable); also the primary's observed rows by side. False, with the list
// empty, when scratch cannot be had.
bool reference_surrogates(const NodeData &node, const MixedVariables &vars, const PrimarySplit &primary,
                          SurrogateList &list);

}  // namespace vorn

#endif
