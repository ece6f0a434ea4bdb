// The filter's approximation of every cut's criterion, with its rigorous
// bound (cut_bound.hpp), from a node's shifted rows (shifted_node.hpp), in
// one forward pass over a split variable's ascending order.
//
// For a child, Z sums r_i = sum_v y_iv^2 over its observations, P1_v sums
// y_iv, and SSa = Z - (sum_v P1_v^2) / N approximates the child's within-node
// sum of squared deviations. The pass keeps the left child's Z and P1 as
// compensated running sums (compensated_sum.hpp) of whole rows, r in its lane
// beside the y, and at each admissible cut forms the right child's as the
// node's totals less the left child's. Each row is read once, whole, per
// split variable: the pass's memory traffic is one read of the table in the
// split variable's order, that order and its sorted values, and it stops
// after the last row that can lie in a left child.
//
// The bound holds for any order of the non-negative terms of
// H = sum_v P1_v^2: the squares of the eight-lane vectors are added in
// increasing order, folded into four lanes (lane t and t + 4), the squares of
// the four-lane tail added, then the four lanes summed in lane_sum's tree;
// the lane of r and the lanes past it add exact zeros.
#ifndef VORN_SPLIT_CUT_PASSES_HPP
#define VORN_SPLIT_CUT_PASSES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/cancellation.hpp"
#include "foundation/page_touch.hpp"
#include "foundation/scratch_block.hpp"
#include "split/compensated_sum.hpp"
#include "split/cut_bound.hpp"
#include "split/cut_rule.hpp"
#include "split/lane_vectors.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

// One admissible cut as the filter sees it, in the node's filter units
// (filter_units.hpp): the approximate criterion a, an interval [lo, hi] that
// holds the literal split criterion times the unit, and the children's
// computed Z and approximate sums of squared deviations from which the bound
// was formed.
struct CutEstimate {
    std::int32_t left;  // L, the left child's size
    double a, lo, hi;
    double z_left, z_right;
    double ssa_left, ssa_right;
};

// One worker's memory for the pass over one split variable of a node of up
// to n observations whose rows have up to `width` lanes.
struct PassMemory {
    std::int32_t n = 0;
    ScratchBlock<std::uint32_t> order;  // n: the split variable's ascending order
    ScratchBlock<double> sorted;        // n: its values in that order
    ScratchBlock<double> sums;          // the running sums, 2 width lanes, aligned within

    bool allocate(std::int32_t rows, std::int32_t width);
    // Room for the running sums of a row of `width` lanes, 64-byte aligned.
    double *sum_vectors() const;
    // Lists the large blocks for their first touch (foundation/page_touch.hpp).
    void touch_later(PageTouch &touch) const;
};

// Bytes of one PassMemory for n observations.
inline double pass_memory_bytes(std::int32_t n, std::int32_t width) {
    return 12.0 * static_cast<double>(n) + 16.0 * static_cast<double>(width) + 128.0;
}

// Rows (and the orders that name them) are fetched this many positions
// ahead of the pass.
inline constexpr std::int32_t prefetch_distance = 16;

