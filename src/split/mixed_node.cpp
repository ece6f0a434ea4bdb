/*
 * Lays out one node's rows for the split search and keeps category counts for a child as rows
 * enter and leave it. The node is filled in a fixed order: weights are checked, then the
 * continuous lanes are shifted and scaled, codes become count cells, and the lane totals are
 * summed from the finished rows. Everything is indexed through a MixedPlan, which has to be
 * allocated before a node is filled. A CategoricalTally then takes rows of those count cells and
 * adjusts its sums by the change in the touched cells, recounting when the least kept count
 * changes. Its estimate is read from these sums and the node's log table.
 */
#include "split/mixed_node.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "criterion/observed_criterion.hpp"
#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"
#include "split/child_passes.hpp"

namespace vorn {

namespace {

// Beyond the guards the literal arithmetic may overflow, or the weighted M2
// may be subnormal.
constexpr double upper_guard = 0x1p400;
constexpr double lower_guard = 0x1p-400;
constexpr std::size_t rows_per_item = 8192;

// A NaN fails both comparisons and infinity fails the second, so each is refused here without a
// test of its own. Zero is accepted: such a variable stays in the plan and contributes nothing.
bool usable_weight(double w) { return w >= 0.0 && w <= upper_guard; }

// Rows first..last-1 of every lane: y = fl(fl(x - centre) scale), 0 for a
// missing value, then r = sum over the lanes of y^2 in increasing lane, then
// zeros; with missing continuous values each row's observed lanes.
void fill_lines(const NodeData &data, const MixedNode &node, std::size_t first, std::size_t last) {
    const ShiftedNode &s = node.shifted;
    const auto lanes = static_cast<std::size_t>(s.p), width = static_cast<std::size_t>(s.width);
    const auto bytes = static_cast<std::size_t>(observed_bytes(s.p));
    for (std::size_t i = first; i < last; ++i) {
        double *row = s.rows + i * width;
        std::uint8_t *observed = node.observed != nullptr ? node.observed_lanes + i * bytes : nullptr;
        // The bits are set by OR below, so the bytes must start at zero; this also leaves the bits
        // of r's lane and the padding at 0.
        if (observed != nullptr) std::memset(observed, 0, bytes);
        double r = 0.0;
        for (std::size_t t = 0; t < lanes; ++t) {
            const double *column = data.column(node.plan->lane_column(static_cast<std::int32_t>(t)));
            const bool absent = is_missing(column[i]);
            // With weight 4 the scale is 2, so x = 5 about a centre of 3 gives y = 4 and adds 16
            // to r, which is the weight times the squared shift.
            row[t] = absent ? 0.0 : (column[i] - s.centres[t]) * node.scales[t];
            r += row[t] * row[t];
            // Lane 10, for example, is bit 2 of byte 1.
            if (observed != nullptr) observed[t / 8] |= static_cast<std::uint8_t>(static_cast<unsigned>(!absent) << (t % 8));
        }
        // r takes the entry just after the last lane, so width must be at least lanes + 1.
        row[lanes] = r;
        for (std::size_t t = lanes + 1; t < width; ++t) row[t] = 0.0;
    }
}

// The continuous lanes: centres, scales, the guards and the weighted M2.
bool fill_continuous(const NodeData &data, MixedNode &node, Workers workers) {
    const MixedPlan &plan = *node.plan;
    const auto rows = static_cast<std::size_t>(data.n);
    const auto lanes = static_cast<std::size_t>(plan.lanes());
    // Each lane's sum, largest |x| and count of observed values, lane by lane
    // on the workers, into the lane blocks' memory (free until the lanes'
    // totals are summed).
    double *sums = node.lane_blocks, *peaks = sums + lanes, *counts = peaks + lanes;
    const double statistics = static_cast<double>(rows) * static_cast<double>(lanes);
    // Each item writes the entries of its own lane alone, so the lanes may finish in any order.
    if (!share_work(lanes, workers.for_work(statistics), [&](std::size_t t, std::int32_t) {
            const double *column = data.column(plan.lane_column(static_cast<std::int32_t>(t)));
            double sum = 0.0, peak = 0.0;
            std::size_t observed = rows;
            if (node.missing) {
                observed = 0;
                for (std::size_t i = 0; i < rows; ++i) {
                    if (is_missing(column[i])) continue;
                    ++observed;
                    sum += column[i];
                    peak = std::max(peak, std::fabs(column[i]));
                }
            } else {
                // NaNs are not skipped here: one reaches the sum, and the finiteness test below
                // then refuses the node.
                for (std::size_t i = 0; i < rows; ++i) {
                    sum += column[i];
                    peak = std::max(peak, std::fabs(column[i]));
                }
            }
            sums[t] = sum;
            peaks[t] = peak;
            counts[t] = static_cast<double>(observed);
        }))
        return false;
    double m2 = 0.0, largest = 0.0;
    bool missing_lanes = false;
    // Run on the calling thread in lane order, so that m2 rounds the same way however many workers
    // took part above.
    for (std::int32_t t = 0; t < plan.lanes(); ++t) {
        const std::int32_t v = plan.lane_column(t);
        const double w = node.vars->weights[v];
        const double sum = sums[t], peak = peaks[t];
        const auto observed = static_cast<std::size_t>(counts[t]);
        missing_lanes = missing_lanes || observed < rows;
        const double scale = std::sqrt(w);
        // A NaN leaves the peak alone but not the sum.
        if (!std::isfinite(sum) || !(peak <= upper_guard) || !(scale * peak <= upper_guard)) return false;
        // Any centre near the data serves; a lane without an observed value has none to shift.
        node.shifted.centres[t] = observed == 0 ? 0.0 : sum / static_cast<double>(observed);
        node.scales[t] = scale;
        // The largest |x| stands for every row, before centring: weight 4 and peak 3 add 36. The
        // guards keep this finite, since the peak's square is at most 2^800 and the product is
        // about the square of scale * peak.
        m2 += w * (peak * peak);
        largest = std::max(largest, scale * peak);
    }
    // The largest lane alone decides, so a tiny lane beside an ordinary one passes. A largest of
    // exactly 0 (no lanes, zero weights or zero data) passes too.
    if (largest > 0.0 && largest < lower_guard) return false;
    // The sum of lanes products is within gamma_{lanes + 1} <= 2^-25 of its value.
    node.constants.m2 = m2 * (1.0 + 0x1p-20);
    node.constants.root_m2 = std::sqrt(node.constants.m2);
    node.constants.continuous = static_cast<double>(plan.lanes());
    // Must be set before the rows are filled: fill_lines writes the observed bits only when this
    // pointer is not null.
    node.observed = missing_lanes ? node.observed_lanes : nullptr;
    // Rounded up, so 20000 rows make 3 items, the last holding rows 16384 to 19999.
    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    const double work = static_cast<double>(rows) * (static_cast<double>(plan.lanes()) + 1.0);
    return share_work(items, workers.for_work(work), [&](std::size_t item, std::int32_t) {
        fill_lines(data, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
    });
}

// The lanes' compensated sums over the node's rows, block by block on the
// workers, then the blocks' parts in order; the same for any number.
bool fill_lane_totals(MixedNode &node, Workers workers) {
    const ShiftedNode &s = node.shifted;
    const auto width = static_cast<std::size_t>(s.width);
    // Taken from n and not from the workers, which is what keeps the rounding the same for any
    // number: 3 rows give 1 block, 10 give 5 and 1000 give 64.
    const std::int32_t blocks = lane_blocks(node.n);
    LaneState parts[largest_lane_blocks];
    for (std::int32_t b = 0; b < blocks; ++b) {
        // This overwrites the sums, peaks and counts that fill_continuous kept in the same memory,
        // so it must run after they have been used.
        double *at = node.lane_blocks + 3 * width * static_cast<std::size_t>(b);
        parts[b] = {at, at + width, at + 2 * width};
    }
    const double work = static_cast<double>(node.n) * static_cast<double>(s.width);
    const bool done = share_work(static_cast<std::size_t>(blocks), workers.for_work(work), [&](std::size_t b, std::int32_t) {
        // Widened to 64 bits because the block number times n can pass the 32-bit range.
        const auto block = static_cast<std::int64_t>(b);
        // Neighbouring blocks share a boundary, so no row is lost or taken twice: 7 rows in 3
        // blocks split as 0-1, 2-3 and 4-6.
        const auto first = static_cast<std::int32_t>(block * node.n / blocks);
        const auto last = static_cast<std::int32_t>((block + 1) * node.n / blocks);
        sum_rows(s, node.observed, first, last, parts[b]);
    });
    if (!done) return false;
    const LaneState state{node.lane_state, node.lane_state + width, node.lane_state + 2 * width};
    std::fill(node.lane_state, node.lane_state + 3 * width, 0.0);
    add_states(s.width, parts, blocks, state);
    return true;
}

// The codes as count cells and the node's counts; false for a code outside
// its categories.
bool fill_categorical(const NodeData &data, MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const auto rows = static_cast<std::size_t>(data.n), slots = static_cast<std::size_t>(plan.slots());
    // The sinks are cleared along with the category cells, as counted_cells covers both.
    std::memset(node.totals, 0, static_cast<std::size_t>(plan.counted_cells()) * sizeof(std::int32_t));
    node.missing_codes = false;
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const std::int32_t v = plan.slot_column(s);
        const CodeRange range(node.vars->categories[v]);
        const double *column = data.column(v);
        for (std::size_t i = 0; i < rows; ++i) {
            // A NaN is taken as absent only when the node was marked as holding missing values;
            // otherwise it goes to the range check like any code.
            const bool absent = node.missing && is_missing(column[i]);
            // Checked before the code becomes a cell, because that cell indexes the totals on this
            // pass and the tallies later.
            if (!absent && !range.contains(column[i])) return false;
            node.missing_codes = node.missing_codes || absent;
            // With slots of 3 and 2 categories the first cells are 0 and 3 and the sinks 5 and 6,
            // so code 2 in slot 1 is cell 4 and a missing one is cell 6.
            const std::int32_t cell = absent ? plan.sink(s) : plan.first_cell(s) + code_cell(column[i]);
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
        // A factor without a category (every code missing) bounds as one of one.
        const double categories = static_cast<double>(std::max(node.vars->categories[plan.slot_column(s)], 1));
        // Raised by a relative 2^-40 to cover the rounding of the logarithm. One category gives
        // exactly 0, which is why the sum over cells below adds 2^-16 to each logarithm.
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
    k.grid = node.tables->grid();
}

}  // namespace

// Columns keep their order within each kind. Continuous, 3 categories, continuous, 2 categories
// gives lanes {0, 2}, slots {1, 3}, slot_of {-1, 0, -1, 1} and first cells {0, 3, 5}.
bool MixedPlan::allocate(const MixedVariables &vars) {
    p_ = vars.p;
    // Each array is sized for all columns, as the split between kinds is not yet known, and for at
    // least one entry when there are none.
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
    // The closing entry lets the last slot's cells be read as first_cell(s) up to first_cell(s +
    // 1), like the others; it needs the extra element allocated above.
    first_cell_[slots_] = cells_;
    return true;
}

// The caller sets vars, plan, tables, missing and the memory pointers beforehand; n, the constants
// and the two missing-kind results are set here.
bool fill_mixed_node(const NodeData &data, MixedNode &node, Workers workers) {
    const MixedVariables &vars = *node.vars;
    double total_weight = 0.0;
    for (std::int32_t v = 0; v < vars.p; ++v) {
        if (!usable_weight(vars.weights[v])) return false;
        total_weight += vars.weights[v];
    }
    // Set ahead of the steps below: fill_lane_totals divides node.n into blocks, and the constants
    // are reset before each step writes its share.
    node.n = data.n;
    node.constants = MixedBoundConstants{};
    if (!fill_continuous(data, node, workers) || !fill_categorical(data, node)) return false;
    if (node.plan->lanes() > 0 && !fill_lane_totals(node, workers)) return false;
    categorical_constants(node);
    const double units = (1.0 + total_weight) * (static_cast<double>(data.n) + 8.0) * (static_cast<double>(vars.p) + 8.0);
    // An absolute allowance beside the relative ones. With 1000 rows, 10 variables and total
    // weight 3, units is 4 * 1008 * 18 = 72576, so the first term is near 2^-1057 and the fixed
    // 2^-1000 dominates.
    node.constants.slack = units * 0x1p-1073 + 0x1p-1000;
    return true;
}

bool CategoricalTally::allocate(std::int32_t cells, std::int32_t slots) {
    const auto variables = static_cast<std::size_t>(std::max(slots, 1));
    // Room for one sink per slot is taken whether or not codes are missing, since clear and
    // recount_rest run over all counted cells.
    return counts_.allocate(static_cast<std::size_t>(std::max(cells + slots, 1))) && kept_.allocate(variables) &&
           fixed_.allocate(variables) && slot_least_.allocate(variables);
}

void CategoricalTally::clear(const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    size_ = 0;
    // An empty child keeps every count, so its least is 1; zero sums agree with that because T(0)
    // = 0.
    least_ = 1;
    std::memset(counts_.get(), 0, static_cast<std::size_t>(plan.counted_cells()) * sizeof(std::int32_t));
    std::memset(kept_.get(), 0, static_cast<std::size_t>(plan.slots()) * sizeof(std::int64_t));
    std::memset(fixed_.get(), 0, static_cast<std::size_t>(plan.slots()) * sizeof(std::int64_t));
    for (std::int32_t s = 0; s < plan.slots(); ++s) slot_least_[s] = 1;
}

void CategoricalTally::add_row(const std::int32_t *row, const MixedNode &node) {
    if (node.missing_codes) {
        add_row_with_missing(row, node);
        return;
    }
    const std::int32_t slots = node.plan->slots();
    const std::int64_t *fixed = node.tables->fixed();
    ++size_;
    const std::int64_t least = size_ < 100000 ? 1 : least_count_from(least_, size_);
    if (least != least_) {
        // A new least count can drop cells this row does not touch, so no step on the row's cells
        // would do. The counts are raised first because recount reads them.
        for (std::int32_t s = 0; s < slots; ++s) ++counts_[row[s]];
        recount(size_, node);
        return;
    }
    if (least == 1) {
        // Every cell with a count is kept: each variable's kept count is the
        // child's size, and T(0) = 0 lets a new cell join as any other.
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::int32_t old = counts_[row[s]]++;
            // The sums are integers, so adding and removing rows cancel exactly and no rounding
            // builds up over a long scan. kept_ is left alone here, as the estimate reads the size
            // instead while the least is 1.
            fixed_[s] += fixed[old + 1] - fixed[old];
        }
        return;
    }
    for (std::int32_t s = 0; s < slots; ++s) {
        // With a least count of 3, going from 1 to 2 changes nothing, 2 to 3 brings in T(3) and
        // all 3 rows, and 3 to 4 adds T(4) - T(3) and one row.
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

void CategoricalTally::add_row_with_missing(const std::int32_t *row, const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const std::int64_t *fixed = node.tables->fixed();
    ++size_;
    if (size_ < 100000) {
        // Every variable's size is below 10^5 too: every count is kept, and
        // G runs over all the variable's cells, its sink's included (taken
        // out in the estimate), as without missing codes.
        for (std::int32_t s = 0; s < plan.slots(); ++s) {
            const std::int32_t old = counts_[row[s]]++;
            fixed_[s] += fixed[old + 1] - fixed[old];
        }
        return;
    }
    // The change of regime: kept_ and slot_least_ were not kept up below this size, and fixed_
    // still holds the sinks' T, so all are formed afresh.
    if (size_ == 100000) {
        for (std::int32_t s = 0; s < plan.slots(); ++s) ++counts_[row[s]];
        recount(size_, node);
        return;
    }
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const std::int32_t cell = row[s];
        const std::int32_t old = counts_[cell]++;
        // The sink's count and the child's size have both just risen by one, so their difference,
        // the variable's size, is unchanged and so is its least count.
        if (cell >= plan.cells()) continue;  // missing: the variable's size stays
        const std::int64_t m = old + 1, least = slot_least_[s];
        if (m >= least) {
            if (old >= least) {
                fixed_[s] += fixed[m] - fixed[old];
                ++kept_[s];
            } else {
                fixed_[s] += fixed[m];
                kept_[s] += m;
            }
        }
        const std::int64_t size = slot_size(s, node);
        // The search is skipped while the least count cannot have changed: for a least of 2, until
        // the variable has 199999 observed rows.
        if (size < least * 100000 - 1) continue;
        const std::int64_t now = least_count_from(least, size);
        if (now == least) continue;
        // Set before the recount, which reads it. The other variables have sizes of their own and
        // are left as they are.
        slot_least_[s] = now;
        recount_slot(s, node);
    }
}

void CategoricalTally::remove_row(const std::int32_t *row, const MixedNode &node) {
    if (node.missing_codes) {
        remove_row_with_missing(row, node);
        return;
    }
    const std::int32_t slots = node.plan->slots();
    const std::int64_t *fixed = node.tables->fixed();
    --size_;
    // A least of 1 cannot fall further, so the search is needed only above it.
    const std::int64_t least = least_ == 1 ? 1 : least_count_below(least_, size_);
    if (least != least_) {
        for (std::int32_t s = 0; s < slots; ++s) --counts_[row[s]];
        recount(size_, node);
        return;
    }
    if (least == 1) {
        for (std::int32_t s = 0; s < slots; ++s) {
            // The row must be one the tally holds: a count of 0 here would read the table at -1.
            const std::int32_t old = counts_[row[s]]--;
            fixed_[s] += fixed[old - 1] - fixed[old];
        }
        return;
    }
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::int32_t old = counts_[row[s]]--, m = old - 1;
        if (old < least) continue;
        if (m >= least) {
            fixed_[s] += fixed[m] - fixed[old];
            --kept_[s];
        } else {
            // The cell falls below the least count, so its whole share leaves: with a least of 3,
            // going from 3 to 2 takes away T(3) and 3 rows.
            fixed_[s] -= fixed[old];
            kept_[s] -= old;
        }
    }
}

void CategoricalTally::move_row(const std::int32_t *row, CategoricalTally &left, CategoricalTally &right,
                                const MixedNode &node) {
    if (node.missing_codes) {
        left.add_row(row, node);
        right.remove_row(row, node);
        return;
    }
    // Each child's least kept count at its new size, as add_row and
    // remove_row find it: the left child's least count m keeps taking part
    // below m 10^5 - 1 rows (mixed_node.hpp), and a count below it took no
    // part at a smaller size. Where either changes, each child steps alone.
    const std::int64_t left_size = left.size_ + 1, right_size = right.size_ - 1;
    const std::int64_t left_least = left_size < 100000                       ? 1
                                    : left_size < left.least_ * 100000 - 1 ? left.least_
                                                                            : least_count_from(left.least_, left_size);
    const std::int64_t right_least = right.least_ == 1 ? 1 : least_count_below(right.least_, right_size);
    if (left_least != left.least_ || right_least != right.least_) {
        left.add_row(row, node);
        right.remove_row(row, node);
        return;
    }
    const std::int32_t slots = node.plan->slots();
    const std::int64_t *fixed = node.tables->fixed();
    std::int32_t *left_counts = left.counts_.get(), *right_counts = right.counts_.get();
    std::int64_t *left_fixed = left.fixed_.get(), *right_fixed = right.fixed_.get();
    left.size_ = left_size;
    right.size_ = right_size;
    if (left_least == 1 && right_least == 1) {
        // Both keep every count (T(0) = 0 lets a cell join or empty as any other).
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::int32_t cell = row[s];
            const std::int32_t joined = left_counts[cell]++, left_behind = right_counts[cell]--;
            left_fixed[s] += fixed[joined + 1] - fixed[joined];
            right_fixed[s] += fixed[left_behind - 1] - fixed[left_behind];
        }
        return;
    }
    // add_row's and remove_row's steps with their least counts, which also
    // keep P where the least count is 1 (then unread: P is the size).
    std::int64_t *left_kept = left.kept_.get(), *right_kept = right.kept_.get();
    // The two least counts may differ. With 1 on the left and 2 on the right, moving a row whose
    // cell holds 0 and 2 adds T(1) on the left and removes all of T(2) on the right.
    for (std::int32_t s = 0; s < slots; ++s) {
        const std::int32_t cell = row[s];
        const std::int32_t joined = left_counts[cell]++, m = joined + 1;
        if (m >= left_least) {
            if (joined >= left_least) {
                left_fixed[s] += fixed[m] - fixed[joined];
                ++left_kept[s];
            } else {
                left_fixed[s] += fixed[m];
                left_kept[s] += m;
            }
        }
        const std::int32_t left_behind = right_counts[cell]--, r = left_behind - 1;
        if (left_behind >= right_least) {
            if (r >= right_least) {
                right_fixed[s] += fixed[r] - fixed[left_behind];
                --right_kept[s];
            } else {
                right_fixed[s] -= fixed[left_behind];
                right_kept[s] -= left_behind;
            }
        }
    }
}

void CategoricalTally::remove_row_with_missing(const std::int32_t *row, const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const std::int64_t *fixed = node.tables->fixed();
    --size_;
    if (size_ == 99999) {
        // Below 10^5 rows G takes the sink's T as well: formed afresh.
        for (std::int32_t s = 0; s < plan.slots(); ++s) --counts_[row[s]];
        recount(size_, node);
        return;
    }
    if (size_ < 100000) {
        for (std::int32_t s = 0; s < plan.slots(); ++s) {
            const std::int32_t old = counts_[row[s]]--;
            fixed_[s] += fixed[old - 1] - fixed[old];
        }
        return;
    }
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        const std::int32_t cell = row[s];
        const std::int32_t old = counts_[cell]--;
        if (cell >= plan.cells()) continue;  // missing: the variable's size stays
        const std::int64_t m = old - 1, least = slot_least_[s];
        if (old >= least) {
            if (m >= least) {
                fixed_[s] += fixed[m] - fixed[old];
                --kept_[s];
            } else {
                fixed_[s] -= fixed[old];
                kept_[s] -= old;
            }
        }
        // Searched after this row's step, at the variable's new size. The size is held at 1 or
        // more, since every row of a large child may be missing this variable.
        const std::int64_t now = least == 1 ? 1 : least_count_below(least, std::max<std::int64_t>(slot_size(s, node), 1));
        if (now == least) continue;
        slot_least_[s] = now;
        recount_slot(s, node);
    }
}

