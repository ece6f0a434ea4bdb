// The straightforward search with subset splits of unordered factors, as the
// tests state it: for every variable in order, every candidate in its own
// order (a cut variable's cuts by left size, a subset variable's partitions
// by canonical rank, or above 16 levels its ordered prefixes by length),
// both children's rows gathered in the data's order and scored by crit with
// the node's n as divisor, left then right; the first strict minimum below
// the node criterion wins. Shared by the subset search's test and the
// straightforward tree grower.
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

inline double m_ln_m(std::int64_t m) { return m > 0 ? static_cast<double>(m) * std::log(static_cast<double>(m)) : 0.0; }

// The ordering of the levels whose prefixes the ordered search tries, as
// the subset search documents it: the variable v != j with the largest
// sum over levels and categories of m ln m - N_level ln N_level, less v's
// own sum over the node (first v on ties; j itself when p = 1), its most
// frequent category c (lowest code on ties), and the levels by their share
// of c, highest first, compared as whole-number cross products, equal
// shares in code order. Every count from the rows, every cell visited.
inline std::vector<std::int32_t> straightforward_level_order(const HostNode &node, std::int32_t j, std::int32_t k,
                                                             const std::vector<std::int32_t> &levels) {
    const auto present = static_cast<std::int32_t>(levels.size());
    const auto counts_of = [&](std::int32_t v, std::int32_t code) {  // v's counts among rows of j's level `code`
        std::vector<std::int64_t> counts(static_cast<std::size_t>(k), 0);
        for (std::int32_t i = 0; i < node.n; ++i)
            if (code == 0 || static_cast<std::int32_t>(column_value(node, i, j)) == code)
                ++counts[static_cast<std::size_t>(column_value(node, i, v)) - 1];
        return counts;
    };
    std::int32_t guide = j;
    double most = -std::numeric_limits<double>::infinity();
    for (std::int32_t v = 0; v < node.p; ++v) {
        if (v == j) continue;
        double within = 0.0;
        for (const std::int32_t code : levels) {
            const std::vector<std::int64_t> counts = counts_of(v, code);
            std::int64_t size = 0;
            for (const std::int64_t m : counts) {
                within += m_ln_m(m);
                size += m;
            }
            within -= m_ln_m(size);
        }
        double whole = -m_ln_m(node.n);
        for (const std::int64_t m : counts_of(v, 0)) whole += m_ln_m(m);
        if (within - whole > most) {
            most = within - whole;
            guide = v;
        }
    }
    const std::vector<std::int64_t> totals = counts_of(guide, 0);
    const auto c = static_cast<std::size_t>(std::max_element(totals.begin(), totals.end()) - totals.begin());
    std::vector<std::int64_t> carried, sizes;
    for (const std::int32_t code : levels) {
        const std::vector<std::int64_t> counts = counts_of(guide, code);
        carried.push_back(counts[c]);
        std::int64_t size = 0;
        for (std::int32_t i = 0; i < node.n; ++i) size += static_cast<std::int32_t>(column_value(node, i, j)) == code;
        sizes.push_back(size);
    }
    std::vector<std::int32_t> order(static_cast<std::size_t>(present));
    for (std::int32_t l = 0; l < present; ++l) order[l] = l;
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
        return carried[x] * sizes[y] > carried[y] * sizes[x];
    });
    return order;
}

// How each variable is searched: cut along its codes, by subsets (every
// subset up to 16 levels present, the ordered prefixes above), by the
// ordered prefixes alone, or not at all (to see one variable's best).
enum class FactorSearch { cut, subset, ordered, none };

inline std::vector<FactorSearch> every_variable(std::int32_t p, FactorSearch how) {
    return std::vector<FactorSearch>(static_cast<std::size_t>(p), how);
}

inline FactorAnswer straightforward_factor_split(const HostNode &node, std::int32_t k, std::int32_t smallest_child,
                                                 const std::vector<FactorSearch> &search) {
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
        if (search[j] == FactorSearch::none) continue;
        if (search[j] == FactorSearch::cut) {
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
        const auto subset_won = [&](std::uint32_t rank, const std::vector<bool> &left_of_level) {
            best.subset = true;
            best.threshold = std::numeric_limits<double>::quiet_NaN();
            best.rank = rank;
            // The side holding the lowest present level is the left one.
            const bool flip = !left_of_level[0];
            if (flip) best.left_size = n - best.left_size;
            for (std::int32_t l = 0; l < present; ++l)
                if (left_of_level[l] != flip) best.left_levels.push_back(levels[l]);
        };
        const auto level_index = [&](std::int32_t i) {
            const auto code = static_cast<std::int32_t>(column_value(node, i, j));
            return static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), code) - levels.begin());
        };
        if (search[j] == FactorSearch::subset && present <= 16) {
            for (std::uint32_t rank = 0; rank + 1 < (std::uint32_t{1} << (present - 1)); ++rank) {
                const auto on_left = [&](std::int32_t i) {
                    return left_under_rank(levels, rank, static_cast<std::int32_t>(column_value(node, i, j)));
                };
                if (!offer(j, on_left)) continue;
                std::vector<bool> left_of_level(static_cast<std::size_t>(present));
                for (std::int32_t l = 0; l < present; ++l) left_of_level[l] = left_under_rank(levels, rank, levels[l]);
                subset_won(rank, left_of_level);
            }
            continue;
        }
        const std::vector<std::int32_t> order = straightforward_level_order(node, j, k, levels);
        std::vector<bool> left_of_level(static_cast<std::size_t>(present), false);
        for (std::int32_t r = 1; r < present; ++r) {
            left_of_level[static_cast<std::size_t>(order[r - 1])] = true;
            if (offer(j, [&](std::int32_t i) { return left_of_level[level_index(i)]; }))
                subset_won(static_cast<std::uint32_t>(r), left_of_level);
        }
    }
    return best;
}

}  // namespace vorn::testing

#endif
