// The fast mixed search's estimates of the cuts of one split variable (a
// continuous one, or an ordered factor's codes), with their rigorous
// intervals (mixed_bound.hpp).
//
// Along any ascending order of the split variable (the children of an
// admissible cut depend on the values alone): the continuous group from
// compensated sums Z of r and P1 of each lane, H = sum P1^2 and
// SSa = Z - H / N (child_passes.hpp); the categorical group from each
// child's counts, kept as rows move from the right child to the left
// (mixed_node.hpp). Each step costs O(lanes + slots); the rows, read in the
// split variable's order, are fetched ahead as the continuous passes do.
#ifndef VORN_SPLIT_MIXED_CUT_FILTER_HPP
#define VORN_SPLIT_MIXED_CUT_FILTER_HPP

#include <cmath>
#include <algorithm>
#include <cstdint>

#include "split/child_passes.hpp"
#include "split/compensated_sum.hpp"
#include "split/cut_passes.hpp"
#include "split/cut_rule.hpp"
#include "split/mixed_bound.hpp"
#include "split/mixed_node.hpp"
#include "split/mixed_worker.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The largest bound of any cut of the node's `rows` rows (all of them, or
// those observed on the split variable), but for its terms in |a|: both
// children's bounds at `rows` rows, every part of mixed_child_bound and
// mixed_right_child_bound growing with the count, Y and the log of the
// count, with Y_max = (R_node (1 + u' + g) + 2 zeta)(1 + 2 (n + p) u') above
// either child's y_hat (a left child's compensated Z is at most
// R_L (1 + u' + g), a right child's R_R (1 + u) + zeta) and the right
// child's absolute terms divided by 1.
double largest_cut_bound(const MixedNode &node, std::int32_t rows, const MixedRightConstants &right);

// The counts of the rows observed on the split variable, into `counts`
// (counted cells): the node's counts less those of the rows whose value in
// `sorted` (the split variable's ascending order over the node) is missing.
void cut_counts(const MixedNode &node, const std::uint32_t *order, const double *sorted, std::int32_t *counts);

// Drops the rows whose value is missing (NaN, at either end of an ascending
// order) from `order` and `sorted`, keeping the others' order; their count.
std::int32_t without_missing(std::uint32_t *order, double *sorted, std::int32_t n);

