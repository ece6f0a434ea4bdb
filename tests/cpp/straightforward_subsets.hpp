// The straightforward search with subset splits of unordered factors, as the
// tests state it: for every variable in order, every candidate in its own
// order (a cut variable's cuts by left size, a subset variable's partitions
// by canonical rank), both children's rows gathered in the data's order and
// scored by crit with the node's n as divisor, left then right; the first
// strict minimum below the node criterion wins. Shared by the subset search's
// test and the straightforward tree grower.
#ifndef VORN_TESTS_STRAIGHTFORWARD_SUBSETS_HPP
#define VORN_TESTS_STRAIGHTFORWARD_SUBSETS_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "split/cut_rule.hpp"
#include "split_families.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"

namespace vorn::testing {

inline double column_value(const HostNode &node, std::int32_t i, std::int32_t v) {
    return node.data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * node.n];
}

// crit of the rows that `take` selects, in the data's order, divisor n.
template <typename Take>
double child_crit(const HostNode &node, std::int32_t k, Take take, std::int32_t &size) {
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(node.p));
    for (std::int32_t i = 0; i < node.n; ++i)
        if (take(i))
            for (std::int32_t v = 0; v < node.p; ++v) columns[v].push_back(column_value(node, i, v));
    std::vector<double *> table;
    for (auto &column : columns) table.push_back(column.data());
    size = static_cast<std::int32_t>(columns[0].size());
    return crit(table.data(), 1, size, node.p, k, node.n);
}

inline double node_crit(const HostNode &node, std::int32_t k) {
    std::int32_t size = 0;
    return child_crit(node, k, [](std::int32_t) { return true; }, size);
}

// The truncated codes of variable j present in the node, ascending.
inline std::vector<std::int32_t> present_levels(const HostNode &node, std::int32_t j, std::int32_t k) {
    std::vector<bool> seen(static_cast<std::size_t>(k) + 1, false);
    for (std::int32_t i = 0; i < node.n; ++i) seen[static_cast<std::size_t>(column_value(node, i, j))] = true;
    std::vector<std::int32_t> levels;
    for (std::int32_t c = 1; c <= k; ++c)
        if (seen[c]) levels.push_back(c);
    return levels;
}

// Whether code goes left under canonical rank `rank` of the present levels:
// the lowest level always, level l >= 1 when bit l - 1 of the rank is set.
inline bool left_under_rank(const std::vector<std::int32_t> &levels, std::uint32_t rank, std::int32_t code) {
    if (code == levels[0]) return true;
    for (std::size_t l = 1; l < levels.size(); ++l)
        if (code == levels[l]) return ((rank >> (l - 1)) & 1u) != 0;
    return false;
}

struct FactorAnswer {
    std::int32_t variable = -1;  // 0-based; -1 when no candidate is strictly below g
    double criterion = 0.0;      // g when none is
    std::int32_t left_size = 0;
    bool subset = false;
    double threshold = 0.0;                 // a cut's
    std::uint32_t rank = 0;                 // a subset's canonical rank
    std::vector<std::int32_t> left_levels;  // a subset's codes on the left, ascending
};

// `subset[j]` says whether variable j is split by subsets (all of them: at
// most 16 levels present) or cut along its codes.
inline FactorAnswer straightforward_factor_split(const HostNode &node, std::int32_t k, std::int32_t smallest_child,
                                                 const std::vector<bool> &subset) {
    FactorAnswer best;
    best.criterion = node_crit(node, k);
    const std::int32_t n = node.n;
    // Scores the children that on_left describes; true when they displace the best.
    const auto offer = [&](std::int32_t j, const auto &on_left) {
        std::int32_t left = 0, right = 0;
        const double l = child_crit(node, k, on_left, left);
        const double r = child_crit(node, k, [&](std::int32_t i) { return !on_left(i); }, right);
        const double c = l + r;
        if (left < smallest_child || right < smallest_child || !improves(best.criterion, c)) return false;
        best = FactorAnswer{};
        best.variable = j;
        best.criterion = c;
        best.left_size = left;
        return true;
    };
    for (std::int32_t j = 0; j < node.p; ++j) {
        if (!subset[j]) {
            std::vector<double> sorted;
            for (std::int32_t i = 0; i < n; ++i) sorted.push_back(column_value(node, i, j));
            std::sort(sorted.begin(), sorted.end());
            for (std::int32_t cut = 1; cut < n; ++cut) {
                if (!admissible_cut(cut, n, smallest_child, sorted[cut - 1], sorted[cut])) continue;
                const double last = sorted[cut - 1];
                if (offer(j, [&](std::int32_t i) { return column_value(node, i, j) <= last; }))
                    best.threshold = cut_threshold(sorted[cut - 1], sorted[cut]);
            }
            continue;
        }
        const std::vector<std::int32_t> levels = present_levels(node, j, k);
        const auto present = static_cast<std::int32_t>(levels.size());
        if (present < 2) continue;
        for (std::uint32_t rank = 0; rank + 1 < (std::uint32_t{1} << (present - 1)); ++rank) {
            const auto on_left = [&](std::int32_t i) {
                return left_under_rank(levels, rank, static_cast<std::int32_t>(column_value(node, i, j)));
            };
            if (!offer(j, on_left)) continue;
            best.subset = true;
            best.threshold = std::numeric_limits<double>::quiet_NaN();
            best.rank = rank;
            for (const std::int32_t code : levels)
                if (left_under_rank(levels, rank, code)) best.left_levels.push_back(code);
        }
    }
    return best;
}

}  // namespace vorn::testing

#endif
