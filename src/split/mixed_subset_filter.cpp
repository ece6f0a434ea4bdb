/*
 * Turns one unordered factor's rows into per-level sums and counts, and these into an interval
 * estimate for each way of dividing its levels between two children. gather_levels must run first
 * for a variable: it fills the worker's tables, which levels_sums then reads and subset_estimate
 * shares. Control then passes to the caller, which picks a set of levels, keeps w.left's counts in
 * step with it, obtains both children's sums and asks for the estimate. All of this state lives in
 * the MixedWorker, so gathering another variable with the same worker replaces it.
 */
#include "split/mixed_subset_filter.hpp"

#include <cstring>

#include "split/compensated_sum.hpp"
#include "split/lane_vectors.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

namespace {

// Reads lane t's flag from the row's bit map, eight lanes to a byte with the lowest bit first: t =
// 10 is bit 2 of byte 1.
std::int32_t lane_observed(const MixedNode &node, std::int32_t t, std::uint32_t i) {
    return (node.observed_row(i)[t / 8] >> (t % 8)) & 1;
}

// Each row observed on the split variable joins its level's compensated
// sums, every lane of the row at once (a lane's sum is the same scalar
// compensated sum in any vector width).
VORN_VECTOR_CLONES
void sum_levels(const MixedNode &node, std::int32_t slot, std::int32_t first, std::int32_t sink, const std::int32_t *level_of,
                double *level_sums) {
    const ShiftedNode &s = node.shifted;
    // Whole groups of four cover the row only because its width is a multiple of four; a remainder
    // would be left out of the sums.
    const std::size_t width = static_cast<std::size_t>(s.width), vectors = width / 4;
    for (std::int32_t i = 0; i < node.n; ++i) {
        const std::int32_t cell = node.row_cells(static_cast<std::uint32_t>(i))[slot];
        if (cell == sink) continue;  // missing j: in neither child
        // Each level takes 2 * width doubles, hi parts before lo parts: with width 8, level 3 has
        // its hi parts from 48 and its lo parts from 56.
        double *hi = level_sums + static_cast<std::size_t>(level_of[cell - first]) * 2 * width, *lo = hi + width;
        const double *row = s.row(static_cast<std::uint32_t>(i));
        for (std::size_t v = 0; v < vectors; ++v) {
            lanes4 h, l, x;
            load_lanes(h, hi + 4 * v);
            load_lanes(l, lo + 4 * v);
            load_lanes(x, row + 4 * v);
            add_compensated(h, l, x);
            store_lanes(hi + 4 * v, h);
            store_lanes(lo + 4 * v, l);
        }
    }
}

}  // namespace

std::int32_t present_levels(const MixedNode &node, std::int32_t j, std::int32_t *levels) {
    // Codes count from 1 while cells count from 0, so totals {3, 0, 5} give levels {1, 3} and the
    // result 2.
    const std::int32_t *totals = node.totals + node.plan->first_cell(node.plan->slot_of(j));
    std::int32_t present = 0;
    for (std::int32_t c = 0; c < node.vars->categories[j]; ++c)
        if (totals[c] > 0) levels[present++] = c + 1;
    return present;
}

