// The fast best-split search over a mixed table: every candidate of every
// variable through a filter of rigorous intervals (mixed_cut_filter.hpp,
// mixed_subset_filter.hpp), then the literal mixed criterion only for the
// candidates that can still be the answer. It gives the straightforward
// search's answer (mixed_reference_search.hpp) bit for bit, on any number of
// threads.
//
// What a caller provides (the door of the split room):
//  - the node's values (NodeData: column-major, the node's order of rows),
//    the table's variables (MixedVariables: kinds, categories, weights) and
//    each variable's ascending orders over the node (VariableOrders, any
//    order of ties; one scratch per worker);
//  - a MixedSearchMemory allocated once for the largest node it will search
//    (n rows) and the number of workers: the node's shared tables (the
//    weighted shifted rows with their r, the count cells, the count tables) and one
//    MixedWorker per worker (its passes, count tallies, level sums and the
//    verification's buffers), sized by mixed_worker_shape; per node only
//    the candidate lists and the list of scored candidates grow, and the
//    verification's queue of variables (p pointers) is allocated;
//  - an ordering for unordered factors above 16 levels present.
#ifndef VORN_SPLIT_MIXED_SEARCH_HPP
#define VORN_SPLIT_MIXED_SEARCH_HPP

#include <cstdint>
#include <memory>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_block.hpp"
#include "split/growing_array.hpp"
#include "split/mixed_answer.hpp"
#include "split/mixed_node.hpp"
#include "split/mixed_worker.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

struct MixedSearchOptions {
    std::int32_t smallest_child = 2;
    std::int32_t threads = 1;  // the answer is the same for every count
    // A worker is started for each this many units of work (a row of one
    // variable each), so that small nodes do not pay for threads.
    double work_per_worker = 32768.0;
};

// One candidate kept by the filter.
struct MixedCandidate {
    std::uint32_t rank;
    double lo;
};

// One variable's kept candidates, and for an unordered factor its present
// levels and prefix ordering (views into the search's memory).
struct MixedCandidates {
    std::int32_t variable = 0;
    GrowingArray<MixedCandidate> items;
    double lowest = 0.0;
    std::int32_t present = 0;
    std::int32_t *levels = nullptr, *order = nullptr;
};

class MixedSearchMemory {
public:
    // For nodes of up to n rows of a table with these variables (their
    // kinds and categories; the weights are read at each search) on
    // `workers` threads.
    bool allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers);
    std::int32_t workers() const { return workers_; }

    // The node's view, filled for `data` (n rows at most the memory's).
    MixedNode node(const MixedVariables &vars, std::int32_t n);
    MixedWorker &worker(std::int32_t w) { return workers_memory_[static_cast<std::size_t>(w)]; }
    MixedCandidates &list(std::int32_t j) { return lists_[static_cast<std::size_t>(j)]; }
    std::int32_t *levels_of(std::int32_t j) { return level_pool_.get() + plan_.first_cell(plan_.slot_of(j)); }
    std::int32_t *order_of(std::int32_t j) { return order_pool_.get() + plan_.first_cell(plan_.slot_of(j)); }
    std::uint32_t *index() { return index_.get(); }
    double *sorted() { return sorted_.get(); }
    double *terms() { return terms_.get(); }
    LevelSide *sides() { return sides_.get(); }  // the largest categories
    const MixedPlan &plan() const { return plan_; }

    static constexpr std::size_t largest_batch = 64;

private:
    std::int32_t n_ = 0, workers_ = 0;
    MixedPlan plan_;
    CountTables tables_;
    ScratchBlock<double> lines_, centres_, scales_;
    ScratchBlock<std::int32_t> cells_, totals_;
    ScratchBlock<std::uint32_t> index_;
    ScratchBlock<double> sorted_, terms_;
    ScratchBlock<std::int32_t> level_pool_, order_pool_;
    ScratchBlock<LevelSide> sides_;
    std::unique_ptr<MixedWorker[]> workers_memory_;
    std::unique_ptr<MixedCandidates[]> lists_;
};

// The fast search over a node of n >= 4 rows whose literal mixed node
// criterion (divisor n) is g, not NaN, on min(options.threads,
// memory.workers()) workers. False, with nothing written, when the data lie
// outside the bound's range (mixed_node.hpp), an unordered factor of more
// than 16 levels present has no ordering, or a list cannot grow: the
// straightforward search must answer then. `sides` as for the reference.
bool fast_mixed_split(const NodeData &data, const MixedVariables &vars, double g, VariableOrders &orders,
                      MixedSearchMemory &memory, const MixedSearchOptions &options, const PrefixOrdering *ordering,
                      MixedAnswer &answer, LevelSide *sides, SearchStats &stats);

// The workers worth starting for `work` units: one per work_per_worker, at
// most `workers`; threads never change a result.
std::int32_t workers_for(double work, std::int32_t workers, const MixedSearchOptions &options);

// The literal mixed node criterion of the whole node (divisor n), its
// variables' quantities computed on `workers` workers and added up in
// column order.
double mixed_node_value(const NodeData &data, const MixedVariables &vars, MixedSearchMemory &memory,
                        std::int32_t workers, const MixedSearchOptions &options);

// A node on its own: the fast search where it applies, the straightforward
// one where it does not and the node is small enough for it; refused when
// scratch cannot be had.
MixedAnswer mixed_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                        const PrefixOrdering *ordering, LevelSide *sides, SearchStats *stats = nullptr);

}  // namespace vorn

#endif
