// The filter's approximation of every cut's criterion, from the node's values
// shifted by their means, with the rigorous bound of each cut.
//
// For a child, Z sums r_i = sum_v y_iv^2 over its observations, P1_v sums
// y_iv, and SSa = Z - (sum_v P1_v^2) / N approximates the child's within-node
// sum of squared deviations. Shifting by the node means keeps Z at the scale
// of the data's spread rather than its magnitude, so offset data filters as
// well as centred data. The right child is accumulated on its own, in a
// backward pass, so that its error scales with its own Z.
//
// These sums may be reordered freely: the bound holds for any order of a sum
// of non-negative terms and of a recursive sum. The variables are taken in
// panels of eight (four or two for nodes of fewer variables): each panel's
// share of every cut's H is summed in one pass over the panel, and the
// panels' shares are then added up.
#ifndef VORN_SPLIT_SHIFTED_PASSES_HPP
#define VORN_SPLIT_SHIFTED_PASSES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "split/cut_bound.hpp"

namespace vorn {

// Lanes of a panel: eight doubles (one 64-byte line), or four or two for
// nodes of so few variables.
inline std::int32_t panel_width(std::int32_t p) { return p <= 2 ? 2 : p <= 4 ? 4 : 8; }

struct ShiftedNode {
    std::int32_t n = 0;
    std::int32_t p = 0;
    std::int32_t width = 0;   // lanes per panel
    std::int32_t panels = 0;  // ceil(p / width)
    // panels x n lines of `width`: variable v of observation i at
    // ((v / width) n + i) width + v % width, the lanes past p zero. Its first
    // n p cells are free for other use once the filter is done.
    double *y = nullptr;
    double *r = nullptr;        // n: sum over the variables of y_iv^2
    double *centres = nullptr;  // p: the node means the values are shifted by
    BoundConstants constants;
};

bool allocate_shifted_node(ShiftedNode &node, std::int32_t n, std::int32_t p);
void release_shifted_node(ShiftedNode &node);

// Fills the node from the host's column-major data matrix, every value
// finite. False, with nothing filled, for data outside the bound's range:
// some |x| > 2^400, or every |x| < 2^-400.
bool fill_shifted_node(const double *data, ShiftedNode &node);

// One admissible cut as the filter sees it: the approximate criterion a, an
// interval [lo, hi] that holds the literal split criterion, and the children's
// sums of squared shifted values from which the bound was formed.
struct CutEstimate {
    std::int32_t left;  // L, the left child's size
    double a, lo, hi;
    double z_left, z_right;
};

// Scratch for the passes of a group of up to `group` split variables at once:
// each panel is then read from memory once per group rather than once per
// variable, and stays in cache while the group's variables gather from it.
struct PassScratch {
    std::int32_t n = 0;
    std::int32_t group = 0;            // split variables per group
    double *lines = nullptr;           // n lines: one panel in one variable's order
    double *left_z = nullptr;          // by left size L: Z of the left child, in the lines'
                                       // memory once the panel passes are done
    double *left_h = nullptr;          // group x (n + 1), by left size L: H of the left child
    double *right_h = nullptr;         // group x (n + 1): H of the right child
    std::uint32_t *orders = nullptr;   // group x n: each variable's ascending order
    double *sorted = nullptr;          // group x n: its values in that order
};

// Variables per group for a node of p variables: one while the whole table
// stays in cache, eight beyond.
inline std::int32_t pass_group(std::int32_t p) { return p > 16 ? 8 : 1; }

bool allocate_pass_scratch(PassScratch &scratch, const ShiftedNode &node, std::int32_t group);
void release_pass_scratch(PassScratch &scratch);

inline double *left_h_of(PassScratch &s, std::int32_t g) {
    return s.left_h + static_cast<std::size_t>(g) * (static_cast<std::size_t>(s.n) + 1);
}
inline double *right_h_of(PassScratch &s, std::int32_t g) {
    return s.right_h + static_cast<std::size_t>(g) * (static_cast<std::size_t>(s.n) + 1);
}
inline std::uint32_t *order_of(PassScratch &s, std::int32_t g) {
    return s.orders + static_cast<std::size_t>(g) * static_cast<std::size_t>(s.n);
}
inline double *sorted_of(PassScratch &s, std::int32_t g) {
    return s.sorted + static_cast<std::size_t>(g) * static_cast<std::size_t>(s.n);
}

// Rows are fetched from their scattered places this many positions ahead.
inline constexpr std::int32_t prefetch_distance = 32;

// A panel's line as vectors; element-wise operations only, so every lane's
// result is that of the scalar operations. Sums of squares go in a fixed
// tree: eight lanes as lanes t and t + 4 first, then the pairs in pairs.
typedef double lanes4 __attribute__((vector_size(32)));
typedef double lanes2 __attribute__((vector_size(16)));

template <int W>
struct Line;

template <>
struct Line<8> {
    lanes4 low, high;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.low, from, sizeof line.low);
        std::memcpy(&line.high, from + 4, sizeof line.high);
        return line;
    }
    void store(double *to) const {
        std::memcpy(to, &low, sizeof low);
        std::memcpy(to + 4, &high, sizeof high);
    }
    void add(const Line &other) {
        low += other.low;
        high += other.high;
    }
    double square_sum() const {
        const lanes4 t = low * low + high * high;
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};

