#include "split/shifted_passes.hpp"

#include <cmath>
#include <cstdlib>

namespace vorn {

namespace {

constexpr double upper_guard = 0x1p400;
constexpr double lower_guard = 0x1p-400;

}  // namespace

bool allocate_shifted_node(ShiftedNode &node, std::int32_t n, std::int32_t p) {
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    node.n = n;
    node.p = p;
    node.y = static_cast<double *>(std::malloc(rows * columns * sizeof(double)));
    node.r = static_cast<double *>(std::malloc(rows * sizeof(double)));
    if (node.y == nullptr || node.r == nullptr) {
        release_shifted_node(node);
        return false;
    }
    return true;
}

bool fill_shifted_node(const double *data, ShiftedNode &node) {
    const std::int32_t n = node.n;
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(node.p);
    // Beyond the guards the literal arithmetic may overflow, or M2 may be
    // subnormal.
    double largest = 0.0;
    for (std::size_t i = 0; i < rows * columns; ++i) {
        const double magnitude = std::fabs(data[i]);
        if (magnitude > largest) largest = magnitude;
    }
    if (largest > upper_guard || largest < lower_guard) return false;

    double m2 = 0.0;
    for (std::size_t v = 0; v < columns; ++v) {
        const double *column = data + v * rows;
        // Any centre near the data serves; the mean keeps Y at the spread.
        double sum = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < rows; ++i) {
            sum += column[i];
            peak = std::fmax(peak, std::fabs(column[i]));
        }
        const double centre = sum / static_cast<double>(n);
        for (std::size_t i = 0; i < rows; ++i) node.y[i * columns + v] = column[i] - centre;
        m2 += peak * peak;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const double *row = node.y + i * columns;
        double r = 0.0;
        for (std::size_t v = 0; v < columns; ++v) r += row[v] * row[v];
        node.r[i] = r;
    }
    // Rounded up: the sum of p squares is within gamma_{2p} <= 2^-25 of its value.
    node.constants.p = static_cast<double>(node.p);
    node.constants.m2 = m2 * (1.0 + 0x1p-20);
    node.constants.root_m2 = std::sqrt(node.constants.m2);
    return true;
}

void release_shifted_node(ShiftedNode &node) {
    std::free(node.y);
    std::free(node.r);
    node.y = nullptr;
    node.r = nullptr;
}

bool allocate_pass_scratch(PassScratch &scratch, std::int32_t n, std::int32_t p) {
    const auto cuts = static_cast<std::size_t>(n) + 1;
    scratch.sums = static_cast<double *>(std::malloc(static_cast<std::size_t>(p) * sizeof(double)));
    scratch.right_ssa = static_cast<double *>(std::malloc(cuts * sizeof(double)));
    scratch.right_z = static_cast<double *>(std::malloc(cuts * sizeof(double)));
    if (scratch.sums == nullptr || scratch.right_ssa == nullptr || scratch.right_z == nullptr) {
        release_pass_scratch(scratch);
        return false;
    }
    return true;
}

void release_pass_scratch(PassScratch &scratch) {
    std::free(scratch.sums);
    std::free(scratch.right_ssa);
    std::free(scratch.right_z);
    scratch.sums = nullptr;
    scratch.right_ssa = nullptr;
    scratch.right_z = nullptr;
}

}  // namespace vorn
