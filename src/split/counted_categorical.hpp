// The categorical criterion's fast search: every admissible cut scored
// exactly from category counts.
#ifndef VORN_SPLIT_COUNTED_CATEGORICAL_HPP
#define VORN_SPLIT_COUNTED_CATEGORICAL_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "split/category_counts.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The search's memory for one node, as views the caller owns.
struct CategoricalWorkspace {
    CodedNode node;
    CountScratch *workers = nullptr;    // one per worker, each for at least the node
    Workers team;                       // the workers that search the node
    double *best = nullptr;             // p: each variable's best criterion
    double *thresholds = nullptr;       // p: and its threshold
    std::int32_t *lefts = nullptr;      // p: and its left size
    // Null, or p flags: a flagged variable's cuts are not searched (another
    // search scores that variable) and its best stays at g.
    const std::uint8_t *skipped = nullptr;
};

// Each variable's best cut of a node of n >= 4 observations whose literal
// node criterion over the host's order is g, not NaN: the straightforward
// search's per-variable best (from g, strict improvement, the default cut
// L = 2), into work.best, work.thresholds and work.lefts, on work.team. The
// node's codes are read into work.node first. False, with the bests
// unfinished, for a code outside 1..k or a stopped call.
bool counted_categorical_bests(const NodeData &node, double g, VariableOrders &orders,
                               const CategoricalWorkspace &work, std::int32_t smallest_child, SearchStats &stats);

}  // namespace vorn

#endif
