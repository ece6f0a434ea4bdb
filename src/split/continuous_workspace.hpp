// The memory of the continuous search over one node, as views the caller
// owns, and an owner for a node searched on its own.
//
// Lifetimes, by phase of the search:
//   phase           shifted.rows cells         table, index      passes[w]
//   filter          the shifted rows           unused            worker w's split variable
//   verification    rows of the sorted table   in use            passes[0].sorted: a sort's values
//   no cut taken    unused                     index: the sort   unused
// The shifted table holds at least n (p + 1) cells, so once the filter is
// done its memory holds the sorted table of every variable for the literal
// criterion.
#ifndef VORN_SPLIT_CONTINUOUS_WORKSPACE_HPP
#define VORN_SPLIT_CONTINUOUS_WORKSPACE_HPP

#include <cstdint>
#include <memory>

#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/cut_passes.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

struct ContinuousWorkspace {
    ShiftedNode shifted;
    double **table = nullptr;         // p row pointers into shifted.rows' cells
    std::uint32_t *index = nullptr;   // n: the index sort's order of one variable
    PassMemory *passes = nullptr;     // one per worker, each for at least n observations
    Workers workers;
};

// Owns everything the search needs for a node of n observations and p
// variables on `workers` threads.
class ContinuousMemory {
public:
    bool allocate(std::int32_t n, std::int32_t p, Workers workers);
    ContinuousWorkspace workspace();

private:
    std::int32_t n_ = 0, p_ = 0;
    Workers workers_;
    ScratchBlock<double> cells_, totals_, centres_;
    ScratchBlock<double *> table_;
    ScratchBlock<std::uint32_t> index_;
    ScratchArray<PassMemory> passes_;
};

}  // namespace vorn

#endif