// Rebuilds one variable's sums from the counts. The counts, the size and the least count it reads
// must already be those of the new state.
void CategoricalTally::recount_slot(std::int32_t s, const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    const std::int64_t *fixed = node.tables->fixed();
    const std::int64_t least = node.missing_codes ? slot_least_[s] : least_;
    std::int64_t kept = 0, sum = 0;
    for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c) {
        const std::int32_t m = counts_[c];
        if (m < least) continue;
        kept += m;
        sum += fixed[m];
    }
    // Below 10^5 rows a variable's G takes its sink's T as well.
    if (node.missing_codes && size_ < 100000) sum += fixed[counts_[plan.sink(s)]];
    kept_[s] = kept;
    fixed_[s] = sum;
}

void CategoricalTally::recount_rest(const std::int32_t *whole, std::int64_t whole_size, const CategoricalTally &part,
                                    const MixedNode &node) {
    // The sinks are subtracted too, so the missing rows of the rest come out right. Only the
    // counts and size of part are read, so one built by count_row alone will do.
    for (std::int32_t c = 0; c < node.plan->counted_cells(); ++c) counts_[c] = whole[c] - part.counts_[c];
    recount(whole_size - part.size_, node);
}

void CategoricalTally::recount(std::int64_t size, const MixedNode &node) {
    const MixedPlan &plan = *node.plan;
    // Must come first: slot_size subtracts the sink's count from this size, and recount_slot tests
    // it against 10^5.
    size_ = size;
    least_ = least_count_of_size(size);
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        if (node.missing_codes) slot_least_[s] = least_count_of_size(std::max<std::int64_t>(slot_size(s, node), 1));
        recount_slot(s, node);
    }
}

