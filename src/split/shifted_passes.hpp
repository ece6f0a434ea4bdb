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
// These sums may be reordered freely (several accumulators): the bound holds
// for any order of a sum of non-negative terms and of a recursive sum.
#ifndef VORN_SPLIT_SHIFTED_PASSES_HPP
#define VORN_SPLIT_SHIFTED_PASSES_HPP

#include <cstddef>
#include <cstdint>

#include "split/cut_bound.hpp"

namespace vorn {

struct ShiftedNode {
    std::int32_t n = 0;
    std::int32_t p = 0;
    double *y = nullptr;  // n rows of p: observation i, variable v at i * p + v
    double *r = nullptr;  // n: sum over the variables of y_iv^2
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

struct PassScratch {
    double *sums = nullptr;       // p running sums P1_v
    double *right_ssa = nullptr;  // by left size L: SSa of the right child
    double *right_z = nullptr;    // by left size L: Z of the right child
};

bool allocate_pass_scratch(PassScratch &scratch, std::int32_t n, std::int32_t p);
void release_pass_scratch(PassScratch &scratch);

// sums += row.
inline void add_row(double *sums, const double *row, std::int32_t p) {
    for (std::int32_t v = 0; v < p; ++v) sums[v] += row[v];
}

// sums += row, then sum_v sums_v^2 over four accumulators.
inline double add_row_square_sum(double *sums, const double *row, std::int32_t p) {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    std::int32_t v = 0;
    for (; v + 4 <= p; v += 4) {
        const double s0 = sums[v] + row[v], s1 = sums[v + 1] + row[v + 1];
        const double s2 = sums[v + 2] + row[v + 2], s3 = sums[v + 3] + row[v + 3];
        sums[v] = s0;
        sums[v + 1] = s1;
        sums[v + 2] = s2;
        sums[v + 3] = s3;
        a0 += s0 * s0;
        a1 += s1 * s1;
        a2 += s2 * s2;
        a3 += s3 * s3;
    }
    for (; v < p; ++v) {
        const double s = sums[v] + row[v];
        sums[v] = s;
        a0 += s * s;
    }
    return (a0 + a1) + (a2 + a3);
}

// Visits every admissible cut of one variable (2 <= L <= n - 2,
// sorted[L - 1] != sorted[L]) in increasing L, as visit(const CutEstimate &).
// order and sorted give the variable's ascending order (0-based observations)
// and its values in that order.
template <typename Visit>
void scan_cuts(const ShiftedNode &node, const std::uint32_t *order, const double *sorted,
               PassScratch &scratch, Visit &&visit) {
    const std::int32_t n = node.n, p = node.p;
    const auto row_of = [&](std::int32_t position) {
        return node.y + static_cast<std::size_t>(order[position]) * static_cast<std::size_t>(p);
    };
    double *sums = scratch.sums;

    for (std::int32_t v = 0; v < p; ++v) sums[v] = 0.0;
    double z = 0.0;
    for (std::int32_t position = n - 1; position >= 2; --position) {
        z += node.r[order[position]];
        const std::int32_t left = position;  // the right child is position..n-1
        if (left <= n - 2 && sorted[left - 1] != sorted[left]) {
            const double h = add_row_square_sum(sums, row_of(position), p);
            scratch.right_ssa[left] = z - h / static_cast<double>(n - left);
            scratch.right_z[left] = z;
        } else {
            add_row(sums, row_of(position), p);
        }
    }

    for (std::int32_t v = 0; v < p; ++v) sums[v] = 0.0;
    z = 0.0;
    const double node_size = static_cast<double>(n);
    for (std::int32_t position = 0; position <= n - 3; ++position) {
        z += node.r[order[position]];
        const std::int32_t left = position + 1;  // the left child is 0..position
        if (left >= 2 && sorted[left - 1] != sorted[left]) {
            const double h = add_row_square_sum(sums, row_of(position), p);
            const double left_size = static_cast<double>(left);
            const double ssa = z - h / left_size;
            const double a = (ssa + scratch.right_ssa[left]) / node_size;
            const double e = (child_bound(left_size, z, node.constants) +
                              child_bound(static_cast<double>(n - left), scratch.right_z[left],
                                          node.constants)) /
                             node_size;
            const double w = widened_bound(e, a);
            visit(CutEstimate{left, a, a - w, a + w, z, scratch.right_z[left]});
        } else {
            add_row(sums, row_of(position), p);
        }
    }
}

}  // namespace vorn

#endif
