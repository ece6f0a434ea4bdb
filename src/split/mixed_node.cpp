#include "split/mixed_node.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

namespace {

// Beyond the guards the literal arithmetic may overflow, or the weighted M2
// may be subnormal.
constexpr double upper_guard = 0x1p400;
constexpr double lower_guard = 0x1p-400;
constexpr std::size_t rows_per_item = 8192;

bool usable_weight(double w) { return w >= 0.0 && w <= upper_guard; }

// Rows first..last-1 of every lane: y = fl(fl(x - centre) scale), then
// r = sum over the lanes of y^2 in increasing lane, then zeros.
void fill_lines(const NodeData &data, const MixedNode &node, std::size_t first, std::size_t last) {
    const ShiftedNode &s = node.shifted;
    const auto lanes = static_cast<std::size_t>(s.p), width = static_cast<std::size_t>(s.width);
    for (std::size_t i = first; i < last; ++i) {
        double *row = s.rows + i * width;
        double r = 0.0;
        for (std::size_t t = 0; t < lanes; ++t) {
            const double *column = data.column(node.plan->lane_column(static_cast<std::int32_t>(t)));
            row[t] = (column[i] - s.centres[t]) * node.scales[t];
            r += row[t] * row[t];
        }
        row[lanes] = r;
        for (std::size_t t = lanes + 1; t < width; ++t) row[t] = 0.0;
    }
}

// The continuous lanes: centres, scales, the guards and the weighted M2.
bool fill_continuous(const NodeData &data, MixedNode &node, std::int32_t workers) {
    const MixedPlan &plan = *node.plan;
    const auto rows = static_cast<std::size_t>(data.n);
    double m2 = 0.0, largest = 0.0;
    for (std::int32_t t = 0; t < plan.lanes(); ++t) {
        const std::int32_t v = plan.lane_column(t);
        const double w = node.vars->weights[v];
        const double *column = data.column(v);
        double sum = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < rows; ++i) {
            sum += column[i];
            peak = std::max(peak, std::fabs(column[i]));
        }
        const double scale = std::sqrt(w);
        // A NaN leaves the peak alone but not the sum.
        if (!std::isfinite(sum) || !(peak <= upper_guard) || !(scale * peak <= upper_guard)) return false;
        node.shifted.centres[t] = sum / static_cast<double>(rows);
        node.scales[t] = scale;
        m2 += w * (peak * peak);
        largest = std::max(largest, scale * peak);
    }
    if (largest > 0.0 && largest < lower_guard) return false;
    // The sum of lanes products is within gamma_{lanes + 1} <= 2^-25 of its value.
    node.constants.m2 = m2 * (1.0 + 0x1p-20);
    node.constants.root_m2 = std::sqrt(node.constants.m2);
    node.constants.continuous = static_cast<double>(plan.lanes());
    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    share_work(items, workers, [&](std::size_t item, std::int32_t) {
        fill_lines(data, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
    });
    return true;
}

// The codes as count cells and the node's counts; false for a code outside
// its categories.
bool fill_categorical(const NodeData &data, MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const auto rows = static_cast<std::size_t>(data.n), slots = static_cast<std::size_t>(plan.slots());
    std::memset(node.totals, 0, static_cast<std::size_t>(plan.cells()) * sizeof(std::int32_t));
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const std::int32_t v = plan.slot_column(s);
        const CodeRange range(node.vars->categories[v]);
        const double *column = data.column(v);
        for (std::size_t i = 0; i < rows; ++i) {
            if (!range.contains(column[i])) return false;
            const std::int32_t cell = plan.first_cell(s) + code_cell(column[i]);
            node.cells[i * slots + static_cast<std::size_t>(s)] = cell;
            ++node.totals[cell];
        }
    }
    return true;
}

// The categorical constants, each sum rounded up.
void categorical_constants(MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    MixedBoundConstants &k = node.constants;
    const double slots = static_cast<double>(plan.slots());
    double weight = 0.0, weight_log = 0.0, weight_cells_log = 0.0, weight_cells = 0.0;
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const double w = plan.slot_weights()[s];
        const double categories = static_cast<double>(node.vars->categories[plan.slot_column(s)]);
        const double log_k = std::log(categories) * (1.0 + 0x1p-40);
        weight += w;
        weight_log += w * log_k;
        weight_cells_log += w * ((categories + slots) * (log_k + 0x1p-16));
        weight_cells += w * categories;
    }
    constexpr double up = 1.0 + 0x1p-20;
    k.categorical = slots;
    k.weight = weight * up;
    k.weight_log = weight_log * up;
    k.weight_cells_log = weight_cells_log * up;
    k.weight_cells = weight_cells * up;
    k.grid = node.tables->grid;
}

}  // namespace

