// The filter's approximation of every cut's criterion, with its rigorous
// bound, from a node's shifted values (shifted_node.hpp).
//
// For a child, Z sums r_i = sum_v y_iv^2 over its observations, P1_v sums
// y_iv, and SSa = Z - (sum_v P1_v^2) / N approximates the child's within-node
// sum of squared deviations. The right child is accumulated on its own, in a
// backward pass, so that its error scales with its own Z.
//
// Z and each P1_v are compensated running sums (compensated_sum.hpp), so
// that the approximation errs by a few roundings of the child's sum of
// squares whatever its size, well inside the literal arithmetic's own error.
// The bound holds for any order of these sums and for any order of the
// non-negative terms of H = sum_v P1_v^2: each panel's share of every cut's H
// is summed in one pass over the panel, and the panels' shares are then added
// up.
#ifndef VORN_SPLIT_CUT_PASSES_HPP
#define VORN_SPLIT_CUT_PASSES_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "foundation/cancellation.hpp"
#include "foundation/page_touch.hpp"
#include "foundation/scratch_block.hpp"
#include "split/compensated_sum.hpp"
#include "split/cut_bound.hpp"
#include "split/cut_rule.hpp"
#include "split/panel_lines.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

// One admissible cut as the filter sees it, in the node's filter units
// (filter_units.hpp): the approximate criterion a, an interval [lo, hi] that
// holds the literal split criterion times the unit, and the children's
// sums of squared shifted values from which the bound was formed.
struct CutEstimate {
    std::int32_t left;  // L, the left child's size
    double a, lo, hi;
    double z_left, z_right;
    double ssa_left, ssa_right;  // the children's approximate sums of squared deviations
};

// Split variables whose passes run together: each panel is then read from
// memory once per batch rather than once per variable, and stays in cache
// while the batch's variables gather from it. One while the whole table
// stays in cache, eight beyond.
inline std::int32_t pass_batch(std::int32_t p) { return p > 16 ? 8 : 1; }

// One worker's memory for the passes of a batch of split variables over a
// node of up to n observations and panels of `width` lanes.
struct PassMemory {
    std::int32_t n = 0, width = 0, batch = 0;
    ScratchBlock<double> lines;          // n lines: one panel in one variable's order
    ScratchBlock<double> left_z;         // n + 1, by left size L: Z of the left child
    ScratchBlock<double> left_h;         // batch x (n + 1), by L: H of the left child
    ScratchBlock<double> right_h;        // batch x (n + 1): H of the right child
    ScratchBlock<std::uint32_t> orders;  // batch x n: each variable's ascending order
    ScratchBlock<double> sorted;         // batch x n: its values in that order
    // With missing values: each of the n lines' byte of observed lanes, in
    // one variable's order.
    ScratchBlock<std::uint8_t> flags;

    bool allocate(std::int32_t rows, std::int32_t lanes, std::int32_t variables, bool counted = false);
    // Lists the large blocks for their first touch (foundation/page_touch.hpp).
    void touch_later(PageTouch &touch) const;
};

// The passes over one node of m <= memory.n observations: where in the
// worker's memory each batch variable's arrays lie.
struct PassScratch {
    std::int32_t n;
    const PassMemory *memory;

    double *left_h(std::int32_t k) const { return memory->left_h.get() + row(k, n + 1); }
    double *right_h(std::int32_t k) const { return memory->right_h.get() + row(k, n + 1); }
    std::uint32_t *order(std::int32_t k) const { return memory->orders.get() + row(k, n); }
    double *sorted(std::int32_t k) const { return memory->sorted.get() + row(k, n); }

private:
    static std::size_t row(std::int32_t k, std::int32_t length) {
        return static_cast<std::size_t>(k) * static_cast<std::size_t>(length);
    }
};

// Rows (and the values of r and of a column read in a variable's order) are
// fetched from their scattered places this many positions ahead.
inline constexpr std::int32_t prefetch_distance = 32;

// One panel's share of every cut's H, both children: the panel's lines are
// gathered into sorted order while the left children's sums run forward
// (the first panel's share stored, the others' added), then read back in
// sequence for the right children's.
template <int W>
void panel_pass(const double *panel, const std::uint32_t *order, std::int32_t n, bool first,
                double *lines, double *left_h, double *right_h) {
    LineSum<W> sums;
    ++left_h;
    for (std::int32_t position = 0; position < n; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < n)
            __builtin_prefetch(panel + static_cast<std::size_t>(order[position + prefetch_distance]) * W);
#endif
        const Line<W> line = Line<W>::load(panel + static_cast<std::size_t>(order[position]) * W);
        line.store(lines + static_cast<std::size_t>(position) * W);
        sums.add(line);
        const double h = sums.square_sum();
        left_h[position] = first ? h : left_h[position] + h;
    }
    sums = LineSum<W>{};
    for (std::int32_t position = n - 1; position >= 1; --position) {
        sums.add(Line<W>::load(lines + static_cast<std::size_t>(position) * W));
        const double h = sums.square_sum();
        right_h[position] = first ? h : right_h[position] + h;
    }
}

