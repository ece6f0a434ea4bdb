// One worker's memory for the fast mixed search, and what its filters
// report of each candidate.
#ifndef VORN_SPLIT_MIXED_WORKER_HPP
#define VORN_SPLIT_MIXED_WORKER_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_block.hpp"
#include "split/child_passes.hpp"
#include "split/mixed_bound.hpp"
#include "split/mixed_node.hpp"

namespace vorn {

// One candidate as a filter sees it: its rank among its variable's
// candidates (a cut's left size, a subset's rank), the approximation a and
// an interval [lo, hi] that holds the literal split criterion, with the
// children's bounds it was formed from.
struct MixedEstimate {
    std::uint32_t rank = 0;
    std::int32_t left_size = 0;
    double a = 0.0, lo = 0.0, hi = 0.0;
    MixedChildBound left, right;
};

// The sizes a worker's memory is made for: nodes of up to n rows of a table
// whose plan is given.
struct MixedWorkerShape {
    std::int32_t n = 0;
    std::int32_t lanes = 0, slots = 0, cells = 0;
    std::int32_t largest_categories = 0;  // of any categorical variable
    bool missing = false;                 // nodes with missing values too
};

MixedWorkerShape mixed_worker_shape(std::int32_t n, const MixedVariables &vars, const MixedPlan &plan,
                                    bool missing = false);

struct MixedWorker {
    // Cuts: the continuous passes (one split variable at a time), both
    // children's counts, and the counts of the cut's rows (counted cells).
    ChildPassMemory passes;
    CategoricalTally left, right;
    ScratchBlock<std::int32_t> cut_counts;
    // Subsets: per present level its rows' counts (up to 16 levels), its
    // compensated sums (hi, lo) of every lane's y and of r, and the rows
    // grouped by level; the sums of a prefix's complement by prefix length.
    ScratchBlock<std::int32_t> level_counts;  // 16 x cells
    ScratchBlock<double> level_sums;          // k x 2 row_width(lanes): hi, then lo
    ScratchBlock<double> suffix_sums;         // (k + 1) x (lanes + 1)
    ScratchBlock<std::int32_t> level_sizes, level_of, level_starts, level_fill;  // k, k, k + 1, k
    ScratchBlock<std::uint32_t> level_rows;   // n
    ScratchBlock<double> child_sums;          // 2 x (lanes + 1)
    // With missing values: per present level each lane's observed rows, the
    // complements' by prefix length, both children's, and the counts of the
    // rows observed on the split variable.
    ScratchBlock<std::int32_t> level_lanes;   // k x lanes
    ScratchBlock<std::int32_t> suffix_lanes;  // (k + 1) x lanes
    ScratchBlock<std::int32_t> child_lanes;   // 2 x lanes
    ScratchBlock<std::int32_t> split_totals;  // counted cells
    // Verification: one variable's values of both children, a category table,
    // and with missing values a child's observed values.
    ScratchBlock<double> left_values, right_values;  // n each
    ScratchBlock<double> category_cells;             // largest_categories
    ScratchBlock<double> observed_values;            // n

    bool allocate(const MixedWorkerShape &shape);
    // The bytes allocate takes.
    static double bytes(const MixedWorkerShape &shape);
};

}  // namespace vorn

#endif