// Each variable gives its weight times (P log N - G grid). For counts 3 and 1 with every count
// kept, that is 4 log 4 less (T(3) + T(1)) grid. The size must match the counts and no recount may
// be outstanding.
double CategoricalTally::estimate(const MixedNode &node) const {
    const MixedPlan &plan = *node.plan;
    const double log_size = node.tables->log(static_cast<std::int32_t>(size_)), grid = node.tables->grid();
    const double *weights = plan.slot_weights();
    double sum = 0.0;
    if (node.missing_codes) {
        // Each variable over its own observed rows; below 10^5 rows every
        // count is kept and G holds the sink's T, taken out here.
        const std::int64_t *fixed = node.tables->fixed();
        for (std::int32_t s = 0; s < plan.slots(); ++s) {
            const std::int32_t absent = counts_[plan.sink(s)];
            const std::int64_t size = size_ - absent;
            const bool every = size_ < 100000;
            // Below 10^5 rows kept_ is not kept up as rows are added and removed, so the
            // variable's observed size is used in its place.
            const double kept = static_cast<double>(every ? size : kept_[s]);
            // The sink's T is taken out in integers, before the conversion to double, so the
            // result is exactly the sum over the category cells.
            const double g = static_cast<double>(every ? fixed_[s] - fixed[absent] : fixed_[s]);
            // The logarithm is of the variable's own size: 10 rows with 3 missing use log 7, not
            // log 10.
            sum += weights[s] * (kept * node.tables->log(static_cast<std::int32_t>(size)) - g * grid);
        }
        return sum;
    }
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        // With a least count of 1 every row is in a kept cell, so the size is P and the possibly
        // stale kept_ is not read.
        const double kept = least_ == 1 ? static_cast<double>(size_) : static_cast<double>(kept_[s]);
        sum += weights[s] * (kept * log_size - static_cast<double>(fixed_[s]) * grid);
    }
    return sum;
}

}  // namespace vorn