template <int W>
bool panel_passes_of_width(const ShiftedNode &node, const PassScratch &scratch, std::int32_t count,
                           Cancellation *cancellation, std::int32_t rows) {
    const std::int32_t n = node.n;
    for (std::int32_t b = 0; b < node.panels; ++b) {
        const double *panel = node.y + static_cast<std::size_t>(b) * static_cast<std::size_t>(n) * W;
        for (std::int32_t k = 0; k < count; ++k) {
            if ((b > 0 || k > 0) && stop_requested(cancellation)) return false;
            panel_pass<W>(panel, scratch.order(k), rows, b == 0, scratch.memory->lines.get(),
                          scratch.left_h(k), scratch.right_h(k));
        }
    }
    return true;
}

// Every panel's share of H for the first `count` variables of the batch
// (orders in the scratch), panel by panel; the orders hold `rows` of the
// node's rows (all of them unless told otherwise). False, unfinished, when
// `cancellation` stops the call between two panels' passes.
inline bool panel_passes(const ShiftedNode &node, const PassScratch &scratch, std::int32_t count,
                         Cancellation *cancellation = nullptr, std::int32_t rows = -1) {
    if (rows < 0) rows = node.n;
    if (node.width == 2) return panel_passes_of_width<2>(node, scratch, count, cancellation, rows);
    if (node.width == 4) return panel_passes_of_width<4>(node, scratch, count, cancellation, rows);
    return panel_passes_of_width<8>(node, scratch, count, cancellation, rows);
}

// With missing values a lane's shifted value is 0 where it is missing, and
// each child's H is sum_v P1_v^2 / N_v, N_v its rows observed on v (a lane
// observed on none of them adds nothing: its sum is then exactly 0). Each
// lane's count runs beside its compensated sum as a line of whole numbers;
// the same account as above holds, every term now taking its own division:
// p products and divisions and at most p - 1 additions, gamma_{p+1} in all
// as H and K were, and |P1_v^2 - A_v^2| / N_v <= (u + g)(2 + u + g) Y_v
// since |A_v| and sum |y_iv| are at most sqrt(N_v Y_v). SSa = fl(Z - H).
//
// A line's observed lanes are the bits of one byte (lane t at bit t), read
// through a table of the lines of 0 and 1 they stand for.
template <int W>
struct ObservedLines {
    alignas(64) double lanes[1 << W][W];
    constexpr ObservedLines() : lanes{} {
        for (int mask = 0; mask < (1 << W); ++mask)
            for (int t = 0; t < W; ++t) lanes[mask][t] = (mask >> t) & 1 ? 1.0 : 0.0;
    }
};

template <int W>
inline constexpr ObservedLines<W> observed_lines{};

template <int W>
struct CountedLineSum {
    LineSum<W> sums;
    Line<W> counts{};

    void add(const Line<W> &y, std::uint8_t observed) {
        sums.add(y);
        counts = counts.plus(Line<W>::load(observed_lines<W>.lanes[observed]));
    }
    double divided_square_sum() const { return sums.hi.plus(sums.lo).divided_square_sum(counts); }
};

// One panel's share of every cut's H over `n` rows in `order`, both
// children, with missing values (panel_pass's layout and use of `lines`;
// `flags` keeps each gathered line's byte of observed lanes).
template <int W>
void counted_panel_pass(const double *panel, const std::uint8_t *observed, const std::uint32_t *order, std::int32_t n,
                        bool first, double *lines, std::uint8_t *flags, double *left_h, double *right_h) {
    CountedLineSum<W> sums;
    ++left_h;
    for (std::int32_t position = 0; position < n; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < n)
            __builtin_prefetch(panel + static_cast<std::size_t>(order[position + prefetch_distance]) * W);
#endif
        const std::uint32_t row = order[position];
        const Line<W> line = Line<W>::load(panel + static_cast<std::size_t>(row) * W);
        line.store(lines + static_cast<std::size_t>(position) * W);
        flags[position] = observed[row];
        sums.add(line, observed[row]);
        const double h = sums.divided_square_sum();
        left_h[position] = first ? h : left_h[position] + h;
    }
    sums = CountedLineSum<W>{};
    for (std::int32_t position = n - 1; position >= 1; --position) {
        sums.add(Line<W>::load(lines + static_cast<std::size_t>(position) * W), flags[position]);
        const double h = sums.divided_square_sum();
        right_h[position] = first ? h : right_h[position] + h;
    }
}

