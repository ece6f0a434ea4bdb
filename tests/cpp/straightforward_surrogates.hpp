// The straightforward surrogate search, the reference the fast one
// (split/surrogate_search.hpp) is held to: every candidate of every other
// variable, each row of A_v sent through the candidate's own rule and
// compared with the primary's side, never counted from running sums
// (split/missing_values.hpp gives the semantics); and the straightforward
// search of a node with missing values, its split and surrogates.
#ifndef VORN_TESTS_STRAIGHTFORWARD_SURROGATES_HPP
#define VORN_TESTS_STRAIGHTFORWARD_SURROGATES_HPP

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "split/missing_split.hpp"
#include "split/missing_values.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/surrogate_rules.hpp"
#include "split/variable_orders.hpp"

namespace vorn::testing {

namespace straightforward {

// The rows of A_v (observed on the primary's variable and on v) that the
// surrogate sends the primary's way, and how many it sends each way.
struct Agreement {
    std::int32_t agreeing = 0, left = 0, right = 0;
};

inline Agreement agreement(const NodeData &node, std::int32_t v, const std::vector<RowSide> &primary,
                           const Surrogate &candidate, const LevelSide *sides, std::int32_t categories) {
    Agreement a;
    const double *column = node.column(v);
    for (std::int32_t i = 0; i < node.n; ++i) {
        if (primary[i] == RowSide::none || is_missing(column[i])) continue;
        const RowSide side = surrogate_side(candidate, sides, categories, column[i]);
        a.agreeing += side == primary[i];
        a.left += side == RowSide::left;
        a.right += side == RowSide::right;
    }
    return a;
}

// Variable v's best cut: every position between different neighbours of
// A_v's ascending values, low side left then right.
inline bool best_cut(const NodeData &node, std::int32_t v, const std::vector<RowSide> &primary, Surrogate &out) {
    const double *column = node.column(v);
    std::vector<double> values;
    for (std::int32_t i = 0; i < node.n; ++i)
        if (primary[i] != RowSide::none && !is_missing(column[i])) values.push_back(column[i]);
    std::sort(values.begin(), values.end());
    const auto count = static_cast<std::int32_t>(values.size());
    BestSurrogateCut best;
    for (std::int32_t low = 1; low < count; ++low) {
        const double below = values[low - 1], above = values[low];
        if (!surrogate_cut_admissible(low, count, below, above)) continue;
        for (const bool low_left : {true, false}) {
            Surrogate candidate;
            candidate.threshold = cut_threshold(below, above);
            candidate.rule = cut_rule_of(below, above, candidate.threshold);
            candidate.low_left = low_left;
            best.offer(agreement(node, v, primary, candidate, nullptr, 0).agreeing, below, above, low_left);
        }
    }
    out = best.best;
    return best.found;
}

// Variable v's level sides: each level present in A_v the way most of its
// rows go; both sides must hold two rows of A_v.
inline bool level_rule(const NodeData &node, const MixedVariables &vars, std::int32_t v,
                       const std::vector<RowSide> &primary, RowSide blind, LevelSide *sides, Surrogate &out) {
    const std::int32_t k = vars.categories[v];
    const double *column = node.column(v);
    const CodeRange range(k);
    for (std::int32_t c = 0; c < k; ++c) {
        std::int64_t left = 0, right = 0;
        for (std::int32_t i = 0; i < node.n; ++i) {
            if (primary[i] == RowSide::none || !range.contains(column[i]) || code_cell(column[i]) != c) continue;
            left += primary[i] == RowSide::left;
            right += primary[i] == RowSide::right;
        }
        if (left + right > 0) sides[c] = level_side(left, right, blind);
    }
    out.subset = true;
    out.threshold = out.rule.cutpoint = std::numeric_limits<double>::quiet_NaN();
    const Agreement a = agreement(node, v, primary, out, sides, k);
    out.agreeing = a.agreeing;
    return a.left >= surrogate_smallest_side && a.right >= surrogate_smallest_side;
}

}  // namespace straightforward

// The surrogates of `primary` over the node, at most list.capacity of them,
// into `list` (its categories at least the largest categories of any
// variable); also the primary's observed rows by side.
inline void reference_surrogates(const NodeData &node, const MixedVariables &vars, const PrimarySplit &primary,
                                 SurrogateList &list) {
    const auto columns = static_cast<std::size_t>(std::max(vars.p, 1));
    std::vector<RowSide> sides_of_rows(static_cast<std::size_t>(node.n));
    std::vector<Surrogate> candidates(columns);
    std::unique_ptr<bool[]> kept(new bool[columns]());
    std::vector<LevelSide> sides(columns * static_cast<std::size_t>(list.categories), LevelSide::absent);
    std::vector<std::int32_t> order(columns);
    list.count = 0;
    list.left = list.right = 0;
    const double *split_column = node.column(primary.variable);
    for (std::int32_t i = 0; i < node.n; ++i) {
        sides_of_rows[i] = primary.side(split_column[i]);
        list.left += sides_of_rows[i] == RowSide::left;
        list.right += sides_of_rows[i] == RowSide::right;
    }
    for (std::int32_t v = 0; v < vars.p; ++v) {
        if (v == primary.variable) continue;
        std::int32_t left = 0, observed = 0;
        for (std::int32_t i = 0; i < node.n; ++i) {
            if (sides_of_rows[i] == RowSide::none || is_missing(node.column(v)[i])) continue;
            ++observed;
            left += sides_of_rows[i] == RowSide::left;
        }
        Surrogate &candidate = candidates[v];
        LevelSide *own = sides.data() + static_cast<std::size_t>(v) * list.categories;
        const bool found = vars.kinds[v] == VariableKind::unordered
                               ? straightforward::level_rule(node, vars, v, sides_of_rows, blind_side(left, observed - left),
                                                             own, candidate)
                               : straightforward::best_cut(node, v, sides_of_rows, candidate);
        candidate.variable = v;
        candidate.observed = observed;
        candidate.primary_left = left;
        kept[v] = found && beats_blind_rule(candidate.agreeing, left, observed - left);
    }
    rank_surrogates(candidates.data(), kept.get(), vars.p, sides.data(), list.categories, order.data(), list);
}

// The straightforward search of a node with missing values: the
// straightforward split over the rows observed on each variable and, when
// one is taken, its straightforward surrogates.
inline MixedAnswer missing_reference_split(const NodeData &data, const MixedVariables &vars,
                                           std::int32_t smallest_child, const PrefixOrdering *ordering,
                                           LevelSide *sides, SurrogateList &list) {
    list.count = 0;
    list.left = list.right = 0;
    const MixedAnswer answer = mixed_reference_split(data, vars, smallest_child, ordering, sides, NanValues::missing);
    if (answer.split.refused() || answer.split.left <= 0) return answer;
    double last_left = 0.0;
    if (!answer.subset) {
        // The L-th smallest observed value of the split variable.
        const double *column = data.column(answer.split.variable - 1);
        std::vector<double> observed;
        for (std::int32_t i = 0; i < data.n; ++i)
            if (!is_missing(column[i])) observed.push_back(column[i]);
        std::sort(observed.begin(), observed.end());
        last_left = observed[static_cast<std::size_t>(answer.split.left) - 1];
    }
    reference_surrogates(data, vars, primary_of(vars, answer, sides, last_left), list);
    return answer;
}

}  // namespace vorn::testing

#endif
