// The categorical criterion's fast search: every admissible cut scored
// exactly from category counts.
#ifndef VORN_SPLIT_COUNTED_CATEGORICAL_HPP
#define VORN_SPLIT_COUNTED_CATEGORICAL_HPP

#include <cstdint>
#include <memory>

#include "foundation/scratch_block.hpp"
#include "split/answer.hpp"
#include "split/category_counts.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// Everything the search needs for a node of n observations, p variables and
// k >= 1 categories on `workers` threads.
struct CategoricalMemory {
    CodedNode node;
    std::unique_ptr<CountScratch[]> workers;
    std::int32_t worker_count = 0;
    ScratchBlock<double> best;        // p: each variable's best criterion
    ScratchBlock<double> thresholds;  // p: and its threshold
    ScratchBlock<std::int32_t> lefts; // p: and its left size
    ScratchBlock<std::uint32_t> index;  // n: the default threshold's sort

    // False also for count tables too large to be worth building.
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t threads);
};

// The node has n >= 4 observations; g is its literal node criterion over the
// host's order, not NaN. False, with nothing written, for a code outside
// 1..k: another search must answer then.
bool counted_categorical_split(const NodeData &node, double g, VariableOrders &orders,
                               CategoricalMemory &memory, std::int32_t smallest_child,
                               SplitAnswer &answer, SearchStats &stats);

}  // namespace vorn

#endif
