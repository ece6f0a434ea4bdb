// The categorical criterion's fast search: every admissible cut scored
// exactly from category counts.
#ifndef VORN_SPLIT_COUNTED_CATEGORICAL_HPP
#define VORN_SPLIT_COUNTED_CATEGORICAL_HPP

#include <cstdint>
#include <memory>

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
    std::uint32_t *index = nullptr;     // n: the default threshold's sort
    // Null, or p flags: a flagged variable's cuts are not searched (another
    // search scores that variable) and its best stays at g. With flags, the
    // answer when no cut is taken has a NaN threshold: the other search
    // knows whether the default threshold is needed at all.
    const std::uint8_t *skipped = nullptr;
};

// Owns everything the search needs for a node of n observations, p variables
// and k >= 1 categories on `workers` threads.
class CategoricalMemory {
public:
    // False also for count tables too large to be worth building.
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, Workers workers);
    CategoricalWorkspace workspace();

private:
    std::int32_t n_ = 0, p_ = 0, k_ = 0;
    Workers workers_;
    ScratchBlock<std::int32_t> codes_, totals_, lefts_;
    ScratchBlock<double> best_, thresholds_;
    ScratchBlock<std::uint32_t> index_;
    std::unique_ptr<CountScratch[]> counts_;
};

// The node has n >= 4 observations; g is its literal node criterion over the
// host's order, not NaN. False, with nothing written, for a code outside
// 1..k: another search must answer then.
bool counted_categorical_split(const NodeData &node, double g, VariableOrders &orders,
                               const CategoricalWorkspace &work, std::int32_t smallest_child,
                               SplitAnswer &answer, SearchStats &stats);

}  // namespace vorn

#endif
