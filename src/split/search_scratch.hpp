// The split door's memory (node_search.hpp): for each kind of table, what
// its search takes for nodes of up to n rows on a number of workers, and the
// bytes that takes, counted beside the allocation that takes them: the one
// account of the search's memory, which the door's callers grant workers by.
//
// Three parts, as the tree engine searches several nodes at once:
//  - tables by row (the node's values laid out for the filter, its codes,
//    the index sort's order): a node of m rows at first row f uses rows
//    f..f+m-1, so that the nodes searched at one time, whose rows are
//    disjoint, share each table in disjoint slices;
//  - one node's small tables (per-variable bests, counts, candidate lists),
//    one set per worker: a node searched by workers f..f+w-1 uses set f;
//  - one worker's scratch (passes, tallies, count tables), per worker.
#ifndef VORN_SPLIT_SEARCH_SCRATCH_HPP
#define VORN_SPLIT_SEARCH_SCRATCH_HPP

#include <algorithm>
#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/category_counts.hpp"
#include "split/continuous_workspace.hpp"
#include "split/counted_categorical.hpp"
#include "split/level_order.hpp"
#include "split/mixed_search.hpp"
#include "split/node_search.hpp"
#include "split/subset_search.hpp"
#include "split/surrogate_search.hpp"

namespace vorn {

// A worker's buffers for one variable's ascending order over a node.
struct OrderBuffers {
    std::uint32_t *order;
    double *sorted;
};

// The continuous criterion, every variable cut.
class ContinuousScratch {
public:
    static SearchBytes bytes(std::int32_t n, std::int32_t p, std::int32_t workers);
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t workers, Workers touch);
    ContinuousWorkspace workspace(std::int32_t m, std::int32_t first_row, std::int32_t first_worker, Workers workers);
    double *terms(std::int32_t worker) { return terms_.get() + at(worker, p_); }
    OrderBuffers buffers(std::int32_t worker);
    std::uint32_t *index(std::int32_t first_row) { return index_.get() + first_row; }

private:
    static std::size_t at(std::int32_t i, std::int32_t width) {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
    }
    std::int32_t n_ = 0, p_ = 0;
    ScratchBlock<double> cells_;           // shifted_cells(n, p)
    ScratchBlock<double> totals_;          // workers 2 row_width(p): each node's rows' totals
    ScratchBlock<std::uint32_t> index_;    // n
    ScratchBlock<double *> table_;         // workers p
    ScratchBlock<double> centres_, terms_;  // workers p
    ScratchArray<PassMemory> passes_;      // workers
};

// The categorical criterion: variables cut along their codes, unordered
// factors split by subsets of their levels.
class CategoricalScratch {
public:
    // Whether the node's counts are kept (the fast search): with k >= 1,
    // for a table with factors, whose subsets have no other exact search,
    // and for one without while the count tables are worth building. Else
    // only the node criterion's memory is taken.
    static bool counted(std::int32_t p, std::int32_t k, bool subsets);
    // `modes`: null when every variable is cut, else p modes.
    static SearchBytes bytes(std::int32_t n, std::int32_t p, std::int32_t k, bool subsets, std::int32_t workers);
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, const SubsetMode *modes, std::int32_t workers);
    bool counted() const { return counts_.present(); }
    CategoricalWorkspace workspace(std::int32_t m, std::int32_t first_row, std::int32_t first_worker, Workers workers);
    bool subsets() const { return modes_.present(); }
    const SubsetMode *modes() const { return modes_.get(); }
    SubsetScratch *subset_scratch(std::int32_t first_worker) { return subset_scratch_.get() + first_worker; }
    SubsetTask *tasks(std::int32_t worker) { return tasks_.get() + static_cast<std::size_t>(worker) * task_room_; }
    SubsetSplit *subset_best(std::int32_t worker) { return subset_best_.get() + at(worker, p_); }
    LevelSide *subset_sides(std::int32_t worker) { return sides_.get() + at(worker, p_) * static_cast<std::size_t>(k_); }
    double *terms(std::int32_t worker) { return terms_.get() + at(worker, p_); }
    double *cells(std::int32_t worker) { return cells_.get() + at(worker, k_); }
    OrderBuffers buffers(std::int32_t worker);
    std::uint32_t *index(std::int32_t first_row) { return index_.get() + first_row; }
    // The level ordering's memory for the straightforward search of a table
    // with factors: the node's codes and counts, read again.
    TableLevelOrdering::Memory ordering(std::int32_t first_row, std::int32_t worker);

