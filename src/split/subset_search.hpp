// Subset splits of unordered factors under the categorical criterion: a
// split variable's levels present at the node are parted into two non-empty
// sets, and the children are the node's observations whose level lies in
// each set. A candidate's criterion is the literal categorical criterion of
// each child's rows with the node's n as divisor, left child then right
// child then the sum, as crit computes it on those rows.
//
// Which candidates, in which order, and the tie rule: subset_rule.hpp. The
// running best starts at the node criterion g and only a strictly lower
// criterion displaces it: of equal criteria the lowest rank wins, a NaN never
// does. Across variables the same rule holds in variable order. The result
// is the same for every thread count. SubsetMode::ordered asks for the
// prefixes of the level ordering (level_order.hpp) whatever the number of
// levels present.
//
// Both children must hold at least smallest_child observations.
//
// How they are scored fast, with the same answer (subset_search.cpp): every
// candidate gets an interval that holds its literal criterion, from tallies
// of the children's counts (split/count_bound.hpp), and only the candidates
// that can still be the best are scored literally. The exhaustive search
// branches over the levels' sides and leaves out whole families of
// candidates whose lower bound is above a candidate already bounded.
#ifndef VORN_SPLIT_SUBSET_SEARCH_HPP
#define VORN_SPLIT_SUBSET_SEARCH_HPP

#include <cstdint>
#include <memory>

#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/category_counts.hpp"
#include "split/count_bound.hpp"
#include "split/variable_orders.hpp"
#include "split/share_ladder.hpp"
#include "split/subset_rule.hpp"

namespace vorn {

// A table of every present level's counts is made larger than 16 levels
// only up to this many cells.
inline constexpr std::size_t largest_level_table = std::size_t{1} << 22;

enum class SubsetMode : std::uint8_t {
    exhaustive,  // every subset up to 16 levels present, the ordered prefixes above
    ordered,     // the ordered prefixes for every variable
    skipped,     // not searched here (a variable cut along its codes)
};

// On several workers, when the variables are fewer than about twice the
// workers, the exhaustive search of a variable with many levels present is
// cut into parts of about this many candidates or more, which workers
// search apart: a part fixes the sides of the first levels the search
// branches on. The parts' bests are reduced by the tie rule, so the result
// does not depend on the parts or how they are shared.
inline constexpr std::uint32_t steps_per_part = 2048;

struct SubsetOptions {
    std::int32_t smallest_child = 2;
    SubsetMode mode = SubsetMode::exhaustive;
    std::int32_t threads = 1;  // the result is the same for every count
};

struct SubsetSplit {
    std::int32_t variable = -1;  // 0-based; -1 when no candidate is strictly below g
    double criterion = 0.0;      // the split criterion (divisor n); g when no candidate wins
    std::int32_t left_size = 0;  // observations on the left
    std::int32_t levels = 0;     // levels of the variable present at the node
    bool exhaustive = false;     // whether every subset was a candidate
    std::uint32_t rank = 0;      // the winner's canonical rank
};

// One part's running best.
struct SubsetPart {
    double best = 0.0;
    std::uint32_t rank = 0;
    std::int32_t left_size = 0;
    bool chosen = false;
};

// A work item of the subset search: variable j whole (parts = 1) or one of
// its parts; with its part's best.
struct SubsetTask {
    std::int32_t j = 0;
    std::uint32_t part = 0, parts = 1;
    SubsetPart result;
};

// The work items p variables can take on `workers` workers: at most two
// parts per worker each.
inline std::size_t subset_task_room(std::int32_t p, std::int32_t workers) {
    return static_cast<std::size_t>(p) * static_cast<std::size_t>(workers > 1 ? 2 * workers : 1);
}

// A cell (variable v, category c at v k + c) of one level's counts.
struct LevelCell {
    std::int32_t cell, count;
};

// The node's cells that hold a count, ascending (variable, then category):
// the cells a literal criterion visits. Variable v's are those before ends[v].
struct NodeCells {
    const std::int32_t *cells = nullptr;
    const std::int32_t *ends = nullptr;
    std::int32_t count = 0;
};

// One worker's memory for one split variable at a time, over nodes of up to
// n observations, p variables and k categories.
struct SubsetScratch {
    // Zero between searches:
    ScratchBlock<std::int32_t> left;          // p k: the left child's counts
    ScratchBlock<std::int32_t> right;         // p k: the right side's, while a family is open
    ScratchBlock<std::int64_t> left_logs, right_logs;  // p k: both sides' m ln m entries, there
    // The rest:
    ScratchBlock<std::int32_t> level_of;      // k: a category's present level, -1 when absent
    ScratchBlock<std::int32_t> levels;        // k: the present categories, ascending
    ScratchBlock<std::int32_t> order;         // k: the present levels in prefix order
    ScratchBlock<std::int32_t> starts;        // k + 1: where each level's rows begin in `rows`
    ScratchBlock<std::int32_t> tally;         // k: zero between uses
    ScratchBlock<std::int32_t> carried;       // k: each level's count of one category
    ScratchBlock<double> lows;                // k: the prefixes' lower ends
    ScratchBlock<std::uint32_t> rows;         // n: the rows grouped by level
    ScratchBlock<std::int32_t> sorted_codes;  // k / 16 + 1: a small level's codes of one variable
    ScratchBlock<std::int32_t> present;       // min(p k, n p): the node's cells with a count
    ScratchBlock<std::int32_t> present_ends;  // p
    ScratchBlock<LevelCell> level_cells;      // min(n, 16 k) p: each level's cells, up to 16 levels
    ScratchBlock<std::int32_t> level_table;   // levels_in_table p k: each level's counts
    std::int32_t cell_starts[largest_exhaustive_subset_levels + 1] = {};
    ShareLadder left_shares, right_shares;
    CountLogTable logs;
    ScratchBlock<std::int32_t> small_counts;  // 2 least_count_of_size(n)
    ChildTally left_tally, right_tally;

