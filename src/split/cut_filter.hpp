// The continuous search's first phase: every admissible cut of every split
// variable through the filter, keeping the cuts whose interval can still hold
// the smallest literal criterion.
#ifndef VORN_SPLIT_CUT_FILTER_HPP
#define VORN_SPLIT_CUT_FILTER_HPP

#include <cstdint>
#include <memory>

#include "foundation/cancellation.hpp"
#include "split/answer.hpp"
#include "split/continuous_workspace.hpp"
#include "split/growing_array.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

struct Candidate {
    std::int32_t left;  // L
    double lo;          // the lower end of its interval
};

// One split variable's candidates in increasing L, and the smallest lo
// among them.
struct VariableCandidates {
    std::int32_t variable = 0;  // 0-based
    GrowingArray<Candidate> cuts;
    double lowest = 0.0;
};

// Variable j's ascending order and sorted values into a worker's memory,
// ready for visit_cuts.
void prepare_variable(VariableOrders &orders, PassMemory &memory, std::int32_t worker, std::int32_t j);

// Filters every variable of the node (its shifted table filled) into
// `by_variable` (p entries), in the node's filter units: g is the node
// criterion in them. `ceiling` returns U = min(g, every cut's hi), and every
// list is trimmed to the cuts with lo <= U. False when a list cannot grow
// or the call is stopped (polled between split variables).
bool filter_cuts(const ShiftedNode &node, double g, VariableOrders &orders,
                 const ContinuousWorkspace &work, std::int32_t smallest_child,
                 VariableCandidates *by_variable, double &ceiling, SearchStats &stats);

}  // namespace vorn

#endif