// Visits the admissible cuts of variable j (admissible_cut with
// `smallest_child`) as visit(const MixedEstimate &), in increasing L with
// categorical variables and in decreasing L without, and returns how many
// there are. With missing values the cuts are those of the rows observed on
// j, their number m the divisor, each child's sums and counts over its
// observed values (mixed_node.hpp, child_passes.hpp). With a ceiling U, a
// cut whose lo must exceed U (a - the largest bound > U) is passed over
// before its own bound is formed, and with categorical variables also a cut
// whose lo must exceed U by the screen of their estimates (mixed_bound.hpp),
// before they are formed; the ceiling is read afresh at every cut, so that
// visit may lower it. Without one every admissible cut is visited. The
// ascending order and the sorted values stay in the worker's passes memory.
//
// The continuous group comes from one forward pass over whole rows
// (child_passes.hpp), the right child from the totals of the cut's rows: the
// node's lane totals continued with the rows missing j taken off; the
// categorical group from each child's counts in one more forward pass over
// the rows' count cells alone: each row joins the left child's counts and
// leaves the right child's, which start as the cut's rows' counts.
template <typename Visit>
std::int64_t visit_mixed_cuts(const MixedNode &node, std::int32_t j, VariableOrders &orders, std::int32_t worker,
                              MixedWorker &w, std::int32_t smallest_child, const double *ceiling, Visit &&visit) {
    std::uint32_t *order = w.passes.order.get();
    double *sorted = w.passes.sorted.get();
    orders.ascending(j, worker, order, sorted);
    const bool continuous = node.plan->lanes() > 0, categorical = node.plan->slots() > 0;
    const bool counted = node.observed != nullptr;
    const auto width = static_cast<std::size_t>(node.shifted.width);
    const LaneState totals{w.passes.sums.get(), w.passes.sums.get() + width, w.passes.sums.get() + 2 * width};
    if (continuous) {
        std::copy(node.lane_state, node.lane_state + 3 * width, totals.hi);
        if (node.missing) remove_missing_rows(node.shifted, node.observed, order, sorted, node.n, totals);
    }
    // The right child of the first cut holds every row observed on j: the
    // node's counts less those of the rows missing j.
    if (categorical) cut_counts(node, order, sorted, w.cut_counts.get());
    const std::int32_t n = node.missing ? without_missing(order, sorted, node.n) : node.n;
    if (node.missing && n < 2 * smallest_child) return 0;
    double z_cut = 0.0, t2 = 0.0;
    if (continuous) t2 = cut_totals(node.shifted, totals, w.passes, z_cut);
    const double node_size = static_cast<double>(n);
    const MixedRightConstants right =
        continuous ? mixed_right_constants(node.n, node.lane_state[node.shifted.p] + node.lane_state[width + node.shifted.p], t2,
                                           node.constants)
                   : MixedRightConstants{};
    const double largest = largest_cut_bound(node, n, right);
    if (continuous) {
        // Without categorical variables a cut's a is known in the forward
        // pass, and the pass can screen the cuts before their divisions.
        CutScreen screen;
        if (counted && !categorical && ceiling != nullptr)
            screen = {ceiling, largest, node.constants.slack, &node.constants, &right, node.tables};
        stream_children(node.shifted, node.observed, order, sorted, n, smallest_child, totals, screen, w.passes);
    }
    const double *left_ssa = w.passes.left_ssa.get(), *right_ssa = w.passes.right_ssa.get();
    const double *left_z = w.passes.left_z.get();

    // Whether a cut whose approximation is at least a lies above the ceiling.
    const auto above_ceiling = [&](double a) {
        return ceiling != nullptr && a - (largest + 0x1p-50 * std::fabs(a) + node.constants.slack) > *ceiling;
    };
    // The cut of left size `left`, its categorical estimates' sum both_k
    // (fl(E_L + E_R)), visited unless it lies above the ceiling.
    const auto visit_cut = [&](std::int32_t left, double both_k) {
        const double left_size = static_cast<double>(left), right_size = static_cast<double>(n - left);
        const double zl = continuous ? left_z[left] : 0.0, zr = continuous ? z_cut - zl : 0.0;
        const double lssa = continuous ? left_ssa[left] : 0.0, rssa = continuous ? right_ssa[left] : 0.0;
        const double a = ((lssa + rssa) + both_k) / node_size;
        if (above_ceiling(a)) return;
        MixedEstimate cut;
        cut.rank = static_cast<std::uint32_t>(left);
        cut.left_size = left;
        cut.a = a;
        cut.left = mixed_child_bound(left_size, zl, lssa, node.tables->log(left), compensation_slack(left_size, 0.0),
                                     node.constants);
        cut.right = mixed_right_child_bound(right_size, zr, rssa, node.tables->log(n - left), counted, right,
                                            node.constants);
        const double e = mixed_candidate_bound(cut.left, cut.right, node_size, cut.a, node.constants);
        cut.lo = cut.a - e;
        cut.hi = cut.a + e;
        visit(cut);
    };

    std::int64_t admissible = 0;
    if (!categorical) {
        for (std::int32_t left = n - 1; left >= 1; --left) {  // the right child is left..n-1
            if (!admissible_cut(left, n, smallest_child, sorted[left - 1], sorted[left])) continue;
            ++admissible;
            if (std::isnan(left_ssa[left])) continue;  // screened out by the pass
            visit_cut(left, 0.0);
        }
        return admissible;
    }
    // Each row moves from the right child to the left: one read of its
    // count cells serves both children's tallies. With a ceiling, a cut is
    // passed over before its estimates are formed when a lower bound of
    // their sum, from the last cut whose estimates were formed
    // (mixed_bound.hpp's screen), puts it above the ceiling. After a run of
    // such cuts the rows join the left child's counts alone, and both
    // tallies are recounted at the next cut whose estimates are formed (the
    // right child's counts those of the cut's rows less the left's).
    constexpr std::int32_t stale_after = 8;
    const CategoricalDrift drift = categorical_drift(n, node.tables->log(n), node.constants);
    double last_sum = 0.0;
    std::int32_t last_left = -1, passed_over = 0;
    const std::int32_t slots = node.plan->slots();
    w.left.clear(node);
    std::copy(w.cut_counts.get(), w.cut_counts.get() + node.plan->counted_cells(), w.right.counts());
    w.right.recount(n, node);
    const std::int32_t cell_bytes = node.plan->slots() * static_cast<std::int32_t>(sizeof(std::int32_t));
    for (std::int32_t position = 0; position + 1 < n; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < n) {
            const auto *ahead = reinterpret_cast<const char *>(node.row_cells(order[position + prefetch_distance]));
            for (std::int32_t b = 0; b < cell_bytes; b += 64) __builtin_prefetch(ahead + b);
            __builtin_prefetch(ahead + cell_bytes - 1);  // the line of its last cell
        }
#endif
        const std::int32_t left = position + 1;
        const std::int32_t *row = node.row_cells(order[position]);
        if (passed_over < stale_after) CategoricalTally::move_row(row, w.left, w.right, node);
        else w.left.count_row(row, slots);
        if (!admissible_cut(left, n, smallest_child, sorted[left - 1], sorted[left])) continue;
        ++admissible;
        if (ceiling != nullptr && last_left >= 0) {
            const double lssa = continuous ? left_ssa[left] : 0.0, rssa = continuous ? right_ssa[left] : 0.0;
            const double floor = categorical_floor(last_sum, static_cast<double>(left - last_left), drift);
            if (above_ceiling(((lssa + rssa) + floor) / node_size)) {
                if (passed_over < stale_after) ++passed_over;
                continue;
            }
        }
        if (passed_over == stale_after) {
            w.left.recount(w.left.size(), node);
            w.right.recount_rest(w.cut_counts.get(), n, w.left, node);
        }
        passed_over = 0;
        last_sum = w.left.estimate(node) + w.right.estimate(node);
        last_left = left;
        visit_cut(left, last_sum);
    }
    return admissible;
}

}  // namespace vorn

#endif