    // Levels whose counts the table holds: at least 16 (or k), more while
    // the table stays within largest_level_table cells.
    static std::int32_t levels_in_table(std::int32_t p, std::int32_t k);

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k);
    // The bytes allocate takes, near enough.
    static double bytes(std::int32_t n, std::int32_t p, std::int32_t k);
    // Only what the level ordering of a node of up to n rows and k
    // categories reads (order_levels without the table of every level's
    // counts), and its bytes.
    bool allocate_ordering(std::int32_t n, std::int32_t k);
    static double ordering_bytes(std::int32_t n, std::int32_t k);
};

// The search's memory for every split variable of a node: per-worker scratch
// and each variable's best, reduced in variable order.
class SubsetMemory {
public:
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t workers);
    std::int32_t workers() const { return workers_; }
    SubsetScratch &scratch(std::int32_t worker) { return scratch_[static_cast<std::size_t>(worker)]; }
    SubsetSplit &best(std::int32_t j) { return best_[static_cast<std::size_t>(j)]; }
    LevelSide *sides(std::int32_t j) { return sides_.get() + static_cast<std::size_t>(j) * k_; }
    SubsetMode *modes() { return modes_.get(); }

private:
    std::int32_t k_ = 0, workers_ = 0;
    ScratchArray<SubsetScratch> scratch_;
    ScratchArray<SubsetSplit> best_;
    ScratchBlock<LevelSide> sides_;  // p k
    ScratchBlock<SubsetMode> modes_;  // p
    ScratchBlock<SubsetTask> tasks_;  // subset_task_room(p, workers)

public:
    SubsetTask *tasks() { return tasks_.get(); }
};

// Split variable j's best candidate against the node criterion g; the sides
// of its k categories in `sides` (every present level left when no candidate
// wins).
void best_subset_of_variable(const CodedNode &node, std::int32_t j, double g, const SubsetOptions &options,
                             SubsetScratch &scratch, SubsetSplit &best, LevelSide *sides);

// Every variable j whose mode is not skipped: its best subset into best[j]
// and its k sides into sides + j k, on `workers` workers, worker w with
// scratch[w]; `tasks` has subset_task_room(p, workers) items. A variable of
// many levels present is searched in parts. Allocates nothing.
void search_subset_variables(const CodedNode &node, double g, std::int32_t smallest_child,
                             const SubsetMode *modes, Workers workers, SubsetScratch *scratch,
                             SubsetTask *tasks, SubsetSplit *best, LevelSide *sides);

// The node's best subset split over every split variable, on options.threads
// workers (at most memory.workers()); the winner's k sides in `sides`, all
// absent when no split wins.
void best_subset_split(const CodedNode &node, double g, const SubsetOptions &options, SubsetMemory &memory,
                       SubsetSplit &best, LevelSide *sides);

// The node criterion (divisor n) from the node's counts: crit's value on the
// node's rows.
double coded_node_criterion(const CodedNode &node, ShareLadder &shares);

// A node on its own, column-major codes with k >= 1 categories and n >= 1:
// reads the codes, computes g, allocates and releases its own memory.
// Status invalid_input when a code does not truncate to 1..k, out_of_memory
// when scratch cannot be had. `sides` holds k cells.
Status subset_split(const NodeData &data, std::int32_t k, const SubsetOptions &options,
                          SubsetSplit &best, LevelSide *sides);

}  // namespace vorn

#endif