// The shares of H of one variable (the batch's first; its order of `n` rows
// in the scratch) with missing values: `observed` holds the node's bytes of
// observed lanes, panel b's line of row i at b n + i.
inline void counted_panel_passes(const ShiftedNode &node, const std::uint8_t *observed, const PassScratch &scratch,
                                 std::int32_t n) {
    const auto run = [&](auto width) {
        constexpr int W = decltype(width)::value;
        for (std::int32_t b = 0; b < node.panels; ++b) {
            const std::size_t panel = static_cast<std::size_t>(b) * static_cast<std::size_t>(node.n);
            counted_panel_pass<W>(node.y + panel * W, observed + panel, scratch.order(0), n, b == 0,
                                  scratch.memory->lines.get(), scratch.memory->flags.get(), scratch.left_h(0),
                                  scratch.right_h(0));
        }
    };
    if (node.width == 2) run(std::integral_constant<int, 2>{});
    else if (node.width == 4) run(std::integral_constant<int, 4>{});
    else run(std::integral_constant<int, 8>{});
}

// Visits the admissible cuts of batch variable k (admissible_cut with
// `smallest_child`) in decreasing L, as visit(const CutEstimate &), once
// panel_passes has run, and returns how many there are.
//
// With a ceiling U, a cut whose lo must exceed U is passed over before its
// own bound is formed: every child's bound is at most that of a child of n
// observations whose Z is the node's and whose S is bounded through Z alone
// (both halves grow with N and Z, a child's S bound is at most its bound
// through Z, and every child's Z is within (p + 2) u' + 2 (n u')^2 of its
// exact value, itself at most the node's, so within a factor
// 1 + 4 (n + p + 2) u' of the node's Z), so
// lo >= fl(a - E(a)) with E the widened bound from that largest child, and
// fl(a - E(a)) > U makes lo > U; its hi then exceeds U too and could not
// lower it. The ceiling is read afresh at every cut, so that visit may lower
// it. Without a ceiling every admissible cut is visited.
template <typename Visit>
std::int64_t visit_cuts(const ShiftedNode &node, const PassScratch &scratch, std::int32_t k,
                        std::int32_t smallest_child, const double *ceiling, Visit &&visit) {
    const std::int32_t n = node.n;
    const std::uint32_t *order = scratch.order(k);
    const double *sorted = scratch.sorted(k);
    const double *left_h = scratch.left_h(k), *right_h = scratch.right_h(k);
    double *left_zs = scratch.memory->left_z.get();
    CompensatedSum z;
    for (std::int32_t position = 0; position < n; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < n) __builtin_prefetch(node.r + order[position + prefetch_distance]);
#endif
        z.add(node.r[order[position]]);
        left_zs[position + 1] = z.value();
    }
    const double node_size = static_cast<double>(n);
    const double largest_z =
        z.value() * (1.0 + 4.0 * (node_size + node.constants.p + 2.0) * widened_roundoff);
    const double largest_e =
        2.0 * child_bound(node_size, largest_z, std::numeric_limits<double>::infinity(), node.constants) /
        node_size * (1.0 + 0x1p-20);

    std::int64_t admissible = 0;
    z = CompensatedSum{};
    for (std::int32_t position = n - 1; position >= 2; --position) {
#if defined(__GNUC__)
        if (position >= prefetch_distance) __builtin_prefetch(node.r + order[position - prefetch_distance]);
#endif
        z.add(node.r[order[position]]);
        const double right_z = z.value();
        const std::int32_t left = position;  // the right child is position..n-1
        if (!admissible_cut(left, n, smallest_child, sorted[left - 1], sorted[left])) continue;
        ++admissible;
        const double left_size = static_cast<double>(left);
        const double right_size = static_cast<double>(n - left);
        const double left_z = left_zs[left];
        const double left_ssa = left_z - left_h[left] / left_size;
        const double right_ssa = right_z - right_h[left] / right_size;
        const double a = (left_ssa + right_ssa) / node_size;
        if (ceiling != nullptr && a - widened_bound(largest_e, a, node.constants.slack) > *ceiling) continue;
        const double e = (child_bound(left_size, left_z, left_ssa, node.constants) +
                          child_bound(right_size, right_z, right_ssa, node.constants)) /
                         node_size;
        const double w = widened_bound(e, a, node.constants.slack);
        visit(CutEstimate{left, a, a - w, a + w, left_z, right_z, left_ssa, right_ssa});
    }
    return admissible;
}

}  // namespace vorn

#endif
