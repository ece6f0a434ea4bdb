#include "split/shifted_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorn {

namespace {

constexpr double upper_guard = 0x1p400;
constexpr double lower_guard = 0x1p-400;

// The shifted table is read a row at a time in a different order for every
// variable: on large tables, huge pages spare most of the address-translation
// misses. The block is an ordinary heap block for free().
double *allocate_row_table(std::size_t count) {
    const std::size_t bytes = count * sizeof(double);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = std::size_t{1} << 21;
    if (bytes >= 2 * huge_page) {
        void *block = nullptr;
        const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        if (posix_memalign(&block, huge_page, rounded) != 0) return nullptr;
        madvise(block, rounded, MADV_HUGEPAGE);
        return static_cast<double *>(block);
    }
#endif
    return static_cast<double *>(std::malloc(bytes));
}

}  // namespace

bool allocate_shifted_node(ShiftedNode &node, std::int32_t n, std::int32_t p) {
    const auto rows = static_cast<std::size_t>(n);
    node.n = n;
    node.p = p;
    node.width = panel_width(p);
    node.panels = (p + node.width - 1) / node.width;
    node.y = allocate_row_table(static_cast<std::size_t>(node.panels) * rows *
                                static_cast<std::size_t>(node.width));
    node.r = static_cast<double *>(std::malloc(rows * sizeof(double)));
    node.centres = static_cast<double *>(std::malloc(static_cast<std::size_t>(p) * sizeof(double)));
    if (node.y == nullptr || node.r == nullptr || node.centres == nullptr) {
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
            const double magnitude = std::fabs(column[i]);
            if (magnitude > peak) peak = magnitude;
        }
        node.centres[v] = sum / static_cast<double>(n);
        m2 += peak * peak;
    }
    // Panel by panel, line by line: y = x - centre in the lanes of the
    // panel's variables, zero past p, and r from the same line.
    const auto width = static_cast<std::size_t>(node.width);
    for (std::size_t b = 0; b < static_cast<std::size_t>(node.panels); ++b) {
        const std::size_t first = b * width;
        const std::size_t lanes = std::min<std::size_t>(width, columns - first);
        double *panel = node.y + b * rows * width;
        for (std::size_t i = 0; i < rows; ++i) {
            double *line = panel + i * width;
            for (std::size_t t = 0; t < width; ++t)
                line[t] = t < lanes ? data[i + (first + t) * rows] - node.centres[first + t] : 0.0;
        }
    }
    for (std::size_t i = 0; i < rows; ++i) {
        double r = 0.0;
        for (std::size_t v = 0; v < columns; ++v) {
            const double y = node.y[((v / width) * rows + i) * width + v % width];
            r += y * y;
        }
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
    std::free(node.centres);
    node.y = nullptr;
    node.r = nullptr;
    node.centres = nullptr;
}

bool allocate_pass_scratch(PassScratch &scratch, const ShiftedNode &node, std::int32_t group) {
    const auto rows = static_cast<std::size_t>(node.n), cuts = rows + 1;
    const auto width = static_cast<std::size_t>(group);
    scratch.n = node.n;
    scratch.group = group;
    // At least two lanes: the lines also hold the n + 1 left Z and, while a
    // group's variables are sorted, the sort's second buffer of 2 n doubles.
    scratch.lines = allocate_row_table(rows * static_cast<std::size_t>(node.width) + 2);
    scratch.left_z = scratch.lines;
    scratch.left_h = static_cast<double *>(std::malloc(width * cuts * sizeof(double)));
    scratch.right_h = static_cast<double *>(std::malloc(width * cuts * sizeof(double)));
    scratch.orders = static_cast<std::uint32_t *>(std::malloc(width * rows * sizeof(std::uint32_t)));
    scratch.sorted = static_cast<double *>(std::malloc(width * rows * sizeof(double)));
    if (scratch.lines == nullptr ||
        scratch.left_h == nullptr || scratch.right_h == nullptr || scratch.orders == nullptr ||
        scratch.sorted == nullptr) {
        release_pass_scratch(scratch);
        return false;
    }
    return true;
}

void release_pass_scratch(PassScratch &scratch) {
    std::free(scratch.lines);
    std::free(scratch.left_h);
    std::free(scratch.right_h);
    std::free(scratch.orders);
    std::free(scratch.sorted);
    scratch = PassScratch{};
}

}  // namespace vorn
