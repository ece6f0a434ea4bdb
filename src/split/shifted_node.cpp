#include "split/shifted_node.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

namespace {

// Beyond the guards the literal arithmetic may overflow, or M2 may be
// subnormal.
constexpr double upper_guard = 0x1p400;
constexpr double lower_guard = 0x1p-400;
// Observations per item of the line-filling work.
constexpr std::size_t rows_per_item = 8192;

// The centre of one variable and its largest magnitude. Any centre near the
// data serves; the mean keeps Y at the spread.
void centre_and_peak(const double *column, std::size_t rows, double &centre, double &peak) {
    double sum = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
        sum += column[i];
        const double magnitude = std::fabs(column[i]);
        if (magnitude > largest) largest = magnitude;
    }
    centre = sum / static_cast<double>(rows);
    peak = largest;
}

// Observations first..last-1: y = x - centre in the lanes of each panel's
// variables, zero past p, and r = sum over the variables of y^2.
void fill_lines(const double *columns, const ShiftedNode &node, std::size_t first,
                std::size_t last) {
    const auto rows = static_cast<std::size_t>(node.n), variables = static_cast<std::size_t>(node.p);
    const auto width = static_cast<std::size_t>(node.width);
    for (std::size_t b = 0; b < static_cast<std::size_t>(node.panels); ++b) {
        const std::size_t lead = b * width;
        const std::size_t lanes = std::min<std::size_t>(width, variables - lead);
        double *panel = node.y + b * rows * width;
        for (std::size_t i = first; i < last; ++i) {
            double *line = panel + i * width;
            for (std::size_t t = 0; t < width; ++t)
                line[t] = t < lanes ? columns[i + (lead + t) * rows] - node.centres[lead + t] : 0.0;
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

bool fill_shifted_node(const double *columns, ShiftedNode &node, Workers workers) {
    const auto rows = static_cast<std::size_t>(node.n), variables = static_cast<std::size_t>(node.p);
    ScratchBlock<double> peaks;
    if (!peaks.allocate(variables)) return false;
    if (!share_work(variables, workers, [&](std::size_t v, std::int32_t) {
            centre_and_peak(columns + v * rows, rows, node.centres[v], peaks[v]);
        }))
        return false;
    double largest = 0.0, m2 = 0.0;
    for (std::size_t v = 0; v < variables; ++v) {
        largest = std::max(largest, peaks[v]);
        m2 += peaks[v] * peaks[v];
    }
    if (largest > upper_guard || largest < lower_guard) return false;

    const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
            fill_lines(columns, node, item * rows_per_item, std::min(rows, (item + 1) * rows_per_item));
        }))
        return false;
    // Rounded up: the sum of p squares is within gamma_{2p} <= 2^-25 of its value.
    node.constants.p = static_cast<double>(node.p);
    node.constants.m2 = m2 * (1.0 + 0x1p-20);
    node.constants.root_m2 = std::sqrt(node.constants.m2);
    return true;
}

}  // namespace vorn
