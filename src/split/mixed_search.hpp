// The fast best-split search over a mixed table: every candidate of every
// variable through a filter of rigorous intervals (mixed_cut_filter.hpp,
// mixed_subset_filter.hpp), then the literal mixed criterion only for the
// candidates that can still be the answer. It gives the straightforward
// search's answer (mixed_reference_search.hpp) bit for bit, on any number of
// threads.
//
// What a caller provides:
//  - the node's values (NodeData: column-major, the node's order of rows),
//    the table's variables (MixedVariables: kinds, categories, weights) and
//    each variable's ascending orders over the node (VariableOrders, any
//    order of ties; one scratch per worker);
//  - a MixedSearchMemory: memory of its own, allocated once for the largest
//    node it will search, or a view of the split door's (node_search.hpp),
//    which shares its tables by row among the nodes searched at one time;
//    per node only the candidate lists and the list of scored candidates
//    grow, and the verification's queue of variables (p pointers) is
//    allocated;
//  - the workers and the call's cancellation (Workers), and an ordering for
//    unordered factors searched by prefixes.
#ifndef VORN_SPLIT_MIXED_SEARCH_HPP
#define VORN_SPLIT_MIXED_SEARCH_HPP

#include <cstdint>
#include <memory>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/growing_array.hpp"
#include "split/mixed_answer.hpp"
#include "split/mixed_node.hpp"
#include "split/mixed_worker.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

struct MixedSearchOptions {
    std::int32_t smallest_child = 2;
    // The workers the search may use and the call's cancellation. Each piece
    // of work takes as many as it keeps busy (Workers::for_work); the answer
    // is the same for every count.
    Workers workers;
    // NaN values are missing values (missing_values.hpp); otherwise a NaN
    // makes the node criterion NaN.
    bool missing = false;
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

// The node's tables by row: a node of m rows at first row f uses rows
// f..f+m-1 of each, so that nodes searched at one time share them in
// disjoint slices.
struct MixedRowTables {
    ScratchBlock<double> lines, sorted;     // shifted_cells(n, lanes), n
    ScratchBlock<std::int32_t> cells;       // n slots
    ScratchBlock<std::uint32_t> index;      // n

    bool allocate(std::int32_t n, const MixedPlan &plan);
    static double bytes(std::int32_t n, const MixedPlan &plan);
};

// With missing values, a node's further tables: by row, each row's
// observed lanes and the values and rows observed on one variable; per node,
// the terms' counts.
struct MixedMissingTables {
    ScratchBlock<std::uint8_t> observed_lanes;  // n observed_bytes(lanes)
    ScratchBlock<std::int32_t> term_counts;     // 2 largest_batch p
    ScratchBlock<double> observed;              // n
    ScratchBlock<std::uint32_t> observed_rows;  // n

    bool allocate(std::int32_t n, const MixedVariables &vars, const MixedPlan &plan);
    static double bytes(std::int32_t n, std::int32_t p, const MixedPlan &plan);
};

// A node's view of the tables above: rows from its first row, the counts of
// its own.
struct MixedMissingView {
    std::uint8_t *observed_lanes = nullptr;
    std::int32_t *term_counts = nullptr;
    double *observed = nullptr;
    std::uint32_t *observed_rows = nullptr;
};

// One node's small tables.
struct MixedNodeTables {
    ScratchBlock<double> centres, scales;  // lanes
    ScratchBlock<double> lane_state, lane_blocks;  // 3 and 3 largest_lane_blocks row widths
    ScratchBlock<std::int32_t> totals;     // cells
    ScratchBlock<double> terms;            // 2 largest_batch p
    ScratchBlock<std::int32_t> level_pool, order_pool;  // cells
    ScratchBlock<LevelSide> sides;         // the largest categories
    ScratchArray<MixedCandidates> lists;   // p

