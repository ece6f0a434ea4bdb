// The fast mixed search's estimates of the cuts of one split variable (a
// continuous one, or an ordered factor's codes), with their rigorous
// intervals (mixed_bound.hpp).
//
// Along any ascending order of the split variable (the children of an
// admissible cut depend on the values alone): the continuous group from
// compensated sums Z of r and P1 of each lane, H = sum P1^2 and
// SSa = Z - H / N (child_passes.hpp), the left children in a forward pass,
// the right ones in a backward pass, each on its own; the categorical group from each child's counts, kept as rows join it
// (mixed_node.hpp). Each step costs O(lanes + slots); the rows, read in the
// split variable's order, are fetched ahead as the continuous passes do.
#ifndef VORN_SPLIT_MIXED_CUT_FILTER_HPP
#define VORN_SPLIT_MIXED_CUT_FILTER_HPP

#include <cmath>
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
// children's bounds at `rows` rows, every part of mixed_child_bound growing
// with the count, Z and the log of the count, and the rows' Z widened to
// cover any child's computed Z: a child's compensated Z is within
// (p + 2) u' + 2 (n u')^2 of its exact value, itself at most the rows',
// so within a factor 1 + 4 (n + p + 2) u' of the rows' computed Z.
double largest_cut_bound(const MixedNode &node, std::int32_t rows, double node_z);

// Drops the rows whose value is missing (NaN, at either end of an ascending
// order) from `order` and `sorted`, keeping the others' order; their count.
std::int32_t without_missing(std::uint32_t *order, double *sorted, std::int32_t n);

// Visits the admissible cuts of variable j (admissible_cut with
// `smallest_child`) in decreasing L, as visit(const MixedEstimate &), and
// returns how many there are. With missing values the cuts are those of the
// rows observed on j, their number m the divisor, each child's sums and
// counts over its observed values (mixed_node.hpp, child_passes.hpp). With a
// ceiling U, a cut whose lo must exceed U (a - the largest bound > U) is passed over before its own bound is formed;
// the ceiling is read afresh at every cut, so that visit may lower it.
// Without one every admissible cut is visited. The ascending order and the
// sorted values stay in the worker's passes memory.
template <typename Visit>
std::int64_t visit_mixed_cuts(const MixedNode &node, std::int32_t j, VariableOrders &orders, std::int32_t worker,
                              MixedWorker &w, std::int32_t smallest_child, const double *ceiling, Visit &&visit) {
    std::uint32_t *order = w.passes.order.get();
    double *sorted = w.passes.sorted.get();
    orders.ascending(j, worker, order, sorted);
    const std::int32_t n = node.missing ? without_missing(order, sorted, node.n) : node.n;
    if (node.missing && n < 2 * smallest_child) return 0;
    const bool continuous = node.plan->lanes() > 0, counted = node.observed != nullptr;
    if (continuous) child_square_sums(node.shifted, node.observed, order, n, w.passes);
    const double *left_h = w.passes.left_h.get(), *right_h = w.passes.right_h.get();
    double *left_z = w.passes.left_z.get();
    double *left_e = w.left_estimates.get();
    // r_i, in the lane after the continuous ones of row i.
    const auto r = [&](std::uint32_t i) { return node.shifted.row(i)[node.shifted.p]; };

    CompensatedSum z;
    w.left.clear(node);
    for (std::int32_t position = 0; position < n; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < n) {
            __builtin_prefetch(node.row_cells(order[position + prefetch_distance]));
            if (continuous) __builtin_prefetch(node.shifted.row(order[position + prefetch_distance]) + node.shifted.p);
        }
#endif
        const std::uint32_t i = order[position];
        const std::int32_t left = position + 1;
        if (continuous) {
            z.add(r(i));
            left_z[left] = z.value();
        }
        if (left == n) break;
        w.left.add_row(node.row_cells(i), node);
        if (admissible_cut(left, n, smallest_child, sorted[left - 1], sorted[left]))
            left_e[left] = w.left.estimate(node);
    }

    const double node_size = static_cast<double>(n);
    const double largest = largest_cut_bound(node, n, z.value());
    std::int64_t admissible = 0;
    z = CompensatedSum{};
    w.right.clear(node);
    for (std::int32_t position = n - 1; position >= 1; --position) {
#if defined(__GNUC__)
        if (position >= prefetch_distance) {
            __builtin_prefetch(node.row_cells(order[position - prefetch_distance]));
            if (continuous) __builtin_prefetch(node.shifted.row(order[position - prefetch_distance]) + node.shifted.p);
        }
#endif
        const std::uint32_t i = order[position];
        if (continuous) z.add(r(i));
        w.right.add_row(node.row_cells(i), node);
        const std::int32_t left = position;  // the right child is position..n-1
        if (!admissible_cut(left, n, smallest_child, sorted[left - 1], sorted[left])) continue;
        ++admissible;
        const double left_size = static_cast<double>(left), right_size = static_cast<double>(n - left);
        const double zl = continuous ? left_z[left] : 0.0, zr = continuous ? z.value() : 0.0;
        // A counted H is divided already, lane by lane.
        const double left_ssa = !continuous ? 0.0 : counted ? zl - left_h[left] : zl - left_h[left] / left_size;
        const double right_ssa = !continuous ? 0.0 : counted ? zr - right_h[left] : zr - right_h[left] / right_size;
        const double left_k = left_e[left], right_k = w.right.estimate(node);
        const double a = ((left_ssa + right_ssa) + (left_k + right_k)) / node_size;
        if (ceiling != nullptr && a - (largest + 0x1p-50 * std::fabs(a) + node.constants.slack) > *ceiling) continue;
        MixedEstimate cut;
        cut.rank = static_cast<std::uint32_t>(left);
        cut.left_size = left;
        cut.a = a;
        cut.left = mixed_child_bound(left_size, zl, left_ssa, node.tables->log(left),
                                     compensation_slack(left_size, 0.0), node.constants);
        cut.right = mixed_child_bound(right_size, zr, right_ssa, node.tables->log(n - left),
                                      compensation_slack(right_size, 0.0), node.constants);
        const double e = mixed_candidate_bound(cut.left, cut.right, node_size, cut.a, node.constants);
        cut.lo = cut.a - e;
        cut.hi = cut.a + e;
        visit(cut);
    }
    return admissible;
}

}  // namespace vorn

#endif