bool MixedPlan::allocate(const MixedVariables &vars) {
    p_ = vars.p;
    const auto columns = static_cast<std::size_t>(std::max(vars.p, 1));
    if (!lane_column_.allocate(columns) || !slot_column_.allocate(columns) || !slot_of_.allocate(columns) ||
        !first_cell_.allocate(columns + 1) || !slot_weight_.allocate(columns))
        return false;
    lanes_ = slots_ = cells_ = 0;
    for (std::int32_t v = 0; v < vars.p; ++v) {
        slot_of_[v] = -1;
        if (!is_categorical(vars.kinds[v])) {
            lane_column_[lanes_++] = v;
            continue;
        }
        slot_of_[v] = slots_;
        slot_column_[slots_] = v;
        slot_weight_[slots_] = vars.weights[v];
        first_cell_[slots_++] = cells_;
        cells_ += vars.categories[v];
    }
    first_cell_[slots_] = cells_;
    return true;
}

bool CountTables::allocate(std::int32_t rows) {
    const auto entries = static_cast<std::size_t>(rows) + 1;
    return fixed.allocate(entries) && logs.allocate(entries);
}

void CountTables::fill(std::int32_t rows) {
    n = rows;
    // A variable's sum over its cells: at most (1 + 2^-40) N ln N 2^F, plus a
    // half per cell.
    const double largest = 1.01 * static_cast<double>(rows) * std::log(std::max(rows, 2)) + 1.0;
    const int scale = 61 - static_cast<int>(std::ceil(std::log2(largest)));
    grid = std::ldexp(1.0, -scale);
    fixed[0] = 0;
    logs[0] = 0.0;
    for (std::int32_t m = 1; m <= rows; ++m) {
        logs[m] = std::log(static_cast<double>(m));
        fixed[m] = std::llround(std::ldexp(static_cast<double>(m) * logs[m], scale));
    }
}

bool fill_mixed_node(const NodeData &data, MixedNode &node, std::int32_t workers) {
    const MixedVariables &vars = *node.vars;
    double total_weight = 0.0;
    for (std::int32_t v = 0; v < vars.p; ++v) {
        if (!usable_weight(vars.weights[v])) return false;
        total_weight += vars.weights[v];
    }
    node.n = data.n;
    node.constants = MixedBoundConstants{};
    if (!fill_continuous(data, node, workers) || !fill_categorical(data, node)) return false;
    categorical_constants(node);
    const double units = (1.0 + total_weight) * (static_cast<double>(data.n) + 8.0) * (static_cast<double>(vars.p) + 8.0);
    node.constants.slack = units * 0x1p-1073 + 0x1p-1000;
    return true;
}

bool CategoricalTally::allocate(std::int32_t cells, std::int32_t slots) {
    return counts_.allocate(static_cast<std::size_t>(std::max(cells, 1))) &&
           kept_.allocate(static_cast<std::size_t>(std::max(slots, 1))) &&
           fixed_.allocate(static_cast<std::size_t>(std::max(slots, 1)));
}

void CategoricalTally::clear(const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    size_ = 0;
    least_ = 1;
    std::memset(counts_.get(), 0, static_cast<std::size_t>(plan.cells()) * sizeof(std::int32_t));
    std::memset(kept_.get(), 0, static_cast<std::size_t>(plan.slots()) * sizeof(std::int64_t));
    std::memset(fixed_.get(), 0, static_cast<std::size_t>(plan.slots()) * sizeof(std::int64_t));
}

void CategoricalTally::add_row(const std::int32_t *row, const MixedNode &node) {
    const std::int32_t slots = node.plan->slots();
    const std::int64_t *fixed = node.tables->fixed.get();
    ++size_;
    const std::int64_t least = size_ < 100000 ? 1 : least_count_from(least_, size_);
    if (least != least_) {
        for (std::int32_t s = 0; s < slots; ++s) ++counts_[row[s]];
        recount(size_, node);
        return;
    }
    if (least == 1) {
        // Every cell with a count is kept: each variable's kept count is the
        // child's size, and T(0) = 0 lets a new cell join as any other.
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::int32_t old = counts_[row[s]]++;
            fixed_[s] += fixed[old + 1] - fixed[old];
        }
        return;
    }
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::int32_t old = counts_[row[s]]++, m = old + 1;
        if (m < least) continue;
        if (old >= least) {
            fixed_[s] += fixed[m] - fixed[old];
            ++kept_[s];
        } else {
            fixed_[s] += fixed[m];
            kept_[s] += m;
        }
    }
}

void CategoricalTally::recount(std::int64_t size, const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const std::int64_t *fixed = node.tables->fixed.get();
    size_ = size;
    least_ = least_count_of_size(size);
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        std::int64_t kept = 0, sum = 0;
        for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c) {
            const std::int32_t m = counts_[c];
            if (m < least_) continue;
            kept += m;
            sum += fixed[m];
        }
        kept_[s] = kept;
        fixed_[s] = sum;
    }
}

double CategoricalTally::estimate(const MixedNode &node) const {
    const MixedPlan &plan = *node.plan;
    const double log_size = node.tables->logs[size_], grid = node.tables->grid;
    const double *weights = plan.slot_weights();
    double sum = 0.0;
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const double kept = least_ == 1 ? static_cast<double>(size_) : static_cast<double>(kept_[s]);
        sum += weights[s] * (kept * log_size - static_cast<double>(fixed_[s]) * grid);
    }
    return sum;
}

}  // namespace vorn
