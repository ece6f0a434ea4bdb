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

    bool allocate(std::int32_t rows, std::int32_t lanes, std::int32_t variables);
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
void panel_passes_of_width(const ShiftedNode &node, const PassScratch &scratch, std::int32_t count) {
    const std::int32_t n = node.n;
    for (std::int32_t b = 0; b < node.panels; ++b) {
        const double *panel = node.y + static_cast<std::size_t>(b) * static_cast<std::size_t>(n) * W;
        for (std::int32_t k = 0; k < count; ++k)
            panel_pass<W>(panel, scratch.order(k), n, b == 0, scratch.memory->lines.get(),
                          scratch.left_h(k), scratch.right_h(k));
    }
}

// Every panel's share of H for the first `count` variables of the batch
// (orders in the scratch), panel by panel.
inline void panel_passes(const ShiftedNode &node, const PassScratch &scratch, std::int32_t count) {
    if (node.width == 2) panel_passes_of_width<2>(node, scratch, count);
    else if (node.width == 4) panel_passes_of_width<4>(node, scratch, count);
    else panel_passes_of_width<8>(node, scratch, count);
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