    bool allocate(const MixedVariables &vars, const MixedPlan &plan);
    static double bytes(const MixedVariables &vars, const MixedPlan &plan);
};

class MixedSearchMemory {
public:
    MixedSearchMemory() = default;
    // A view for one node: rows from `first_row` of `rows`, the node tables
    // `node`, and `count` workers' memory from `workers`, all owned by the
    // caller and made for `plan` and `tables` (filled up to the largest node),
    // and with missing values their tables' view for the node.
    MixedSearchMemory(const MixedPlan &plan, const CountLogTable &tables, MixedRowTables &rows,
                      std::size_t first_row, MixedNodeTables &node, MixedWorker *workers, std::int32_t count,
                      const MixedMissingView *missing = nullptr);
    MixedSearchMemory(MixedSearchMemory &&) noexcept = default;
    MixedSearchMemory &operator=(MixedSearchMemory &&) noexcept = default;

    // Memory of its own for nodes of up to n rows of a table with these
    // variables (their kinds and categories; the weights are read at each
    // search) on `workers` threads, with missing values or without.
    bool allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers, bool missing = false);
    std::int32_t workers() const { return workers_; }

    // The node's view, filled for `data` (n rows at most the memory's).
    MixedNode node(const MixedVariables &vars, std::int32_t n);
    MixedWorker &worker(std::int32_t w) { return workers_memory_[static_cast<std::size_t>(w)]; }
    MixedCandidates &list(std::int32_t j) { return node_->lists[static_cast<std::size_t>(j)]; }
    std::int32_t *levels_of(std::int32_t j) { return node_->level_pool.get() + plan_->first_cell(plan_->slot_of(j)); }
    std::int32_t *order_of(std::int32_t j) { return node_->order_pool.get() + plan_->first_cell(plan_->slot_of(j)); }
    std::uint32_t *index() { return index_; }
    double *sorted() { return sorted_; }
    double *terms() { return node_->terms.get(); }
    // With missing values: the terms' counts (as terms), and the rows
    // observed on one variable (n values and their rows).
    std::int32_t *term_counts() { return missing_.term_counts; }
    double *observed() { return missing_.observed; }
    std::uint32_t *observed_rows() { return missing_.observed_rows; }
    bool with_missing() const { return missing_.observed != nullptr; }
    LevelSide *sides() { return node_->sides.get(); }  // the largest categories
    const MixedPlan &plan() const { return *plan_; }

    static constexpr std::size_t largest_batch = 64;

private:
    // What a memory of its own holds.
    struct Owned {
        MixedPlan plan;
        CountLogTable tables;
        MixedRowTables rows;
        MixedNodeTables node;
        MixedMissingTables missing;
        ScratchArray<MixedWorker> workers;
    };

    const MixedPlan *plan_ = nullptr;
    const CountLogTable *tables_ = nullptr;
    double *lines_ = nullptr, *sorted_ = nullptr;
    std::int32_t *cells_ = nullptr;
    std::uint32_t *index_ = nullptr;
    MixedNodeTables *node_ = nullptr;
    MixedMissingView missing_;
    MixedWorker *workers_memory_ = nullptr;
    std::int32_t workers_ = 0;
    std::unique_ptr<Owned> owned_;
};

// The fast search over a node of n >= 4 rows whose literal mixed node
// criterion (divisor n) is g, not NaN, on options.workers (at most
// memory.workers()). False, with nothing written, when it does not answer:
// answer.split.status is then ok when the data lie outside the bound's range
// (mixed_node.hpp) or an unordered factor searched by prefixes has no
// ordering (the straightforward search must answer), out_of_memory when a
// list cannot grow, cancelled when the call was stopped. `sides` as for the
// reference.
bool fast_mixed_split(const NodeData &data, const MixedVariables &vars, double g, VariableOrders &orders,
                      MixedSearchMemory &memory, const MixedSearchOptions &options, const PrefixOrdering *ordering,
                      MixedAnswer &answer, LevelSide *sides, SearchStats &stats);

// The literal mixed node criterion of the whole node (divisor n), its
// variables' quantities computed on options.workers and added up in column
// order; with options.missing each over its observed values.
double mixed_node_value(const NodeData &data, const MixedVariables &vars, MixedSearchMemory &memory,
                        const MixedSearchOptions &options);

// Whether any value of the node is missing.
bool any_missing(const NodeData &data);

// A node on its own: the fast search where it applies, the straightforward
// one where it does not and the node is small enough for it; refused when
// scratch cannot be had or the call is stopped.
MixedAnswer mixed_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                        const PrefixOrdering *ordering, LevelSide *sides, SearchStats *stats = nullptr);

}  // namespace vorn

#endif
