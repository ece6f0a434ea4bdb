#include "split/child_passes.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "split/compensated_sum.hpp"
#include "split/cut_passes.hpp"
#include "split/cut_rule.hpp"
#include "split/lane_vectors.hpp"
#include "split/missing_values.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

bool ChildPassMemory::allocate(std::int32_t rows, std::int32_t width) {
    const auto count = static_cast<std::size_t>(rows);
    return order.allocate(count) && sorted.allocate(count) && left_ssa.allocate(count + 1) &&
           right_ssa.allocate(count + 1) && left_z.allocate(count + 1) && right_z.allocate(count + 1) &&
           sums.allocate(8 * static_cast<std::size_t>(width));
}

double ChildPassMemory::bytes(std::int32_t rows, std::int32_t width) {
    return 12.0 * rows + 32.0 * (rows + 1.0) + 64.0 * width;
}

namespace {

// The four lanes of 0 and 1 that each half byte of observed lanes stands for.
struct ObservedQuarters {
    alignas(32) double lanes[16][4];
    constexpr ObservedQuarters() : lanes{} {
        for (int mask = 0; mask < 16; ++mask)
            for (int t = 0; t < 4; ++t) lanes[mask][t] = (mask >> t) & 1 ? 1.0 : 0.0;
    }
};
constexpr ObservedQuarters observed_quarters{};

const std::uint8_t *observed_row(const std::uint8_t *observed, const ShiftedNode &node, std::uint32_t i) {
    return observed + static_cast<std::size_t>(i) * static_cast<std::size_t>((node.width + 7) / 8);
}

// Lanes 4v..4v+3 of a row's observed bits, as 0 and 1.
void observed_lanes(lanes4 &to, const std::uint8_t *seen, std::size_t v) {
    load_lanes(to, observed_quarters.lanes[(seen[v / 2] >> (4 * (v % 2))) & 15]);
}

// A count of 0 (its sum exactly 0, or a residue the bound covers) divides
// as 1: a comparison gives -1 in the lanes where it holds.
void divide_by_count(lanes4 &x, const lanes4 &c) { x /= c - __builtin_convertvector(c < 0.5, lanes4); }

// One row joins (sign +1) or leaves (sign -1) a state.
void add_row(const ShiftedNode &node, const std::uint8_t *observed, std::uint32_t i, double sign, LaneState s) {
    const std::size_t vectors = static_cast<std::size_t>(node.width) / 4;
    const double *row = node.row(i);
    const std::uint8_t *seen = observed != nullptr ? observed_row(observed, node, i) : nullptr;
    lanes4 scale;
    broadcast(scale, sign);
    for (std::size_t v = 0; v < vectors; ++v) {
        lanes4 h, l, x, c, one;
        load_lanes(h, s.hi + 4 * v);
        load_lanes(l, s.lo + 4 * v);
        load_lanes(x, row + 4 * v);
        x *= scale;  // exact
        add_compensated(h, l, x);
        store_lanes(s.hi + 4 * v, h);
        store_lanes(s.lo + 4 * v, l);
        load_lanes(c, s.counts + 4 * v);
        if (seen != nullptr) observed_lanes(one, seen, v);
        else broadcast(one, 1.0);
        c += one * scale;
        store_lanes(s.counts + 4 * v, c);
    }
}

}  // namespace

void sum_rows(const ShiftedNode &node, const std::uint8_t *observed, std::int32_t first, std::int32_t last,
              LaneState state) {
    const auto width = static_cast<std::size_t>(node.width);
    std::fill(state.hi, state.hi + width, 0.0);
    std::fill(state.lo, state.lo + width, 0.0);
    std::fill(state.counts, state.counts + width, 0.0);
    for (std::int32_t i = first; i < last; ++i) add_row(node, observed, static_cast<std::uint32_t>(i), 1.0, state);
}

void add_states(std::int32_t width, const LaneState *blocks, std::int32_t count, LaneState state) {
    for (std::int32_t b = 0; b < count; ++b)
        for (std::int32_t t = 0; t < width; ++t) {
            add_compensated(state.hi[t], state.lo[t], blocks[b].hi[t]);
            add_compensated(state.hi[t], state.lo[t], blocks[b].lo[t]);
            state.counts[t] += blocks[b].counts[t];
        }
}

void remove_missing_rows(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                         const double *sorted, std::int32_t n, LaneState state) {
    for (std::int32_t r = 0; r < n; ++r)
        if (is_missing(sorted[r])) add_row(node, observed, order[r], -1.0, state);
}

