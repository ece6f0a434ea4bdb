#include "split/shifted_node.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/compensated_sum.hpp"
#include "split/lane_vectors.hpp"

namespace vorn {

namespace {

// Observations per item of the row-filling work, and per block of it whose
// rows stay in cache while every column is read into them.
constexpr std::size_t rows_per_item = 8192;
constexpr std::size_t rows_per_block = 512;

// One variable's sum, largest magnitude and whether it holds more than one
// value (by ==, so +0 and -0 are one value, as they are to admissibility).
struct ColumnSummary {
    double sum = 0.0;
    double peak = 0.0;
    bool varies = false;
};

ColumnSummary summarise_column(const double *column, std::size_t rows) {
    ColumnSummary out;
    const double first = column[0];
    for (std::size_t i = 0; i < rows; ++i) {
        out.sum += column[i];
        const double magnitude = std::fabs(column[i]);
        if (magnitude > out.peak) out.peak = magnitude;
        out.varies |= column[i] != first;
    }
    return out;
}

// Rows first..last-1: y = x 2^s - centre in the variables' lanes, then
// r = sum over the variables of y^2 in increasing v, then zeros.
void fill_rows(const double *columns, const ShiftedNode &node, std::size_t first, std::size_t last) {
    const double scale = node.units.scale;
    const auto rows = static_cast<std::size_t>(node.n), variables = static_cast<std::size_t>(node.p);
    const auto width = static_cast<std::size_t>(node.width);
    for (std::size_t start = first; start < last; start += rows_per_block) {
        const std::size_t end = std::min(last, start + rows_per_block);
        for (std::size_t v = 0; v < variables; ++v) {
            const double *column = columns + v * rows;
            const double centre = node.centres[v];
            for (std::size_t i = start; i < end; ++i) node.rows[i * width + v] = column[i] * scale - centre;
        }
        for (std::size_t i = start; i < end; ++i) {
            double *row = node.rows + i * width;
            double r = 0.0;
            for (std::size_t v = 0; v < variables; ++v) r += row[v] * row[v];
            row[variables] = r;
            for (std::size_t t = variables + 1; t < width; ++t) row[t] = 0.0;
        }
    }
}

// Adds row to the four-lane compensated sums (hi, lo) of every lane.
void add_row(double *hi, double *lo, const double *row, std::size_t width) {
    for (std::size_t t = 0; t < width; t += 4) {
        lanes4 h, l, x;
        load_lanes(h, hi + t);
        load_lanes(l, lo + t);
        load_lanes(x, row + t);
        add_compensated(h, l, x);
        store_lanes(hi + t, h);
        store_lanes(lo + t, l);
    }
}

// Every lane's total over the rows, read as fl(hi + lo) into the first
// `width` totals (the second `width` hold the errors meanwhile): each run of
// rows_per_item rows summed on its own as a compensated sum (its pair hi_c,
// lo_c), then the pairs hi_1, lo_1, hi_2, lo_2, ... summed the same way in
// order, whatever the number of workers. Over a run of m terms t the pair
// holds the run's exact sum S_c as hi_c + E_c, E_c the exact sum of its
// errors, with |lo_c - E_c| <= gamma_{m-2} gamma_{m-1} sum_c |t| and
// |hi_c| + |lo_c| <= (1 + 3 gamma_m) sum_c |t| (compensated_sum.hpp); the
// sum of the 2C pairs then errs by u |S| + gamma_{2C-1}^2 of their
// magnitudes, so, with m <= min(n, 8192) and 2C - 1 < 2n / 8192 + 1,
//   |total - S| <= u |S| + (((m - 1) u')^2 (1 + u)
//                  + ((2C - 1) u')^2 (1 + 3 gamma_m)) sum |t|
//               <= u |S| + (n u')^2 sum |t|,
// the bound of one compensated sum over all n rows (cut_bound.hpp).
// False when the call is stopped.
bool sum_rows(const ShiftedNode &node, double *pairs, Workers workers) {
    const auto width = static_cast<std::size_t>(node.width), rows = static_cast<std::size_t>(node.n);
    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            double *hi = pairs + item * 2 * width, *lo = hi + width;
            std::fill(hi, hi + 2 * width, 0.0);
            const std::size_t last = std::min(rows, (item + 1) * rows_per_item);
            for (std::size_t i = item * rows_per_item; i < last; ++i)
                add_row(hi, lo, node.row(static_cast<std::uint32_t>(i)), width);
        }))
        return false;
    double *hi = node.totals, *lo = node.totals + width;
    std::fill(hi, hi + 2 * width, 0.0);
    for (std::size_t item = 0; item < items; ++item) {
        add_row(hi, lo, pairs + item * 2 * width, width);
        add_row(hi, lo, pairs + item * 2 * width + width, width);
    }
    for (std::size_t t = 0; t < width; ++t) hi[t] = hi[t] + lo[t];
    return true;
}

}  // namespace

ShiftedNode shifted_node_view(std::int32_t n, std::int32_t p, double *rows, double *totals, double *centres) {
    ShiftedNode node;
    node.n = n;
    node.p = p;
    node.width = row_width(p);
    node.rows = rows;
    node.totals = totals;
    node.centres = centres;
    return node;
}

ShiftOutcome fill_shifted_node(const double *columns, ShiftedNode &node, Workers workers) {
    const auto rows = static_cast<std::size_t>(node.n), variables = static_cast<std::size_t>(node.p);
    ScratchBlock<ColumnSummary> summaries;
    if (!summaries.allocate(variables)) return ShiftOutcome::out_of_memory;
    // A stopped call reads nothing it did not finish; its caller reports the stop.
    if (!share_work(variables, workers, [&](std::size_t v, std::int32_t) {
            summaries[v] = summarise_column(columns + v * rows, rows);
        }))
        return ShiftOutcome::out_of_memory;
    bool varies = false;
    double largest = 0.0;
    for (std::size_t v = 0; v < variables; ++v) {
        varies |= summaries[v].varies;
        largest = std::max(largest, summaries[v].peak);
    }
    if (!varies) return ShiftOutcome::constant;
    node.units = filter_units_for(largest);
    // In filter units, rounded up: the sum of p squares is within
    // gamma_{2p} <= 2^-25 of its value, and a square that underflows is
    // below 2^-1022 of the largest, itself at least 2^-800. The sums scale
    // exactly: x 2^s commutes with every rounded addition.
    double m2 = 0.0;
    for (std::size_t v = 0; v < variables; ++v) {
        const double peak = summaries[v].peak * node.units.scale;
        m2 += peak * peak;
        node.centres[v] = summaries[v].sum * node.units.scale / static_cast<double>(rows);
    }
    m2 *= 1.0 + 0x1p-20;
    if (!within_overflow_guard(node.n, m2)) return ShiftOutcome::beyond_guard;

    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    ScratchBlock<double> pairs;
    if (!pairs.allocate(items * 2 * static_cast<std::size_t>(node.width))) return ShiftOutcome::out_of_memory;
    // A stopped call reads nothing it did not finish; its caller reports the stop.
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            fill_rows(columns, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
        }) ||
        !sum_rows(node, pairs.get(), workers))
        return ShiftOutcome::out_of_memory;
    node.constants.p = static_cast<double>(node.p);
    node.constants.m2 = m2;
    node.constants.root_m2 = std::sqrt(m2);
    node.constants.slack = 0x1p-1000 + literal_underflow_slack(node.p, node.units);
    complete_node_constants(node.n, node.totals, node.constants);
    return ShiftOutcome::filled;
}

}  // namespace vorn
