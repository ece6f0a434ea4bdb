// The continuous search's second phase: the literal split criterion of the
// candidates that can still be the answer, each over all variables in the
// index sort's order of its split variable.
#ifndef VORN_SPLIT_CANDIDATE_VERIFICATION_HPP
#define VORN_SPLIT_CANDIDATE_VERIFICATION_HPP

#include <cstdint>

#include "split/answer.hpp"
#include "split/continuous_workspace.hpp"
#include "split/cut_filter.hpp"
#include "split/filter_units.hpp"
#include "split/growing_array.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// Scores, with the literal arithmetic, every candidate whose lo does not
// exceed the smallest criterion found so far (started at the filter's
// ceiling), variables in increasing order of their smallest lo and each
// variable's candidates in batches by increasing lo (the lists are reordered
// so), and appends them to `scored`. Every cut that attains the smallest
// criterion is among them. lo and the ceiling are in the filter's `units`
// (filter_units.hpp). False when scratch cannot be had or `scored` cannot
// grow.
bool verify_candidates(const NodeData &node, double ceiling, const FilterUnits &units, VariableOrders &orders,
                       const ContinuousWorkspace &work, VariableCandidates *by_variable,
                       GrowingArray<ScoredCut> &scored);

// The index sort's order (0-based) of variable j over the node into `index`.
// Values that all differ have one ascending order only, which `orders` finds
// sooner; the index sort runs only where equal values leave the order of
// ties to it. `sorted` is scratch of n doubles.
void index_sort_order(const NodeData &node, std::int32_t j, VariableOrders &orders,
                      std::uint32_t *index, double *sorted);

}  // namespace vorn

#endif
