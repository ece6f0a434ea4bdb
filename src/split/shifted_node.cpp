#include "split/shifted_node.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
//
// The seed cut's left child (its rows, those whose lane 0 is at most 0)
// is summed the same way beside it, into `left` (width lanes) and its size
// into node.seed_left; the same account holds for any subset of the terms
// in the same runs, so its sums err by at most u |S_L| + (n u')^2 sum_L |t|.
// False when the call is stopped.
bool sum_rows(const ShiftedNode &node, double *pairs, double *left, std::int32_t &left_size, Workers workers) {
    const auto width = static_cast<std::size_t>(node.width), rows = static_cast<std::size_t>(node.n);
    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    // Per run: the totals' pair, the left child's pair, and its count.
    const std::size_t stride = 4 * width + 1;
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            double *hi = pairs + item * stride, *lo = hi + width;
            double *left_hi = lo + width, *left_lo = left_hi + width;
            std::fill(hi, hi + stride, 0.0);
            std::size_t count = 0;
            const std::size_t last = std::min(rows, (item + 1) * rows_per_item);
            for (std::size_t i = item * rows_per_item; i < last; ++i) {
                const double *row = node.row(static_cast<std::uint32_t>(i));
                add_row(hi, lo, row, width);
                if (row[0] <= 0.0) {
                    add_row(left_hi, left_lo, row, width);
                    ++count;
                }
            }
            hi[4 * width] = static_cast<double>(count);
        }))
        return false;
    const auto total_of = [&](std::size_t offset, double *to, double *errors) {
        std::fill(to, to + width, 0.0);
        std::fill(errors, errors + width, 0.0);
        for (std::size_t item = 0; item < items; ++item) {
            add_row(to, errors, pairs + item * stride + offset, width);
            add_row(to, errors, pairs + item * stride + offset + width, width);
        }
        for (std::size_t t = 0; t < width; ++t) to[t] = to[t] + errors[t];
    };
    total_of(0, node.totals, node.totals + width);
    total_of(2 * width, left, node.totals + width);
    double count = 0.0;  // whole numbers below 2^31: exact
    for (std::size_t item = 0; item < items; ++item) count += pairs[item * stride + 4 * width];
    left_size = static_cast<std::int32_t>(count);
    return true;
}

// The seed cut's bound and interval's top, as the pass forms a cut's
// (cut_passes.hpp): H = sum_v P1_v^2 in increasing v (any order of its
// terms is covered), SSa = Z - H / N, the right child's sums the node's
// totals less the left child's. Its left child's sums are not the running
// sums of the pass but run-wise ones whose error, u |S_L| + g_n sum_L |t|
// with g_n = (n u')^2, satisfies the very inequalities that the right
// child's bound assumes of the left sums it is formed from
// (|Z^L - R_L| <= u R_L + zeta, |P1^L_v - A^L_v| <= alpha |A^L_v| + beta_v,
// cut_bound.hpp): so right_child_bound bounds both children. Without an
// admissible seed (a side of fewer than one row) the top is +infinity; the
// filter checks the smallest child.
double seed_top(const ShiftedNode &node, const double *left) {
    const std::int32_t n = node.n, size = node.seed_left;
    if (size < 1 || size > n - 1) return std::numeric_limits<double>::infinity();
    const auto p = static_cast<std::size_t>(node.p);
    double left_h = 0.0, right_h = 0.0;
    for (std::size_t v = 0; v < p; ++v) {
        const double right = node.totals[v] - left[v];
        left_h += left[v] * left[v];
        right_h += right * right;
    }
    const double left_z = left[p], right_z = node.totals[p] - left[p];
    const double left_size = static_cast<double>(size), right_size = static_cast<double>(n - size);
    const double left_ssa = left_z - left_h / left_size, right_ssa = right_z - right_h / right_size;
    const double a = (left_ssa + right_ssa) / static_cast<double>(n);
    const double e = (child_total(right_child_bound(left_size, left_z, left_ssa, node.constants)) +
                      child_total(right_child_bound(right_size, right_z, right_ssa, node.constants))) /
                     static_cast<double>(n);
    return a + widened_bound(e, a, node.constants.slack);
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
    const auto width = static_cast<std::size_t>(node.width);
    ScratchBlock<double> pairs, left;
    if (!pairs.allocate(items * (4 * width + 1)) || !left.allocate(width)) return ShiftOutcome::out_of_memory;
    // A stopped call reads nothing it did not finish; its caller reports the stop.
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            fill_rows(columns, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
        }) ||
        !sum_rows(node, pairs.get(), left.get(), node.seed_left, workers))
        return ShiftOutcome::out_of_memory;
    node.constants.p = static_cast<double>(node.p);
    node.constants.m2 = m2;
    node.constants.root_m2 = std::sqrt(m2);
    node.constants.slack = 0x1p-1000 + literal_underflow_slack(node.p, node.units);
    complete_node_constants(node.n, node.totals, node.constants);
    node.seed_hi = seed_top(node, left.get());
    return ShiftOutcome::filled;
}

}  // namespace vorn