std::int32_t gather_levels(const MixedNode &node, std::int32_t j, bool counted, MixedWorker &w, std::int32_t *levels) {
    const std::int32_t n = node.n, lanes = node.plan->lanes(), slots = node.plan->slots();
    const std::int32_t slot = node.plan->slot_of(j), first = node.plan->first_cell(slot);
    const std::int32_t k = node.vars->categories[j], sink = node.plan->sink(slot);
    const std::size_t cells = static_cast<std::size_t>(node.plan->counted_cells());
    std::int32_t present = 0;
    for (std::int32_t c = 0; c < k; ++c) {
        // Categories are renumbered densely so that the tables by level have no gaps: totals {3,
        // 0, 5} give level_of {0, -1, 1} and level_sizes {3, 5}.
        w.level_of[c] = node.totals[first + c] > 0 ? present : -1;
        if (node.totals[first + c] > 0) {
            w.level_sizes[present] = node.totals[first + c];
            levels[present++] = c + 1;
        }
    }
    const std::size_t sums = static_cast<std::size_t>(present) * 2 * static_cast<std::size_t>(row_width(lanes));
    // sum_levels adds onto what is there, so the previous variable's sums must be cleared; with no
    // lanes they simply stay zero.
    std::memset(w.level_sums.get(), 0, sums * sizeof(double));
    if (lanes > 0) sum_levels(node, slot, first, sink, w.level_of.get(), w.level_sums.get());
    if (counted) std::memset(w.level_counts.get(), 0, static_cast<std::size_t>(present) * cells * sizeof(std::int32_t));
    const bool lanes_counted = node.observed != nullptr;
    if (lanes_counted)
        std::memset(w.level_lanes.get(), 0, static_cast<std::size_t>(present) * lanes * sizeof(std::int32_t));
    // node.totals also counts rows missing j, which belong to neither child, so the complement in
    // subset_estimate needs totals of its own.
    if (node.missing) std::memset(w.split_totals.get(), 0, cells * sizeof(std::int32_t));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t *row = node.row_cells(static_cast<std::uint32_t>(i));
        if (row[slot] == sink) continue;  // missing j: in neither child
        // The row itself is counted in its cell's total, so its level is present and the -1 of an
        // absent category is not met here.
        const std::int32_t l = w.level_of[row[slot] - first];
        if (lanes_counted) {
            std::int32_t *own = w.level_lanes.get() + static_cast<std::size_t>(l) * lanes;
            for (std::int32_t t = 0; t < lanes; ++t) own[t] += lane_observed(node, t, static_cast<std::uint32_t>(i));
        }
        if (node.missing)
            for (std::int32_t s = 0; s < slots; ++s) ++w.split_totals[row[s]];
        if (counted) {
            std::int32_t *counts = w.level_counts.get() + static_cast<std::size_t>(l) * cells;
            for (std::int32_t s = 0; s < slots; ++s) ++counts[row[s]];
        }
    }
    // With counts requested, level_starts and level_rows are not filled for this variable and must
    // not be read.
    if (counted) return present;
    // The rows grouped by level, each level's in the node's order.
    w.level_starts[0] = 0;
    // Sizes {3, 5} give starts {0, 3, 8}; the extra last entry closes the final level's range.
    // level_fill is a separate write position, so the starts survive the pass below.
    for (std::int32_t l = 0; l < present; ++l) {
        w.level_starts[l + 1] = w.level_starts[l] + w.level_sizes[l];
        w.level_fill[l] = w.level_starts[l];
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t cell = node.row_cells(static_cast<std::uint32_t>(i))[slot];
        if (cell == sink) continue;
        w.level_rows[w.level_fill[w.level_of[cell - first]]++] = static_cast<std::uint32_t>(i);
    }
    return present;
}

// The sum of squares about the mean, from totals alone: sums {10, 4} over 2 rows give 10 - 16 / 2
// = 2. The count must be positive, as the division has no guard.
double child_ssa(const double *sums, std::int32_t lanes, double count) {
    if (lanes == 0) return 0.0;
    double h = 0.0;
    for (std::int32_t t = 1; t <= lanes; ++t) h += sums[t] * sums[t];
    return sums[0] - h / count;
}

// Each lane is divided by its own number of observed values, so the division cannot be taken out
// of the loop as above. A lane with none observed adds nothing, which avoids 0 / 0.
double child_ssa(const double *sums, std::int32_t lanes, const std::int32_t *lane_counts) {
    if (lanes == 0) return 0.0;
    double h = 0.0;
    for (std::int32_t t = 1; t <= lanes; ++t)
        if (lane_counts[t - 1] > 0) h += sums[t] * sums[t] / static_cast<double>(lane_counts[t - 1]);
    return sums[0] - h;
}

