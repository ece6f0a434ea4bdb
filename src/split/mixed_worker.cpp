/*
 * Sizes, allocates and prices the scratch of one worker of the mixed search. A MixedWorkerShape
 * gathers the dimensions from the plan and the variables, and both allocate and bytes start from
 * it, so an estimate can be had before any memory is taken. The two must change together: a block
 * added to one and not to the other makes the estimate wrong.
 */
#include "split/mixed_worker.hpp"

#include <algorithm>

#include "split/mixed_answer.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

MixedWorkerShape mixed_worker_shape(std::int32_t n, const MixedVariables &vars, const MixedPlan &plan,
                                    bool missing) {
    MixedWorkerShape shape;
    shape.missing = missing;
    shape.n = n;
    shape.lanes = plan.lanes();
    shape.slots = plan.slots();
    shape.cells = plan.cells();
    shape.largest_categories = vars.largest_categories();
    return shape;
}

// The chain stops at the first block that fails and returns false, leaving the later blocks
// unallocated.
bool MixedWorker::allocate(const MixedWorkerShape &shape) {
    const auto rows = static_cast<std::size_t>(shape.n);
    // Count cells with each slot's sink for missing codes (mixed_node.hpp).
    const auto cells = static_cast<std::size_t>(std::max(shape.cells + shape.slots, 1));
    // Floors of 1 keep blocks from having zero length, as in a table with no categorical variable.
    const auto k = static_cast<std::size_t>(std::max(shape.largest_categories, 1));
    const auto sums = static_cast<std::size_t>(shape.lanes) + 1;
    const auto lanes = static_cast<std::size_t>(std::max(shape.lanes, 1));
    // These blocks exist only for shapes with missing values; bytes prices them under the same
    // flag.
    if (shape.missing &&
        (!level_lanes.allocate(k * lanes) || !suffix_lanes.allocate((k + 1) * lanes) ||
         !child_lanes.allocate(2 * lanes) || !split_totals.allocate(cells) || !observed_values.allocate(rows + 1)))
        return false;
    return passes.allocate(shape.n, row_width(shape.lanes)) && left.allocate(shape.cells, shape.slots) &&
           right.allocate(shape.cells, shape.slots) && cut_counts.allocate(cells) &&
           level_counts.allocate(static_cast<std::size_t>(largest_exhaustive_subset_levels) * cells) &&
           level_sums.allocate(k * 2 * static_cast<std::size_t>(row_width(shape.lanes))) && suffix_sums.allocate((k + 4) * sums) && level_sizes.allocate(k) &&
           level_of.allocate(k) && level_starts.allocate(k + 1) && level_fill.allocate(k) &&
           level_rows.allocate(rows) && child_sums.allocate(2 * sums) && left_values.allocate(rows) &&
           right_values.allocate(rows) && category_cells.allocate(k);
}

// The factors are element sizes times counts: level_sizes, level_of and level_fill of k and
// level_starts of k + 1 four-byte integers make 16k + 4. The products are taken in double, so
// large shapes do not overflow an integer.
double MixedWorker::bytes(const MixedWorkerShape &shape) {
    const double rows = shape.n, cells = std::max(shape.cells + shape.slots, 1), slots = std::max(shape.slots, 1);
    const double k = std::max(shape.largest_categories, 1), sums = shape.lanes + 1.0, lanes = std::max(shape.lanes, 1);
    const double passes = ChildPassMemory::bytes(shape.n, row_width(shape.lanes));
    const double missing = shape.missing ? 4.0 * (2.0 * k + 3.0) * lanes + 4.0 * cells + 8.0 * (rows + 1.0) : 0.0;
    return passes + 2.0 * (4.0 * cells + 24.0 * slots) + 4.0 * cells +
           4.0 * largest_exhaustive_subset_levels * cells + 16.0 * k * row_width(shape.lanes) + 8.0 * (k + 4.0) * sums +
           16.0 * k + 4.0 + 4.0 * rows + 16.0 * sums + 16.0 * rows + 8.0 * k + missing;
}

}  // namespace vorn
