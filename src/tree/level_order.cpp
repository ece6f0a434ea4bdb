#include "tree/level_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::tree {

namespace {

std::int32_t code_at(const CodedNode &node, std::uint32_t row, std::int32_t v) {
    return node.codes[static_cast<std::size_t>(row) * static_cast<std::size_t>(node.p) + static_cast<std::size_t>(v)];
}

double m_ln_m(std::int64_t m) { return m > 0 ? static_cast<double>(m) * std::log(static_cast<double>(m)) : 0.0; }

void group_rows(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    s.starts[0] = 0;
    for (std::int32_t l = 0; l < present; ++l) {
        s.starts[l + 1] = s.starts[l] + sizes[s.levels[l]];
        s.tally[l] = s.starts[l];
    }
    for (std::int32_t i = 0; i < node.n; ++i)
        s.rows[s.tally[s.level_of[code_at(node, static_cast<std::uint32_t>(i), j)]]++] = static_cast<std::uint32_t>(i);
    std::memset(s.tally.get(), 0, static_cast<std::size_t>(node.k) * sizeof(std::int32_t));
}

// n times the mutual information of j's levels and v, from the counts; the
// tally is zero on entry and on return.
double association(const CodedNode &node, std::int32_t v, std::int32_t present, SubsetScratch &s) {
    double within = 0.0;
    for (std::int32_t l = 0; l < present; ++l) {
        const std::int32_t begin = s.starts[l], end = s.starts[l + 1];
        for (std::int32_t r = begin; r < end; ++r) ++s.tally[code_at(node, s.rows[r], v)];
        for (std::int32_t r = begin; r < end; ++r) {
            std::int32_t &m = s.tally[code_at(node, s.rows[r], v)];
            within += m_ln_m(m);
            m = 0;
        }
        within -= m_ln_m(end - begin);
    }
    double whole = -m_ln_m(node.n);
    for (std::int32_t c = 0; c < node.k; ++c) whole += m_ln_m(node.totals[static_cast<std::size_t>(v) * node.k + c]);
    return within - whole;
}

std::int32_t guiding_variable(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    std::int32_t chosen = j;
    double most = -std::numeric_limits<double>::infinity();
    for (std::int32_t v = 0; v < node.p; ++v) {
        if (v == j) continue;
        const double a = association(node, v, present, s);
        if (a > most) {
            most = a;
            chosen = v;
        }
    }
    return chosen;
}

std::int32_t most_frequent(const CodedNode &node, std::int32_t v) {
    const std::int32_t *counts = node.totals + static_cast<std::size_t>(v) * node.k;
    return static_cast<std::int32_t>(std::max_element(counts, counts + node.k) - counts);
}

}  // namespace

void order_levels(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    group_rows(node, j, present, s);
    const std::int32_t v = guiding_variable(node, j, present, s), c = most_frequent(node, v);
    for (std::int32_t l = 0; l < present; ++l) {
        std::int32_t carried = 0;
        for (std::int32_t r = s.starts[l]; r < s.starts[l + 1]; ++r) carried += code_at(node, s.rows[r], v) == c;
        s.tally[l] = carried;
        s.order[l] = l;
    }
    // Share a / N above share b / M exactly when a M > b N.
    std::sort(s.order.get(), s.order.get() + present, [&](std::int32_t x, std::int32_t y) {
        const std::int64_t ax = s.tally[x], ay = s.tally[y];
        const std::int64_t nx = s.starts[x + 1] - s.starts[x], ny = s.starts[y + 1] - s.starts[y];
        return ax * ny > ay * nx || (ax * ny == ay * nx && x < y);
    });
    std::memset(s.tally.get(), 0, static_cast<std::size_t>(node.k) * sizeof(std::int32_t));
}

}  // namespace vorn::tree