private:
    static std::size_t at(std::int32_t i, std::int32_t width) {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
    }
    std::int32_t n_ = 0, p_ = 0, k_ = 0;
    std::size_t task_room_ = 0;
    ScratchBlock<std::int32_t> codes_;          // n p
    ScratchBlock<std::uint32_t> index_;         // n
    ScratchBlock<std::int32_t> totals_, lefts_;  // workers p k, workers p
    ScratchBlock<double> best_, thresholds_, terms_, cells_;  // workers p (3), workers k
    ScratchArray<CountScratch> counts_;         // workers
    // Without counts: each worker's buffers for one variable's order.
    ScratchBlock<std::uint32_t> order_;         // workers n
    ScratchBlock<double> sorted_;               // workers n
    // Subset splits: by variable, skipped by the cut search, and each mode.
    ScratchBlock<std::uint8_t> skipped_;        // p
    ScratchBlock<SubsetMode> modes_;            // p
    ScratchArray<SubsetSplit> subset_best_;     // workers p
    ScratchBlock<LevelSide> sides_;             // workers p k
    ScratchBlock<SubsetTask> tasks_;            // workers task_room
    ScratchArray<SubsetScratch> subset_scratch_;  // workers
    ScratchBlock<std::int32_t> slot_of_;        // workers p
};

// The mixed criterion.
class MixedScratch {
public:
    // With `missing`, NaN values are missing values (missing_values.hpp).
    static SearchBytes bytes(std::int32_t n, const TableShape &shape, std::int32_t workers);
    bool allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers, bool missing);
    // The mixed search's memory for a node led by `first_worker`.
    MixedSearchMemory memory(std::int32_t first_row, std::int32_t first_worker, std::int32_t workers);
    MixedWorker &worker(std::int32_t w) { return workers_[static_cast<std::size_t>(w)]; }
    double *terms(std::int32_t worker) { return nodes_[static_cast<std::size_t>(worker)].terms.get(); }
    OrderBuffers buffers(std::int32_t worker);
    std::uint32_t *index(std::int32_t first_row) { return rows_.index.get() + first_row; }
    bool missing() const { return missing_; }
    // With missing values: the node's rows observed on one variable (from
    // its first row), the terms' counts of a node led by `worker`, and a
    // worker's room for one variable's observed values.
    double *observed(std::int32_t first_row) { return observed_.get() + first_row; }
    std::int32_t *term_counts(std::int32_t worker) {
        return term_counts_.get() + static_cast<std::size_t>(worker) * counts_room();
    }
    double *observed_values(std::int32_t worker) { return workers_[static_cast<std::size_t>(worker)].observed_values.get(); }
    // Null when no factor of the table can need an ordering.
    bool with_ordering() const { return ordering_codes_.present(); }
    TableLevelOrdering::Memory ordering(std::int32_t first_row, std::int32_t worker);

private:
    std::size_t counts_room() const { return 2 * MixedSearchMemory::largest_batch * static_cast<std::size_t>(std::max(p_, 1)); }
    std::int32_t n_ = 0, p_ = 0, slots_ = 0, k_ = 1, observed_row_bytes_ = 0;
    bool missing_ = false;
    MixedPlan plan_;
    CountLogTable tables_;
    MixedRowTables rows_;
    ScratchArray<MixedNodeTables> nodes_;   // workers
    ScratchArray<MixedWorker> workers_;     // workers
    // The level ordering, where a factor may need one.
    ScratchBlock<std::int32_t> ordering_codes_;   // n slots
    ScratchBlock<std::int32_t> ordering_totals_;  // workers slots k
    ScratchBlock<std::int32_t> slot_of_;          // workers p
    ScratchArray<SubsetScratch> ordering_scratch_;  // workers
    // Missing values: by row, the observed lanes (observed_bytes each), the observed
    // values and their rows (n each); per worker the terms' counts.
    ScratchBlock<std::uint8_t> observed_lanes_;
    ScratchBlock<double> observed_;
    ScratchBlock<std::uint32_t> observed_rows_;
    ScratchBlock<std::int32_t> term_counts_;  // workers 2 largest_batch p
};

// The surrogate search's room (surrogate_search.hpp): the primary's sides by
// row, each worker set's per-variable tables, each worker's level counts;
// the workers' order buffers are lent by the search of the table's kind.
class SurrogateScratch {
public:
    static SearchBytes bytes(std::int32_t n, std::int32_t p, std::int32_t categories);
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t categories, std::int32_t workers);
    void lend(std::int32_t worker, OrderBuffers buffers) {
        rooms_[static_cast<std::size_t>(worker)].order = buffers.order;
        rooms_[static_cast<std::size_t>(worker)].sorted = buffers.sorted;
    }
    SurrogateRoom room(std::int32_t first_row, std::int32_t first_worker, std::int32_t workers);
    std::int32_t categories() const { return k_; }

private:
    std::size_t at(std::int32_t worker, std::int32_t width) const {
        return static_cast<std::size_t>(worker) * static_cast<std::size_t>(width);
    }
    std::int32_t p_ = 0, k_ = 1;
    ScratchBlock<RowSide> primary_;              // n
    ScratchBlock<Surrogate> candidates_;         // workers p
    ScratchBlock<bool> kept_;                    // workers p
    ScratchBlock<LevelSide> sides_;              // workers p k
    ScratchBlock<std::int32_t> order_, levels_;  // workers p, workers 2 k
    ScratchBlock<SurrogateWorkerRoom> rooms_;    // workers
};

}  // namespace vorn

#endif