void levels_sums(const MixedWorker &w, std::int32_t lanes, const std::int32_t *set, std::int32_t size, double *sums,
                 std::int32_t *lane_counts) {
    // Quantity 0 is r and quantity t + 1 is lane t, the order child_ssa expects. Both parts of
    // each level's pair are added, since dropping lo would lose the correction gathered over its
    // rows.
    for (std::int32_t q = 0; q <= lanes; ++q) {
        CompensatedSum s;
        for (std::int32_t i = 0; i < size; ++i) {
            const LevelPart part = level_part(w, lanes, set[i], q);
            s.add(part.hi);
            s.add(part.lo);
        }
        sums[q] = s.value();
    }
    if (lane_counts == nullptr) return;
    for (std::int32_t t = 0; t < lanes; ++t) {
        std::int32_t count = 0;
        for (std::int32_t i = 0; i < size; ++i) count += w.level_lanes[static_cast<std::size_t>(set[i]) * lanes + t];
        lane_counts[t] = count;
    }
}

// Needs w.left's counts to describe exactly the left_size rows, and overwrites w.right's counts.
// Both children must have rows, because their sizes serve as divisors.
MixedEstimate subset_estimate(const MixedNode &node, MixedWorker &w, std::uint32_t rank, std::int32_t left_size,
                              std::int32_t rows, const double *left_sums, const double *right_sums,
                              const std::int32_t *left_lanes, const std::int32_t *right_lanes, std::int32_t present) {
    const std::int32_t n = rows, lanes = node.plan->lanes();
    const std::int32_t cells = node.plan->counted_cells();
    const std::int32_t *left_counts = w.left.counts();
    const std::int32_t *totals = node.missing ? w.split_totals.get() : node.totals;
    std::int32_t *right_counts = w.right.counts();
    // The right child is whatever the left leaves: a cell with total 7 and 3 rows on the left has
    // 4 on the right. This must precede the recount and estimate of w.right.
    for (std::int32_t c = 0; c < cells; ++c) right_counts[c] = totals[c] - left_counts[c];
    w.left.recount(left_size, node);
    w.right.recount(n - left_size, node);
    const double left_n = static_cast<double>(left_size), right_n = static_cast<double>(n - left_size);
    const double left_ssa = left_lanes != nullptr ? child_ssa(left_sums, lanes, left_lanes) : child_ssa(left_sums, lanes, left_n);
    const double right_ssa =
        right_lanes != nullptr ? child_ssa(right_sums, lanes, right_lanes) : child_ssa(right_sums, lanes, right_n);
    const double node_size = static_cast<double>(n), levels = static_cast<double>(present);
    MixedEstimate e;
    e.rank = rank;
    e.left_size = left_size;
    // The grouping fixes the order of rounding, so rearranging the terms could change the last
    // bits of the estimate.
    e.a = ((left_ssa + right_ssa) + (w.left.estimate(node) + w.right.estimate(node))) / node_size;
    // The slack is given the node's present levels for both children; each child holds fewer, so
    // the one number covers either. Without lanes the sum passed is 0, in step with child_ssa's 0.
    e.left = mixed_child_bound(left_n, lanes > 0 ? left_sums[0] : 0.0, left_ssa, node.tables->log(left_size),
                               compensation_slack(left_n, levels), node.constants);
    e.right = mixed_child_bound(right_n, lanes > 0 ? right_sums[0] : 0.0, right_ssa, node.tables->log(n - left_size),
                                compensation_slack(right_n, levels), node.constants);
    // The interval is symmetric about the estimate: a = 1.0 with a bound of 0.01 gives lo = 0.99
    // and hi = 1.01.
    const double bound = mixed_candidate_bound(e.left, e.right, node_size, e.a, node.constants);
    e.lo = e.a - bound;
    e.hi = e.a + bound;
    return e;
}

}  // namespace vorn
