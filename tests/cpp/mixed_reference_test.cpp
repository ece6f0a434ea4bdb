// The straightforward mixed search and grower on tables of one kind with
// unit weights are today's searches and trees of that kind, bit for bit: the
// continuous and categorical straightforward splits (cuts), the
// straightforward subset search of unordered factors, the straightforward
// tree grower; and small nodes whose answers are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/reference_search.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_subsets.hpp"
#include "straightforward_tree.hpp"

namespace {

using vorn::LevelSide;
using vorn::MixedAnswer;
using vorn::VariableKind;
using vorn::testing::bits;
using vorn::testing::HostNode;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

#ifdef VORN_SANITIZED
constexpr long one_kind_cases = 200;
#else
constexpr long one_kind_cases = 1500;
#endif

MixedTable one_kind(const HostNode &node, VariableKind kind, std::int32_t k) {
    MixedTable t;
    t.node = node;
    t.kinds.assign(static_cast<std::size_t>(node.p), kind);
    t.categories.assign(static_cast<std::size_t>(node.p), kind == VariableKind::continuous ? 0 : k);
    t.weights.assign(static_cast<std::size_t>(node.p), 1.0);
    return t;
}

MixedAnswer reference(const MixedTable &t, std::int32_t smallest_child, std::vector<LevelSide> &sides) {
    sides.assign(static_cast<std::size_t>(t.largest_categories()), LevelSide::absent);
    const vorn::testing::CategoricalLevelOrdering ordering(t);
    return vorn::mixed_reference_split(t.data(), t.vars(), smallest_child, &ordering, sides.data());
}

std::string describe(const vorn::SplitAnswer &a) {
    char text[160];
    std::snprintf(text, sizeof text, "variable %d left %d threshold %a criterion %a", a.variable, a.left, a.threshold,
                  a.criterion);
    return text;
}

// Cuts of either kind: the library's straightforward split with the same
// smallest child.
TEST(MixedReference, OneKindCutsAreTheStraightforwardSplit) {
    Rng rng(7101);
    long mismatches = 0;
    for (long c = 0; c < one_kind_cases; ++c) {
        const bool categorical = c % 2 == 1;
        const std::int32_t n = vorn::testing::node_size(rng, 60), k = 1 + rng.below(6);
        std::int32_t p = 1 + rng.below(5);
        const HostNode node =
            categorical ? vorn::testing::make_categorical(static_cast<vorn::testing::Categorical>(c / 2 % 5), rng, n, p, k)
                        : vorn::testing::make_continuous(static_cast<vorn::testing::Continuous>(c / 2 % 19), rng, n, p);
        p = node.p;
        const std::int32_t smallest = 2 + rng.below(3);
        const MixedTable t = one_kind(node, categorical ? VariableKind::ordered : VariableKind::continuous, k);
        std::vector<LevelSide> sides;
        const MixedAnswer mixed = reference(t, smallest, sides);
        const vorn::SplitAnswer today = vorn::reference_split(node.data.data(), n, p, categorical ? k : 0, smallest);
        const bool same = !mixed.subset && mixed.split.variable == today.variable && mixed.split.left == today.left &&
                          bits(mixed.split.threshold) == bits(today.threshold) &&
                          bits(mixed.split.criterion) == bits(today.criterion);
        if (!same && mismatches++ < 5)
            ADD_FAILURE() << "case " << c << " n=" << n << " p=" << p << "\n  mixed: " << describe(mixed.split)
                          << "\n  today: " << describe(today);
    }
    EXPECT_EQ(mismatches, 0);
}

// Unordered factors: the straightforward subset search (every partition of
// at most 16 levels present).
TEST(MixedReference, OneKindSubsetsAreTheStraightforwardSubsetSearch) {
    Rng rng(7102);
    long mismatches = 0;
    for (long c = 0; c < one_kind_cases / 3; ++c) {
        const std::int32_t n = vorn::testing::node_size(rng, 40), p = 1 + rng.below(4), k = 1 + rng.below(7);
        const HostNode node = vorn::testing::make_categorical(static_cast<vorn::testing::Categorical>(c % 4), rng, n, p, k);
        const std::int32_t smallest = 2 + rng.below(2);
        const MixedTable t = one_kind(node, VariableKind::unordered, k);
        std::vector<LevelSide> sides;
        const MixedAnswer mixed = reference(t, smallest, sides);
        const vorn::testing::FactorAnswer today = vorn::testing::straightforward_factor_split(
            node, k, smallest, vorn::testing::every_variable(p, vorn::testing::FactorSearch::subset));
        std::vector<std::int32_t> left_levels;
        if (mixed.subset)
            for (std::int32_t code = 1; code <= k; ++code)
                if (sides[code - 1] == LevelSide::left) left_levels.push_back(code);
        const bool none = today.variable < 0;
        const bool same = bits(mixed.split.criterion) == bits(today.criterion) &&
                          (none ? mixed.split.left == 0
                                : mixed.split.variable == today.variable + 1 && mixed.subset && mixed.rank == today.rank &&
                                      mixed.split.left == today.left_size && left_levels == today.left_levels);
        if (!same && mismatches++ < 5)
            ADD_FAILURE() << "case " << c << " n=" << n << " p=" << p << " k=" << k << "\n  mixed: " << describe(mixed.split)
                          << " rank " << mixed.rank << "\n  today: variable " << today.variable + 1 << " criterion "
                          << today.criterion << " rank " << today.rank;
    }
    EXPECT_EQ(mismatches, 0);
}

// The grower of mixed tables on one kind with unit weights grows today's
// straightforward tree: cuts of either kind, subsets of unordered factors.
TEST(MixedReference, OneKindTreesAreTheStraightforwardTree) {
    Rng rng(7103);
    for (int c = 0; c < 60; ++c) {
        const int how = c % 3;  // continuous, categorical cuts, categorical subsets
        const std::int32_t n = 20 + rng.below(80), p = 1 + rng.below(4), k = 2 + rng.below(4);
        const HostNode node = how == 0 ? vorn::testing::make_continuous(vorn::testing::Continuous::clusters, rng, n, p)
                                       : vorn::testing::make_categorical(vorn::testing::Categorical::identical, rng, n, p, k);
        vorn::tree::TreeControl control;
        control.kind = how == 0 ? 0 : k;
        control.min_size = 2 + rng.below(3);
        control.max_depth = 3;
        if (how == 2) control.factor_splits.assign(static_cast<std::size_t>(p), vorn::tree::FactorSplit::subset);
        const MixedTable t = one_kind(node, how == 0 ? VariableKind::continuous : how == 1 ? VariableKind::ordered
                                                                                          : VariableKind::unordered,
                                      k);
        const vorn::tree::GrownTree expected = vorn::testing::StraightforwardGrower(node, control).grow();
        const vorn::tree::GrownTree grown = vorn::testing::StraightforwardMixedGrower(t, control).grow();
        EXPECT_EQ(vorn::testing::tree_difference(grown, expected), "") << "case " << c;
    }
}

// Worked by hand. Continuous x = 10, 1, 11, 2 and a factor with codes
// 1, 1, 2, 2 (unit weights): the cut of x at 6 and the subset {1} | {2} part
// the same rows, so both score (1 * 0.5 + 1 * 0.5) / 4 + 0 = 0.25 with the
// categorical group's exact zeros; the cut, first in variable order, wins.
// With the factor first, the subset wins at the same criterion.
TEST(MixedReference, AFactorAndAContinuousVariableThatPartTheSameRows) {
    for (const bool factor_first : {false, true}) {
        MixedTable t;
        t.node = vorn::testing::empty_node(4, 2);
        const std::int32_t x = factor_first ? 1 : 0, f = 1 - x;
        const double values[] = {10, 1, 11, 2}, codes[] = {2, 1, 2, 1};
        for (std::int32_t i = 0; i < 4; ++i) {
            t.node.at(i, x) = values[i];
            t.node.at(i, f) = codes[i];
        }
        t.kinds = {VariableKind::continuous, VariableKind::continuous};
        t.kinds[f] = VariableKind::unordered;
        t.categories = {0, 0};
        t.categories[f] = 2;
        t.weights = {1.0, 1.0};
        std::vector<LevelSide> sides;
        const MixedAnswer answer = reference(t, 2, sides);
        EXPECT_SAME_BITS(answer.split.criterion, 0.25);
        EXPECT_EQ(answer.split.variable, (factor_first ? f : x) + 1);
        EXPECT_EQ(answer.subset, factor_first);
        EXPECT_EQ(answer.split.left, 2);
        if (factor_first) {
            EXPECT_TRUE(std::isnan(answer.split.threshold));
            EXPECT_EQ(sides[0], LevelSide::left);
            EXPECT_EQ(sides[1], LevelSide::right);
        } else {
            EXPECT_SAME_BITS(answer.split.threshold, 6.0);
        }
    }
}

// A zero-weight variable adds nothing and can still be split on: with the
// ordered factor's weight 0, only x = 0, 2, 10, 12 counts; the factor's cut
// and x's cut part the same rows in the same order (sums exact: 1 + 1 over
// 4 each side, 1.0 in all) and the lower-numbered variable, the factor, wins.
TEST(MixedReference, AZeroWeightVariableCanStillBeSplitOn) {
    MixedTable t;
    t.node = vorn::testing::empty_node(4, 2);
    const double codes[] = {1, 1, 2, 2}, values[] = {0, 2, 10, 12};
    for (std::int32_t i = 0; i < 4; ++i) {
        t.node.at(i, 0) = codes[i];
        t.node.at(i, 1) = values[i];
    }
    t.kinds = {VariableKind::ordered, VariableKind::continuous};
    t.categories = {2, 0};
    t.weights = {0.0, 1.0};
    std::vector<LevelSide> sides;
    const MixedAnswer answer = reference(t, 2, sides);
    EXPECT_EQ(answer.split.variable, 1);
    EXPECT_EQ(answer.split.left, 2);
    EXPECT_SAME_BITS(answer.split.threshold, 1.5);
    EXPECT_SAME_BITS(answer.split.criterion, 1.0);
}

}  // namespace
