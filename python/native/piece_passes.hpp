// Passes over one piece of a table held in pieces (a Dask partition: a run of
// the data's rows), for the search of the tree's nodes that no single machine
// holds: each row belongs to the node node_of[row], and a pass works on the
// rows of the nodes it is asked about. Every sum runs over the piece's rows
// in their order; the Python layer adds the pieces' results up.
#ifndef VORN_PYTHON_PIECE_PASSES_HPP
#define VORN_PYTHON_PIECE_PASSES_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::python {

// A piece: rows x p doubles, value (i, v) at values[i * row_step + v * column_step].
struct Piece {
    const double *values;
    std::int64_t rows, p, row_step, column_step;
    double at(std::int64_t i, std::int64_t v) const { return values[i * row_step + v * column_step]; }
};

// What a node's rows in the piece hold: their count; per variable their sum,
// largest magnitude, smallest and largest value; `samples` values per
// variable taken at evenly spaced rows of the node (fewer when it has fewer
// rows); and under the categorical criterion (k > 0) the pair counts,
// pairs[(j k + a) p k + v k + b] rows with code a + 1 of j and b + 1 of v
// (with `missing`, k + 1 cells per variable in place of k, the last for the
// rows missing it, NaN).
struct NodeSummary {
    std::int64_t count = 0;
    std::vector<double> sum, largest, low, high;  // p
    std::vector<double> samples;                   // taken x p, variable after variable
    std::int64_t taken = 0;
    std::vector<std::int64_t> pairs;               // (p k)^2 or (p (k + 1))^2, or empty
};

// `slot_of[node]` is the summary (0..) a node's rows go to, or -1.
std::vector<NodeSummary> summarise_nodes(const Piece &piece, const std::int32_t *node_of, const std::int32_t *slot_of,
                                         std::int64_t nodes, std::int64_t slots, std::int64_t samples, std::int32_t k,
                                         bool missing = false);

// One node's shifted values: y_v = x_v - centre_v, r = the sum over v in
// order of y_v * y_v.
void shifted_row(const Piece &piece, std::int64_t i, const double *centres, double *y, double &r);

// Cells of one split variable j of one node: cell b holds the rows whose x_j
// lies in (edges[b - 1], edges[b]] (the first from -inf, the last to +inf);
// only the active cells are summed.
struct CellTask {
    std::int32_t node, variable;
    const double *centres;  // p
    const double *edges;    // cells - 1, ascending
    const std::uint8_t *active;
    std::int64_t cells;
};

struct CellSums {
    std::vector<std::int64_t> count;  // cells
    std::vector<double> z, low, high;  // cells: the sum of r, the smallest and largest x_j
    std::vector<double> sums;          // cells x p: the sums of y_v
};

std::vector<CellSums> cell_sums(const Piece &piece, const std::int32_t *node_of, const std::vector<CellTask> &tasks);

// The rows of `node` whose x_j lies in one of the ranges (low[g], high[g]]:
// their x_j, y (rows x p) and r, in the piece's order.
struct FetchedRows {
    std::vector<double> x, y, r;
};

FetchedRows fetch_rows(const Piece &piece, const std::int32_t *node_of, std::int32_t node, std::int32_t j,
                       const double *centres, const double *low, const double *high, std::int64_t ranges);

}  // namespace vorn::python

#endif
