// A node's values shifted by their means, laid out for the filter's passes.
//
// Shifting by the node means keeps the filter's sums at the scale of the
// data's spread rather than its magnitude, so offset data filters as well as
// centred data. The variables are taken in panels of eight lanes (four or two
// for nodes of fewer variables), one line of a panel per observation, so that
// a pass over one panel in a split variable's order reads whole lines.
#ifndef VORN_SPLIT_SHIFTED_NODE_HPP
#define VORN_SPLIT_SHIFTED_NODE_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/worker_threads.hpp"
#include "split/cut_bound.hpp"
#include "split/filter_units.hpp"

namespace vorn {

// Lanes of a panel: eight doubles (one 64-byte line), or four or two for
// nodes of so few variables.
inline std::int32_t panel_width(std::int32_t p) { return p <= 2 ? 2 : p <= 4 ? 4 : 8; }
inline std::int32_t panel_count(std::int32_t p) {
    const std::int32_t width = panel_width(p);
    return (p + width - 1) / width;
}
// Cells of the shifted table of a node of n observations and p variables.
inline std::size_t shifted_cells(std::int32_t n, std::int32_t p) {
    return static_cast<std::size_t>(panel_count(p)) * static_cast<std::size_t>(n) *
           static_cast<std::size_t>(panel_width(p));
}

// A view of memory that the caller owns: y of shifted_cells(n, p), r of n,
// centres of p.
struct ShiftedNode {
    std::int32_t n = 0;
    std::int32_t p = 0;
    std::int32_t width = 0;   // lanes per panel
    std::int32_t panels = 0;
    // panels x n lines of `width`: variable v of observation i at
    // ((v / width) n + i) width + v % width, the lanes past p zero.
    double *y = nullptr;
    double *r = nullptr;        // n: sum over the variables of y_iv^2
    double *centres = nullptr;  // p: the node means the values are shifted by
    FilterUnits units;          // the scale of the values in y, r and centres
    BoundConstants constants;
};

ShiftedNode shifted_node_view(std::int32_t n, std::int32_t p, double *y, double *r, double *centres);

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
