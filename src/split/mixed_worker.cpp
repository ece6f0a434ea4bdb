#include "split/mixed_worker.hpp"

#include <algorithm>

#include "split/mixed_answer.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

MixedWorkerShape mixed_worker_shape(std::int32_t n, const MixedVariables &vars, const MixedPlan &plan) {
    MixedWorkerShape shape;
    shape.n = n;
    shape.lanes = plan.lanes();
    shape.slots = plan.slots();
    shape.cells = plan.cells();
    shape.largest_categories = vars.largest_categories();
    return shape;
}

bool MixedWorker::allocate(const MixedWorkerShape &shape) {
    const auto rows = static_cast<std::size_t>(shape.n);
    const auto cells = static_cast<std::size_t>(std::max(shape.cells, 1));
    const auto k = static_cast<std::size_t>(std::max(shape.largest_categories, 1));
    const auto sums = static_cast<std::size_t>(shape.lanes) + 1;
    return passes.allocate(shape.n, row_width(shape.lanes)) && left.allocate(shape.cells, shape.slots) &&
           right.allocate(shape.cells, shape.slots) && left_estimates.allocate(rows + 1) &&
           level_counts.allocate(static_cast<std::size_t>(largest_exhaustive_subset_levels) * cells) &&
           level_sums.allocate(k * sums * 2) && suffix_sums.allocate((k + 4) * sums) && level_sizes.allocate(k) &&
           level_of.allocate(k) && level_starts.allocate(k + 1) && level_fill.allocate(k) &&
           level_rows.allocate(rows) && child_sums.allocate(2 * sums) && left_values.allocate(rows) &&
           right_values.allocate(rows) && category_cells.allocate(k);
}

}  // namespace vorn
