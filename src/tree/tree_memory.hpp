// The engine's memory, allocated once per tree and reused for every node.
//
// Every node holds a contiguous range [begin, end) of positions, the same in
// each of the tables below and in the split door's tables by row, and the
// nodes searched together hold disjoint ranges; so each node's share of a
// table is the slice at its own positions, and no two nodes ever share
// memory. Per-worker memory is sized for the root, the largest node.
#ifndef VORN_TREE_TREE_MEMORY_HPP
#define VORN_TREE_TREE_MEMORY_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/node_search.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_input.hpp"

namespace vorn::tree {

struct TreeMemory {
    std::int32_t n = 0, p = 0, workers = 0;
    Workers team;  // the call's pool, `workers` of its workers
    // By position: each variable's observations (0-based) in ascending order of
    // its values within every node, variable j's at j n.
    ScratchBlock<std::uint32_t> sorted_rows;
    ScratchBlock<std::uint32_t> rows;      // by position: the observations in the data's order
    ScratchBlock<std::uint32_t> local_of;  // by observation: its position within its node
    ScratchBlock<std::uint8_t> goes_left;  // by observation, for the node being partitioned
    ScratchBlock<double> columns;          // a node's values, column-major, at begin p (the presort's sorted values until then)
    ScratchBlock<std::uint32_t> spare;     // by worker, n each: a partition's right side
    NodeSearch search;                     // the split door's scratch

    std::uint32_t *spare_of(std::int32_t worker) const {
        return spare.get() + static_cast<std::size_t>(worker) * static_cast<std::size_t>(n);
    }

    // Workers beyond the first are granted while the tree's memory (these
    // tables and the split door's scratch) stays within the cap of
    // split/worker_budget.hpp, six tables of n x p doubles; at least one
    // always is.
    static std::int32_t affordable_workers(std::int32_t n, const SplitTable &table, std::int32_t threads);
    // The presort's workers of `threads`, within the same cap beside these
    // tables (the presort runs before the split door's scratch is taken).
    std::int32_t presort_workers(std::int32_t threads) const;
    // Bytes a tree of n x p data holds at its peak on `workers` workers:
    // these tables, the split door's and the presort's scratch. A refusal for
    // memory says so. 0 where even the table's description cannot be had.
    static double bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control,
                               std::int32_t workers) noexcept;
    static double bytes_needed(std::int32_t n, const SplitTable &table, std::int32_t workers);
    static double bytes_needed(std::int32_t n, const TableShape &shape, std::int32_t workers);
    // The tables for as many of `threads` workers as affordable_workers
    // grants and the root's search, the largest, keeps busy; then, once the
    // presort is done, the split door's scratch for them.
    bool allocate(std::int32_t rows, const SplitTable &table, Workers threads);
    bool allocate_search(const SplitTable &table);
};

// The reason of a refusal for memory: `what`, and the bytes the tree needs
// (when they are known).
void memory_refusal(char (&reason)[reason_size], const char *what, double bytes);

}  // namespace vorn::tree

#endif