template <>
struct Line<4> {
    lanes4 v;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.v, from, sizeof line.v);
        return line;
    }
    void store(double *to) const { std::memcpy(to, &v, sizeof v); }
    void add(const Line &other) { v += other.v; }
    double square_sum() const {
        const lanes4 t = v * v;
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};

template <>
struct Line<2> {
    lanes2 v;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.v, from, sizeof line.v);
        return line;
    }
    void store(double *to) const { std::memcpy(to, &v, sizeof v); }
    void add(const Line &other) { v += other.v; }
    double square_sum() const {
        const lanes2 t = v * v;
        return t[0] + t[1];
    }
};

// One panel's share of every cut's H, both children: the panel's lines are
// gathered into sorted order while the left children's sums run forward
// (the first panel's share stored, the others' added), then read back in
// sequence for the right children's.
template <int W>
void panel_pass(const double *panel, const std::uint32_t *order, std::int32_t n, bool first,
                double *lines, double *left_h, double *right_h) {
    Line<W> sums{};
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
    sums = Line<W>{};
    for (std::int32_t position = n - 1; position >= 1; --position) {
        sums.add(Line<W>::load(lines + static_cast<std::size_t>(position) * W));
        const double h = sums.square_sum();
        right_h[position] = first ? h : right_h[position] + h;
    }
}

template <int W>
void panel_passes_of_width(const ShiftedNode &node, PassScratch &scratch, std::int32_t count) {
    const std::int32_t n = node.n;
    for (std::int32_t b = 0; b < node.panels; ++b) {
        const double *panel = node.y + static_cast<std::size_t>(b) * static_cast<std::size_t>(n) * W;
        for (std::int32_t g = 0; g < count; ++g)
            panel_pass<W>(panel, order_of(scratch, g), n, b == 0, scratch.lines,
                          left_h_of(scratch, g), right_h_of(scratch, g));
    }
}

// Every panel's share of H for the first `count` variables of the group
// (orders in the scratch), panel by panel.
inline void panel_passes(const ShiftedNode &node, PassScratch &scratch, std::int32_t count) {
    if (node.width == 2) panel_passes_of_width<2>(node, scratch, count);
    else if (node.width == 4) panel_passes_of_width<4>(node, scratch, count);
    else panel_passes_of_width<8>(node, scratch, count);
}

// Visits the admissible cuts of variable g of the group (2 <= L <= n - 2,
// sorted[L - 1] != sorted[L]) in decreasing L, as visit(const CutEstimate &),
// once panel_passes has run, and returns how many there are.
//
// With a ceiling U, a cut whose lo must exceed U is passed over before its
// own bound is formed: every child's bound is at most that of a child of n
// observations whose Z is the node's (both grow with N and Z, and every
// child's Z is within a factor 1 + 3 n u' of the node's), so
// lo >= fl(a - E(a)) with E the widened bound from that largest child, and
// fl(a - E(a)) > U makes lo > U; its hi then exceeds U too and could not
// lower it. Without a ceiling every admissible cut is visited.
template <typename Visit>
std::int64_t visit_cuts(const ShiftedNode &node, PassScratch &scratch, std::int32_t g,
                        const double *ceiling, Visit &&visit) {
    const std::int32_t n = node.n;
    const std::uint32_t *order = order_of(scratch, g);
    const double *sorted = sorted_of(scratch, g);
    const double *left_h = left_h_of(scratch, g), *right_h = right_h_of(scratch, g);
    double z = 0.0;
    for (std::int32_t position = 0; position < n; ++position) {
        z += node.r[order[position]];
        scratch.left_z[position + 1] = z;
    }
    const double node_size = static_cast<double>(n);
    const double largest_z = z * (1.0 + 4.0 * node_size * widened_roundoff);
    const double largest_e =
        2.0 * child_bound(node_size, largest_z, node.constants) / node_size * (1.0 + 0x1p-20);

    std::int64_t admissible = 0;
    z = 0.0;
    for (std::int32_t position = n - 1; position >= 2; --position) {
        z += node.r[order[position]];
        const std::int32_t left = position;  // the right child is position..n-1
        if (left > n - 2 || sorted[left - 1] == sorted[left]) continue;
        ++admissible;
        const double left_size = static_cast<double>(left);
        const double right_size = static_cast<double>(n - left);
        const double left_z = scratch.left_z[left];
        const double a =
            ((left_z - left_h[left] / left_size) + (z - right_h[left] / right_size)) / node_size;
        if (ceiling != nullptr && a - widened_bound(largest_e, a) > *ceiling) continue;
        const double e = (child_bound(left_size, left_z, node.constants) +
                          child_bound(right_size, z, node.constants)) /
                         node_size;
        const double w = widened_bound(e, a);
        visit(CutEstimate{left, a, a - w, a + w, left_z, z});
    }
    return admissible;
}

}  // namespace vorn

#endif
