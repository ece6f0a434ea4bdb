// A node's values shifted by their means, laid out for the filter's passes.
//
// Shifting by the node means keeps the filter's sums at the scale of the
// data's spread rather than its magnitude, so offset data filters as well as
// centred data. Each observation's shifted values and their sum of squares r
// lie together in one row, so that a pass over a split variable's order reads
// each row once, whole: one streamed read of the table per split variable.
// The node's own totals of every lane let that one forward pass give both
// children of every cut (cut_passes.hpp).
#ifndef VORN_SPLIT_SHIFTED_NODE_HPP
#define VORN_SPLIT_SHIFTED_NODE_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/worker_threads.hpp"
#include "split/cut_bound.hpp"
#include "split/filter_units.hpp"

namespace vorn {

// Lanes of a row: the p shifted values, then r, then zeros up to a multiple
// of four. A row read in scattered order touches as many 64-byte lines as
// one padded to whole lines would, in less memory.
inline std::int32_t row_width(std::int32_t p) { return (p + 1 + 3) / 4 * 4; }
// Cells of the shifted table of a node of n observations and p variables.
inline std::size_t shifted_cells(std::int32_t n, std::int32_t p) {
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(row_width(p));
}

// A view of memory that the caller owns: rows of shifted_cells(n, p),
// totals of 2 row_width(p), centres of p.
struct ShiftedNode {
    std::int32_t n = 0;
    std::int32_t p = 0;
    std::int32_t width = 0;  // lanes per row
    // n rows of `width` lanes: y_iv at i width + v, r_i = sum over the
    // variables of y_iv^2 at i width + p, zeros past it.
    double *rows = nullptr;
    // width lanes: each lane's compensated sum over the node's rows, read as
    // fl(hi + lo) (compensated_sum.hpp): T_v, then Z of the whole node; then
    // width cells of scratch for forming them.
    double *totals = nullptr;
    double *centres = nullptr;  // p: the node means the values are shifted by
    FilterUnits units;          // the scale of the values in rows, totals and centres
    BoundConstants constants;
    // One cut known before any pass: the rows whose first variable's
    // shifted value is at most 0 (those at or below its centre), seed_left
    // of them, ahead of the others in that variable's ascending order; and
    // seed_hi, at least that cut's literal criterion in filter units where
    // it is admissible (shifted_node.cpp).
    std::int32_t seed_left = 0;
    double seed_hi = 0.0;

    const double *row(std::uint32_t i) const { return rows + static_cast<std::size_t>(i) * static_cast<std::size_t>(width); }
};

ShiftedNode shifted_node_view(std::int32_t n, std::int32_t p, double *rows, double *totals, double *centres);

enum class ShiftOutcome {
    filled,
    constant,      // every variable holds one value (+0 and -0 alike): no cut exists
    beyond_guard,  // the literal arithmetic might overflow (filter_units.hpp)
    out_of_memory,
};

// Fills the node from its column-major values (observation i of variable v at
// i + v n), every value finite, on up to `workers` threads, in the filter
// units that suit them; the result is the same for any number. Fills nothing
// for a constant node or one beyond the overflow guard; out_of_memory also
// when the call is stopped.
ShiftOutcome fill_shifted_node(const double *columns, ShiftedNode &node, Workers workers = 1);

}  // namespace vorn

#endif
