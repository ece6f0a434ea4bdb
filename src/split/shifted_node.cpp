#include "split/shifted_node.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

namespace {

// Observations per item of the line-filling work.
constexpr std::size_t rows_per_item = 8192;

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

// Observations first..last-1: y = x 2^s - centre in the lanes of each
// panel's variables, zero past p, and r = sum over the variables of y^2.
void fill_lines(const double *columns, const ShiftedNode &node, std::size_t first,
                std::size_t last) {
    const double scale = node.units.scale;
    const auto rows = static_cast<std::size_t>(node.n), variables = static_cast<std::size_t>(node.p);
    const auto width = static_cast<std::size_t>(node.width);
    for (std::size_t b = 0; b < static_cast<std::size_t>(node.panels); ++b) {
        const std::size_t lead = b * width;
        const std::size_t lanes = std::min<std::size_t>(width, variables - lead);
        double *panel = node.y + b * rows * width;
        for (std::size_t i = first; i < last; ++i) {
            double *line = panel + i * width;
            for (std::size_t t = 0; t < width; ++t)
                line[t] = t < lanes ? columns[i + (lead + t) * rows] * scale - node.centres[lead + t] : 0.0;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        double r = 0.0;
        for (std::size_t v = 0; v < variables; ++v) {
            const double y = node.y[((v / width) * rows + i) * width + v % width];
            r += y * y;
        }
        node.r[i] = r;
    }
}

}  // namespace

ShiftedNode shifted_node_view(std::int32_t n, std::int32_t p, double *y, double *r, double *centres) {
    ShiftedNode node;
    node.n = n;
    node.p = p;
    node.width = panel_width(p);
    node.panels = panel_count(p);
    node.y = y;
    node.r = r;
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
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            fill_lines(columns, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
        }))
        return ShiftOutcome::out_of_memory;
    node.constants.p = static_cast<double>(node.p);
    node.constants.m2 = m2;
    node.constants.root_m2 = std::sqrt(m2);
    node.constants.slack = 0x1p-1000 + literal_underflow_slack(node.p, node.units);
    return ShiftOutcome::filled;
}

}  // namespace vorn
