/*
 * Reduces one block of rows to per-node statistics, per-cell sums and selected rows, choosing rows
 * by their entry in node_of and writing nothing but its own results. Node summaries take two walks
 * over the rows, since spacing the samples needs each node's final count. Cell sums and fetched
 * rows both get their centred values and squared distance from shifted_row, so a row yields the
 * same numbers in either pass. Minima start at +infinity and maxima at -infinity, so results of a
 * block without matching rows merge without effect.
 */
#include "piece_passes.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::python {

std::vector<NodeSummary> summarise_nodes(const Piece &piece, const std::int32_t *node_of, const std::int32_t *slot_of,
                                         std::int64_t nodes, std::int64_t slots, std::int64_t samples, std::int32_t k,
                                         bool missing) {
    const std::int64_t p = piece.p;
    const std::int32_t w = missing ? k + 1 : k;  // cells per variable
    std::vector<NodeSummary> out(static_cast<std::size_t>(slots));
    // The range test comes before slot_of is read, so a row with a negative or too large node
    // number counts as unassigned.
    const auto slot = [&](std::int64_t i) -> std::int64_t {
        const std::int32_t node = node_of[i];
        return node >= 0 && node < nodes ? slot_of[node] : -1;
    };
    for (NodeSummary &s : out) {
        s.sum.assign(static_cast<std::size_t>(p), 0.0);
        s.largest.assign(static_cast<std::size_t>(p), 0.0);
        s.low.assign(static_cast<std::size_t>(p), HUGE_VAL);
        s.high.assign(static_cast<std::size_t>(p), -HUGE_VAL);
        if (k > 0) {
            const auto cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(w);
            s.pairs.assign(cells * cells, 0);
        }
    }
    // The counts must be complete before the second walk, because the sampling rule divides by
    // s.count.
    for (std::int64_t i = 0; i < piece.rows; ++i) {
        const std::int64_t at = slot(i);
        if (at >= 0) ++out[static_cast<std::size_t>(at)].count;
    }
    std::vector<std::int64_t> seen(static_cast<std::size_t>(slots), 0);
    for (NodeSummary &s : out) s.samples.reserve(static_cast<std::size_t>(std::min(s.count, samples) * p));
    std::vector<std::int32_t> codes(static_cast<std::size_t>(p));
    for (std::int64_t i = 0; i < piece.rows; ++i) {
        const std::int64_t at = slot(i);
        if (at < 0) continue;
        NodeSummary &s = out[static_cast<std::size_t>(at)];
        for (std::int64_t v = 0; v < p; ++v) {
            const double x = piece.at(i, v);
            const auto c = static_cast<std::size_t>(v);
            // A NaN makes the sum NaN but leaves largest, low and high as they were, since
            // std::max and std::min keep their first argument when the comparison is false.
            s.sum[c] += x;
            s.largest[c] = std::max(s.largest[c], std::fabs(x));
            s.low[c] = std::min(s.low[c], x);
            s.high[c] = std::max(s.high[c], x);
        }
        // Row t of the node's c rows is taken where t T / c steps up.
        const std::int64_t t = seen[static_cast<std::size_t>(at)]++;
        if (s.count <= samples || t == 0 || (t * samples) / s.count != ((t - 1) * samples) / s.count) {
            for (std::int64_t v = 0; v < p; ++v) s.samples.push_back(piece.at(i, v));
            ++s.taken;
        }
        if (k > 0) {
            const auto cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(w);
            for (std::int64_t v = 0; v < p; ++v) {
                const double x = piece.at(i, v);
                // The codes were checked to lie in 1..k (or be missing, the
                // last cell); anything else is left out.
                codes[static_cast<std::size_t>(v)] = x >= 1.0 && x < static_cast<double>(k) + 1.0
                                                         ? static_cast<std::int32_t>(x) - 1
                                                         : missing && std::isnan(x) ? k : -1;
            }
            // Both orders of a pair are counted, and j = v as well, so the table is symmetric.
            // With p = 2 and w = 3, code index 2 of variable 1 and index 1 of variable 0 meet at
            // (1 * 3 + 2) * 6 + 0 * 3 + 1 = 31.
            for (std::int64_t j = 0; j < p; ++j) {
                const std::int32_t a = codes[static_cast<std::size_t>(j)];
                if (a < 0) continue;
                std::int64_t *row = s.pairs.data() + (static_cast<std::size_t>(j) * w + static_cast<std::size_t>(a)) * cells;
                for (std::int64_t v = 0; v < p; ++v) {
                    const std::int32_t b = codes[static_cast<std::size_t>(v)];
                    if (b >= 0) ++row[static_cast<std::size_t>(v) * w + static_cast<std::size_t>(b)];
                }
            }
        }
    }
    // The samples were taken row after row; hand them on variable after variable.
    for (NodeSummary &s : out) {
        // With 2 rows taken of 3 variables, row 1's value of variable 0 moves from position 3 to
        // position 1.
        std::vector<double> by_variable(s.samples.size());
        for (std::int64_t t = 0; t < s.taken; ++t)
            for (std::int64_t v = 0; v < p; ++v)
                by_variable[static_cast<std::size_t>(v * s.taken + t)] = s.samples[static_cast<std::size_t>(t * p + v)];
        s.samples.swap(by_variable);
    }
    return out;
}