namespace {

template <bool Counted>
double forward_pass(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                    const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                    ChildPassMemory &memory, double &z_total) {
    const auto width = static_cast<std::size_t>(node.width);
    const std::size_t vectors = width / 4, bytes = (width + 7) / 8;
    const std::int32_t p = node.p;
    const std::size_t z_vector = static_cast<std::size_t>(p / 4);
    const int z_lane = p % 4;
    lane_bits4 variables_of_z{};
    for (int t = 0; t < 4; ++t) variables_of_z[t] = t < z_lane ? -1 : 0;
    double *sums = memory.sums.get();
    double *total = sums + 3 * width, *hi = sums + 4 * width, *lo = sums + 5 * width, *counts = sums + 6 * width;
    std::fill(hi, hi + 3 * width, 0.0);
    double t2 = 0.0;
    for (std::size_t t = 0; t < width; ++t) {
        total[t] = totals.hi[t] + totals.lo[t];
        if (t < static_cast<std::size_t>(p)) t2 += total[t] * total[t];
    }
    z_total = total[p];
    double *left_ssa = memory.left_ssa.get(), *right_ssa = memory.right_ssa.get();
    double *left_z = memory.left_z.get(), *right_z = memory.right_z.get();
    const std::int32_t lines = (node.width * 8 + 63) / 64;
    const std::int32_t last = n - std::max(smallest_child, 1);  // the largest left size
    for (std::int32_t position = 0; position < last; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < last) {
            const double *ahead = node.row(order[position + prefetch_distance]);
            for (std::int32_t l = 0; l < lines; ++l) __builtin_prefetch(ahead + 8 * l);
            if (Counted) __builtin_prefetch(observed + static_cast<std::size_t>(order[position + prefetch_distance]) * bytes);
        }
#endif
        const double *row = node.row(order[position]);
        const std::uint8_t *seen = Counted ? observed + static_cast<std::size_t>(order[position]) * bytes : nullptr;
        for (std::size_t v = 0; v < vectors; ++v) {
            lanes4 h, l, x;
            load_lanes(h, hi + 4 * v);
            load_lanes(l, lo + 4 * v);
            load_lanes(x, row + 4 * v);
            add_compensated(h, l, x);
            store_lanes(hi + 4 * v, h);
            store_lanes(lo + 4 * v, l);
            if constexpr (Counted) {
                lanes4 c, one;
                load_lanes(c, counts + 4 * v);
                observed_lanes(one, seen, v);
                c += one;
                store_lanes(counts + 4 * v, c);
            }
        }
        const std::int32_t left = position + 1;
        if (!admissible_cut(left, n, smallest_child, sorted[position], sorted[position + 1])) continue;
        lanes4 left_squares{}, right_squares{};
        double zl = 0.0, zr = 0.0;
        for (std::size_t v = 0; v < vectors; ++v) {
            lanes4 h, l, t;
            load_lanes(h, hi + 4 * v);
            load_lanes(l, lo + 4 * v);
            load_lanes(t, total + 4 * v);
            lanes4 left_sum = h + l;
            lanes4 right_sum = t - left_sum;
            if (v == z_vector) {
                zl = lane_of(left_sum, z_lane);
                zr = lane_of(right_sum, z_lane);
                keep_lanes(left_sum, variables_of_z);
                keep_lanes(right_sum, variables_of_z);
            }
            if constexpr (Counted) {
                lanes4 c, all;
                load_lanes(c, counts + 4 * v);
                load_lanes(all, totals.counts + 4 * v);
                lanes4 left_square = left_sum * left_sum, right_square = right_sum * right_sum;
                divide_by_count(left_square, c);
                divide_by_count(right_square, all - c);
                left_squares += left_square;
                right_squares += right_square;
            } else {
                left_squares += left_sum * left_sum;
                right_squares += right_sum * right_sum;
            }
        }
        left_z[left] = zl;
        right_z[left] = zr;
        if constexpr (Counted) {
            left_ssa[left] = zl - lane_sum(left_squares);
            right_ssa[left] = zr - lane_sum(right_squares);
        } else {
            left_ssa[left] = zl - lane_sum(left_squares) / static_cast<double>(left);
            right_ssa[left] = zr - lane_sum(right_squares) / static_cast<double>(n - left);
        }
    }
    return t2;
}

}  // namespace

VORN_VECTOR_CLONES
double stream_children(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                       const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                       ChildPassMemory &memory, double &z) {
    if (observed != nullptr)
        return forward_pass<true>(node, observed, order, sorted, n, smallest_child, totals, memory, z);
    return forward_pass<false>(node, nullptr, order, sorted, n, smallest_child, totals, memory, z);
}

}  // namespace vorn