namespace cut_pass_detail {

// The cut's bound and interval, formed out of line: most cuts never get
// here (the ceiling passes over them), and one copy serves every pass.
CutEstimate estimate_of(std::int32_t left, std::int32_t n, double left_z, double right_z, double left_ssa,
                        double right_ssa, double a, const BoundConstants &constants);

// The squares of a row's sums, in vectors of Vec (lanes8, or lanes4 on
// processors without eight-lane vectors), added up in the order a vector of
// eight lanes gives: lane t of the eight-lane vectors in increasing order,
// then lanes t and t + 4 folded together. With lanes4, the vectors of lanes
// 0-3 and 4-7 of each group of eight go to two sums that the fold adds.
template <typename Vec>
struct SquareSums {
    Vec sum{};
    void add(const Vec &x) { sum += x * x; }
    void add_term(const Vec &t) { sum += t; }
    void fold(lanes4 &to) const { fold_lanes(to, sum); }
};
template <>
struct SquareSums<lanes4> {
    lanes4 low{}, high{};
    bool odd = false;
    void add(const lanes4 &x) { add_term(x * x); }
    void add_term(const lanes4 &t) {
        (odd ? high : low) += t;
        odd = !odd;
    }
    void fold(lanes4 &to) const { to = low + high; }
};

// The pass over rows of `V` vectors of Vec covering their groups of eight
// lanes and, with `Tail`, one four-lane vector after them (V < 0: as many as
// the node's rows hold, the sums in `sums`).
template <typename Vec, int V, bool Tail, typename Visit>
std::int64_t stream_cuts(const ShiftedNode &node, const std::uint32_t *order, const double *sorted, Vec *sums,
                         std::int32_t smallest_child, const double *ceiling, Visit &visit) {
    constexpr int lanes = static_cast<int>(sizeof(Vec) / sizeof(double));
    const std::int32_t n = node.n, p = node.p;
    const std::int32_t groups = node.width / 8;  // groups of eight lanes
    const std::int32_t vectors = V >= 0 ? V : groups * (8 / lanes);
    const bool tail = V >= 0 ? Tail : node.width % 8 != 0;
    const auto width = static_cast<std::size_t>(node.width);
    Vec own[V > 0 ? 2 * V : 1];
    Vec *hi = V >= 0 ? own : sums, *lo = hi + vectors;
    for (std::int32_t k = 0; k < 2 * vectors; ++k) hi[k] = Vec{};
    lanes4 tail_hi{}, tail_lo{};
    // The lane of r: the vector that holds it (the tail when it lies past
    // the groups of eight), its place there, and the lanes of that vector
    // that hold variables.
    const bool z_in_tail = p >= 8 * groups;
    const std::int32_t z_vector = z_in_tail ? -1 : p / lanes, z_lane = z_in_tail ? p - 8 * groups : p % lanes;
    typename LaneBits<Vec>::type variables_of_z{};
    lane_bits4 variables_of_tail_z{};
    for (int t = 0; t < lanes; ++t) variables_of_z[t] = t < z_lane ? -1 : 0;
    for (int t = 0; t < 4; ++t) variables_of_tail_z[t] = t < z_lane ? -1 : 0;
    const double *totals = node.totals;
    const std::int32_t lines = (node.width * 8 + 63) / 64;

    const double node_size = static_cast<double>(n);
    const double largest = node.constants.largest, slack = node.constants.slack;
    std::int64_t admissible = 0;
    const std::int32_t last = n - (smallest_child > 1 ? smallest_child : 1);  // the largest left size
    for (std::int32_t position = 0; position < last; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < last) {
            const double *ahead = node.rows + static_cast<std::size_t>(order[position + prefetch_distance]) * width;
            for (std::int32_t l = 0; l < lines; ++l) __builtin_prefetch(ahead + 8 * l);
        }
#endif
        const double *row = node.rows + static_cast<std::size_t>(order[position]) * width;
#pragma GCC unroll 16
        for (std::int32_t k = 0; k < vectors; ++k) {
            Vec x;
            load_lanes(x, row + lanes * k);
            add_compensated(hi[k], lo[k], x);
        }
        if (tail) {
            lanes4 x;
            load_lanes(x, row + 8 * groups);
            add_compensated(tail_hi, tail_lo, x);
        }
        const std::int32_t left = position + 1;
        if (!admissible_cut(left, n, smallest_child, sorted[position], sorted[position + 1])) continue;
        ++admissible;
        SquareSums<Vec> left_sums, right_sums;
        double left_z = 0.0, right_z = 0.0;
#pragma GCC unroll 16
        for (std::int32_t k = 0; k < vectors; ++k) {
            Vec left_sum = hi[k] + lo[k], total;
            load_lanes(total, totals + lanes * k);
            Vec right_sum = total - left_sum;
            if (k == z_vector) {
                left_z = lane_of(left_sum, z_lane);
                right_z = lane_of(right_sum, z_lane);
                keep_lanes(left_sum, variables_of_z);
                keep_lanes(right_sum, variables_of_z);
            }
            left_sums.add(left_sum);
            right_sums.add(right_sum);
        }
        lanes4 left_squares, right_squares;
        left_sums.fold(left_squares);
        right_sums.fold(right_squares);
        if (tail) {
            lanes4 left_sum = tail_hi + tail_lo, total;
            load_lanes(total, totals + 8 * groups);
            lanes4 right_sum = total - left_sum;
            if (z_in_tail) {
                left_z = left_sum[z_lane];
                right_z = right_sum[z_lane];
                keep_lanes(left_sum, variables_of_tail_z);
                keep_lanes(right_sum, variables_of_tail_z);
            }
            left_squares += left_sum * left_sum;
            right_squares += right_sum * right_sum;
        }
        const double left_ssa = left_z - lane_sum(left_squares) / static_cast<double>(left);
        const double right_ssa = right_z - lane_sum(right_squares) / static_cast<double>(n - left);
        const double a = (left_ssa + right_ssa) / node_size;
        // With a ceiling U, a cut whose lo must exceed U is passed over
        // before its own bound is formed: lo >= fl(a - E(a)) with E the
        // widened largest bound of the node's cuts, and fl(a - E(a)) > U
        // makes lo > U; its hi then exceeds U too and could not lower it.
        if (ceiling != nullptr && a - widened_bound(largest, a, slack) > *ceiling) continue;
        visit(estimate_of(left, n, left_z, right_z, left_ssa, right_ssa, a, node.constants));
    }
    return admissible;
}

}  // namespace cut_pass_detail

// Visits the admissible cuts of the split variable whose ascending order and
// sorted values are in `memory` (admissible_cut with `smallest_child`) in
// increasing L, as visit(const CutEstimate &), and returns how many there
// are. The ceiling, when given, is read afresh at every cut, so that visit
// may lower it; without one every admissible cut is visited. Vec is lanes8
// where the processor has vectors of eight lanes, lanes4 elsewhere; both
// give the same bits. Rows of up to 20 lanes keep their sums in registers.
template <typename Vec = lanes4, typename Visit>
std::int64_t visit_cuts(const ShiftedNode &node, const PassMemory &memory, std::int32_t smallest_child,
                        const double *ceiling, Visit &&visit) {
    using cut_pass_detail::stream_cuts;
    const std::uint32_t *order = memory.order.get();
    const double *sorted = memory.sorted.get();
    Vec *sums = reinterpret_cast<Vec *>(memory.sum_vectors());
    constexpr int per_group = static_cast<int>(8 * sizeof(double) / sizeof(Vec));  // vectors in a group of eight
#define VORN_STREAM(GROUPS, TAIL) \
    stream_cuts<Vec, (GROUPS) * per_group, TAIL>(node, order, sorted, sums, smallest_child, ceiling, visit)
    switch (node.width / 4) {
    case 1: return VORN_STREAM(0, true);
    case 2: return VORN_STREAM(1, false);
    case 3: return VORN_STREAM(1, true);
    case 4: return VORN_STREAM(2, false);
    case 5: return VORN_STREAM(2, true);
    default: return stream_cuts<Vec, -1, false>(node, order, sorted, sums, smallest_child, ceiling, visit);
    }
#undef VORN_STREAM
}

}  // namespace vorn

#endif