// y must have room for p values; both outputs are overwritten, so callers can reuse them from row
// to row.
void shifted_row(const Piece &piece, std::int64_t i, const double *centres, double *y, double &r) {
    r = 0.0;
    for (std::int64_t v = 0; v < piece.p; ++v) {
        const double d = piece.at(i, v) - centres[v];
        y[v] = d;
        r += d * d;
    }
}

std::vector<CellSums> cell_sums(const Piece &piece, const std::int32_t *node_of, const std::vector<CellTask> &tasks) {
    const std::int64_t p = piece.p;
    std::vector<CellSums> out(tasks.size());
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        const auto cells = static_cast<std::size_t>(tasks[t].cells);
        out[t].count.assign(cells, 0);
        out[t].z.assign(cells, 0.0);
        out[t].low.assign(cells, HUGE_VAL);
        out[t].high.assign(cells, -HUGE_VAL);
        out[t].sums.assign(cells * static_cast<std::size_t>(p), 0.0);
    }
    // The tasks of each node, so that a row's shifted values are made once.
    std::int32_t largest_node = -1;
    // Without tasks this stays -1, of_node is empty and the test below skips every row before
    // indexing it.
    for (const CellTask &task : tasks) largest_node = std::max(largest_node, task.node);
    std::vector<std::vector<std::size_t>> of_node(static_cast<std::size_t>(largest_node + 1));
    for (std::size_t t = 0; t < tasks.size(); ++t) of_node[static_cast<std::size_t>(tasks[t].node)].push_back(t);
    std::vector<double> y(static_cast<std::size_t>(p));
    for (std::int64_t i = 0; i < piece.rows; ++i) {
        const std::int32_t node = node_of[i];
        if (node < 0 || node > largest_node || of_node[static_cast<std::size_t>(node)].empty()) continue;
        const std::vector<std::size_t> &mine = of_node[static_cast<std::size_t>(node)];
        double r = 0.0;
        // The first task's centres serve all tasks of the node, so those tasks must carry equal
        // centres.
        shifted_row(piece, i, tasks[mine[0]].centres, y.data(), r);
        for (const std::size_t t : mine) {
            const CellTask &task = tasks[t];
            const double x = piece.at(i, task.variable);
            // Cell b: edges[b - 1] < x <= edges[b].
            const auto b = static_cast<std::size_t>(std::lower_bound(task.edges, task.edges + task.cells - 1, x) -
                                                    task.edges);
            // An inactive cell keeps its zero count and infinite bounds.
            if (!task.active[b]) continue;
            CellSums &c = out[t];
            ++c.count[b];
            c.z[b] += r;
            c.low[b] = std::min(c.low[b], x);
            c.high[b] = std::max(c.high[b], x);
            double *sums = c.sums.data() + b * static_cast<std::size_t>(p);
            for (std::int64_t v = 0; v < p; ++v) sums[v] += y[static_cast<std::size_t>(v)];
        }
    }
    return out;
}

FetchedRows fetch_rows(const Piece &piece, const std::int32_t *node_of, std::int32_t node, std::int32_t j,
                       const double *centres, const double *low, const double *high, std::int64_t ranges) {
    const std::int64_t p = piece.p;
    FetchedRows out;
    std::vector<double> y(static_cast<std::size_t>(p));
    for (std::int64_t i = 0; i < piece.rows; ++i) {
        if (node_of[i] != node) continue;
        const double x = piece.at(i, j);
        bool inside = false;
        // The search ends at the first range that holds x, so a row is fetched once even where
        // ranges overlap.
        for (std::int64_t g = 0; g < ranges && !inside; ++g) inside = low[g] < x && x <= high[g];
        if (!inside) continue;
        double r = 0.0;
        shifted_row(piece, i, centres, y.data(), r);
        out.x.push_back(x);
        out.y.insert(out.y.end(), y.begin(), y.end());
        out.r.push_back(r);
    }
    return out;
}

}  // namespace vorn::python
