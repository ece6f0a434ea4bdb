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

// A split variable's levels seen through one of two sources: each level's
// counts (the table, when it fits) or its rows grouped by level.
struct LevelView {
    const CodedNode &node;
    std::int32_t j, present;
    SubsetScratch &s;
    bool counted;

    std::int32_t size(std::int32_t l) const {
        return node.totals[static_cast<std::size_t>(j) * node.k + s.levels[l]];
    }
    // Level l's counts of variable v in the tally (k cells, zero before).
    const std::int32_t *counts(std::int32_t l, std::int32_t v) const {
        if (counted) return s.level_counts.get() + static_cast<std::size_t>(l) * node.cells() + static_cast<std::size_t>(v) * node.k;
        for (std::int32_t r = s.starts[l]; r < s.starts[l + 1]; ++r) ++s.tally[code_at(node, s.rows[r], v)];
        return s.tally.get();
    }
    void release() const {
        if (!counted) std::memset(s.tally.get(), 0, static_cast<std::size_t>(node.k) * sizeof(std::int32_t));
    }
};

// n times the mutual information of j's levels and v, from the counts, in
// level then category order whichever the source.
double association(const LevelView &view, std::int32_t v) {
    const CodedNode &node = view.node;
    double within = 0.0;
    for (std::int32_t l = 0; l < view.present; ++l) {
        const std::int32_t *counts = view.counts(l, v);
        for (std::int32_t c = 0; c < node.k; ++c) within += m_ln_m(counts[c]);
        view.release();
        within -= m_ln_m(view.size(l));
    }
    double whole = -m_ln_m(node.n);
    for (std::int32_t c = 0; c < node.k; ++c) whole += m_ln_m(node.totals[static_cast<std::size_t>(v) * node.k + c]);
    return within - whole;
}

std::int32_t guiding_variable(const LevelView &view) {
    std::int32_t chosen = view.j;
    double most = -std::numeric_limits<double>::infinity();
    for (std::int32_t v = 0; v < view.node.p; ++v) {
        if (v == view.j) continue;
        const double a = association(view, v);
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

void order_levels(const CodedNode &node, std::int32_t j, std::int32_t present, bool counted, SubsetScratch &s) {
    if (!counted) group_rows(node, j, present, s);
    const LevelView view{node, j, present, s, counted};
    const std::int32_t v = guiding_variable(view), c = most_frequent(node, v);
    for (std::int32_t l = 0; l < present; ++l) {
        s.order[l] = l;
        s.carried[l] = view.counts(l, v)[c];
        view.release();
    }
    // Share a / N above share b / M exactly when a M > b N.
    std::sort(s.order.get(), s.order.get() + present, [&](std::int32_t x, std::int32_t y) {
        const std::int64_t ax = s.carried[x], ay = s.carried[y], nx = view.size(x), ny = view.size(y);
        return ax * ny > ay * nx || (ax * ny == ay * nx && x < y);
    });
}

}  // namespace vorn::tree
