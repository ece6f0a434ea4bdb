// The engine's memory, allocated once per tree and reused for every node.
//
// Every node holds a contiguous range [begin, end) of positions, the same in
// each of the tables below, and the nodes searched together hold disjoint
// ranges; so each node's share of a table is the slice at its own positions,
// and no two nodes ever share memory. Per-worker memory is sized for the
// root, the largest node.
#ifndef VORN_TREE_TREE_MEMORY_HPP
#define VORN_TREE_TREE_MEMORY_HPP

#include <cstdint>
#include <memory>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/category_counts.hpp"
#include "split/cut_passes.hpp"
#include "tree/subset_search.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_input.hpp"

namespace vorn::tree {

// A node's small tables, owned by the worker that searches it.
struct NodeScratch {
    ScratchBlock<double *> table;        // p: column pointers, then the sorted table's rows
    ScratchBlock<double> centres;        // p
    ScratchBlock<double> lane_totals;    // continuous: 2 row_width(p), the shifted rows' totals
    ScratchBlock<double> best, thresholds;  // p: the categorical search's per-variable answers
    ScratchBlock<std::int32_t> lefts;    // p
    ScratchBlock<std::int32_t> totals;   // p k: the categorical node's counts
    ScratchBlock<std::uint32_t> spare;   // n: a partition's right side
    ScratchBlock<double> cells;          // k: the categorical criterion's category table
    ScratchBlock<double> terms;          // p: the node criterion's terms
    // Subset splits: each variable's best subset and its k sides, and the
    // search's work items for a node searched by up to `workers` workers.
    std::unique_ptr<SubsetSplit[]> subset_best;
    ScratchBlock<LevelSide> subset_sides;
    ScratchBlock<SubsetTask> subset_tasks;

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, bool subsets, std::int32_t workers);
};

struct TreeMemory {
    std::int32_t n = 0, p = 0, kind = 0, workers = 0;
    Workers team;  // the call's pool, `workers` of its workers
    // By position: each variable's observations (0-based) in ascending order of
    // its values within every node, variable j's at j n.
    ScratchBlock<std::uint32_t> sorted_rows;
    ScratchBlock<std::uint32_t> rows;      // by position: the observations in the data's order
    ScratchBlock<std::uint32_t> local_of;  // by observation: its position within its node
    ScratchBlock<std::uint8_t> goes_left;  // by observation, for the node being partitioned
    ScratchBlock<std::uint32_t> index;     // by position: the index sort's order
    ScratchBlock<double> columns;          // a node's values, column-major, at begin p
    ScratchBlock<double> cells;            // continuous: shifted rows, at begin row_width(p)
    ScratchBlock<std::int32_t> codes;      // categorical: category numbers, at begin p
    std::unique_ptr<NodeScratch[]> nodes;  // one per worker
    std::unique_ptr<PassMemory[]> passes;  // continuous: one per worker
    std::unique_ptr<CountScratch[]> counts;  // categorical: one per worker
    // Subset splits: by variable, 1 where the cut search skips it, and the
    // subset search's mode (skipped for a variable cut along its codes).
    ScratchBlock<std::uint8_t> subset_variable;
    ScratchBlock<SubsetMode> subset_modes;
    std::unique_ptr<SubsetScratch[]> subsets;  // one per worker

    // Workers beyond the first are granted while their memory stays within
    // about three tables of n x p doubles; at least one always is.
    static std::int32_t affordable_workers(std::int32_t n, std::int32_t p, std::int32_t kind, bool subsets,
                                           std::int32_t threads);
    // Bytes a tree of n x p data holds at its peak on `workers` workers:
    // these tables and the presort's scratch. A refusal for memory says so.
    static double bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control, std::int32_t workers);
    // The same with or without subset splits, whatever the control's factor splits say.
    static double bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control, std::int32_t workers,
                               bool subsets);
    // Scratch for as many of `threads` workers as affordable_workers grants
    // and the root's search, the largest, keeps busy.
    bool allocate(std::int32_t rows, std::int32_t variables, const TreeControl &control, Workers threads);
};

// The reason of a refusal for memory: `what`, and the bytes the tree needs.
void memory_refusal(char (&reason)[reason_size], const char *what, double bytes);

}  // namespace vorn::tree

#endif
