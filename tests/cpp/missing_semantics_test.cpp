// What a node with missing values means, as a table of small facts: each
// variable's term over its observed values in the stated order, candidates
// scored over the rows observed on their variable, and the surrogates that
// place the other rows (missing_values.hpp, observed_criterion.hpp). The
// straightforward search and the fast one are both held to every fact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "foundation/one_based.hpp"
#include "split/missing_split.hpp"
#include "split_families.hpp"
#include "straightforward_missing.hpp"
#include "vorn.h"

namespace {

using vorn::LevelSide;
using vorn::RowSide;
using vorn::Surrogate;
using vorn::VariableKind;
using vorn::testing::MissingFound;
using vorn::testing::MixedTable;
using vorn::testing::same_bits;

constexpr double NA = std::numeric_limits<double>::quiet_NaN();

MixedTable table(std::int32_t n, const std::vector<std::vector<double>> &columns, std::vector<VariableKind> kinds,
                 std::vector<std::int32_t> categories = {}) {
    MixedTable t;
    const auto p = static_cast<std::int32_t>(columns.size());
    t.node = vorn::testing::empty_node(n, p);
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = columns[v][i];
    t.kinds = std::move(kinds);
    t.categories = categories.empty() ? std::vector<std::int32_t>(static_cast<std::size_t>(p), 0) : categories;
    t.weights.assign(static_cast<std::size_t>(p), 1.0);
    return t;
}

double variance(std::vector<double> values) {
    double mean, var;
    avevar(vorn::one_based(values.data()), 1, static_cast<std::uint32_t>(values.size()), &mean, &var);
    return var;
}

double observed_criterion(const MixedTable &t, std::int32_t divisor) {
    std::vector<const double *> columns;
    for (std::int32_t v = 0; v < t.node.p; ++v) columns.push_back(t.node.data.data() + static_cast<std::size_t>(v) * t.node.n);
    std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
    std::vector<double> observed(static_cast<std::size_t>(t.node.n) + 1);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(t.node.p));
    return vorn::observed_node_criterion(columns.data(), 1, t.node.n, t.vars(), divisor, cells.data(), terms.data(),
                                         counts.data(), observed.data());
}

// ------------------------------------------------------------ the criterion

TEST(ObservedCriterion, EachTermOverItsObservedValuesGroupedByCountInDecreasingOrder) {
    // y is observed on all four rows, x on three: fl(fl(3 var(y)) + fl(2 var(x))) / d.
    const MixedTable t = table(4, {{1, 2, NA, 4}, {1, 1, 2, 2}}, {VariableKind::continuous, VariableKind::continuous});
    const double expected = (3.0 * variance({1, 1, 2, 2})) + (2.0 * variance({1, 2, 4}));
    EXPECT_TRUE(same_bits(observed_criterion(t, 1), expected));
    EXPECT_TRUE(same_bits(observed_criterion(t, 4), expected / 4.0));
    EXPECT_NEAR(expected, 1.0 + 14.0 / 3.0, 1e-14);  // the sums of squares 1 and 14/3
    // Groups by count, weights inside, each kind apart, the kinds added last.
    const double terms[] = {0.7, 0.3, 1.9, 0.4, 0.55};
    const std::int32_t counts[] = {3, 5, 5, 4, 2};
    const VariableKind kinds[] = {VariableKind::continuous, VariableKind::continuous, VariableKind::ordered,
                                  VariableKind::continuous, VariableKind::unordered};
    const std::int32_t categories[] = {0, 0, 3, 0, 2};
    const double weights[] = {2.0, 0.5, 1.5, 3.0, 0.25};
    const vorn::MixedVariables vars{5, kinds, categories, weights};
    const double c = ((4.0 * (0.5 * 0.3)) + (3.0 * (3.0 * 0.4))) + (2.0 * (2.0 * 0.7));
    const double k = (5.0 * (1.5 * 1.9)) + (2.0 * (0.25 * 0.55));
    EXPECT_TRUE(same_bits(vorn::observed_criterion_from_terms(terms, counts, 5, vars, 5), (c + k) / 5.0));
}

TEST(ObservedCriterion, VariablesWithoutATermAddNothing) {
    struct Case {
        const char *what;
        std::vector<double> x, code;
        double expected;
    };
    const std::vector<double> y = {1, 2, 4, 8};
    const double y_only = 3.0 * variance(y);
    const Case cases[] = {
        {"a continuous value observed once adds 0, not 0 times NaN", {NA, 5, NA, NA}, {1, 1, 2, 2}, NA},
        {"a variable observed on no row adds nothing", {NA, NA, NA, NA}, {NA, NA, NA, NA}, y_only},
        {"a code observed once adds 1 times its entropy", {NA, NA, NA, NA}, {NA, 2, NA, NA}, y_only + 1.0 * -0.0},
    };
    for (const Case &c : cases) {
        const MixedTable t = table(4, {c.x, y, c.code}, {VariableKind::continuous, VariableKind::continuous, VariableKind::ordered},
                                   {0, 0, 2});
        double expected = c.expected;
        if (std::isnan(expected)) {
            // x adds nothing, the factor its whole term: y's group, then the factor's.
            std::vector<double> cells(2);
            const double h = vorn::mixed_term(c.code.data(), 1, 4, t.vars(), 2, cells.data());
            expected = y_only + 4.0 * h;
        }
        EXPECT_TRUE(same_bits(observed_criterion(t, 1), expected)) << c.what;
    }
    // Observed on every row, a variable keeps the library's arithmetic: one row gives NaN.
    EXPECT_TRUE(std::isnan(observed_criterion(table(1, {{3.0}}, {VariableKind::continuous}), 1)));
    EXPECT_TRUE(same_bits(observed_criterion(table(2, {{NA, NA}}, {VariableKind::continuous}), 1), 0.0));
}

TEST(ObservedCriterion, WithoutMissingValuesEveryBitIsTheMixedCriterion) {
    vorn::testing::Rng rng(9101);
    for (int c = 0; c < 600; ++c) {
        const auto family = static_cast<vorn::testing::Mixed>(c % static_cast<int>(vorn::testing::Mixed::count));
        if (family == vorn::testing::Mixed::not_finite) continue;
        const MixedTable t = vorn::testing::make_mixed(family, rng, 1 + rng.below(60), 1 + rng.below(6));
        std::vector<const double *> columns;
        for (std::int32_t v = 0; v < t.node.p; ++v) columns.push_back(t.node.data.data() + static_cast<std::size_t>(v) * t.node.n);
        std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
        const double mixed = vorn::mixed_node_criterion(columns.data(), 1, t.node.n, t.vars(), t.node.n, cells.data(), terms.data());
        EXPECT_TRUE(same_bits(observed_criterion(t, t.node.n), mixed)) << "case " << c;
    }
}

// ------------------------------------------------------------ the split

// Both searches, the straightforward one and the fast one.
std::vector<MissingFound> both(const MixedTable &t, std::int32_t smallest, std::int32_t max_surrogates) {
    std::vector<MissingFound> found;
    const vorn::testing::ObservedLevelOrdering ordering(t);
    for (int fast = 0; fast < 2; ++fast) {
        found.emplace_back(t.largest_categories(), max_surrogates);
        MissingFound &f = found.back();
        vorn::SurrogateList list = f.list();
        if (fast) {
            vorn::MixedSearchOptions options;
            options.smallest_child = smallest;
            options.missing = true;
            f.answer = vorn::missing_split(t.data(), t.vars(), options, &ordering, f.sides.data(), list);
        } else {
            f.answer = vorn::testing::missing_reference_split(t.data(), t.vars(), smallest, &ordering, f.sides.data(), list);
        }
        f.take(list);
    }
    return found;
}

TEST(MissingSplit, CandidatesAreScoredPerRowObservedOnTheirVariable) {
    // x parts two tight groups of all ten rows (0.42 per row); z is observed
    // on four rows only, whose split leaves children of two. With the node's
    // ten rows as divisor z's split would score about 0.40 and win; per
    // observed row it scores about 1.01.
    const MixedTable t = table(10,
                               {{0.0, 0.1, 0.2, 0.3, 0.4, 5.0, 5.1, 5.2, 5.3, 5.4},
                                {NA, 0.0, NA, 2.0, NA, NA, 5.0, NA, 7.0, NA}},
                               {VariableKind::continuous, VariableKind::continuous});
    for (const MissingFound &f : both(t, 2, 0)) {
        EXPECT_EQ(f.answer.split.variable, 1);
        EXPECT_EQ(f.answer.split.left, 5);
        EXPECT_TRUE(same_bits(f.answer.split.threshold, 2.7));
    }
    // Children must each hold three observed rows: z has none, x still splits.
    for (const MissingFound &f : both(t, 3, 0)) EXPECT_EQ(f.answer.split.variable, 1);
}

TEST(MissingSplit, WithoutACutTheDefaultThresholdComesFromTheObservedValues) {
    struct Case {
        std::vector<double> first;
        double threshold;
    };
    const Case cases[] = {
        {{NA, 3.0, 1.0, NA, 2.0, 5.0}, 2.5},  // observed 1, 2, 3, 5: (2 + 3) / 2
        {{NA, 3.0, NA, NA, 2.0, NA}, NA},     // fewer than three observed
    };
    for (const Case &c : cases) {
        // Every other variable constant: no cut beats the node criterion.
        const MixedTable t = table(6, {c.first, {1, 1, 1, 1, 1, 1}}, {VariableKind::continuous, VariableKind::continuous});
        for (const MissingFound &f : both(t, 4, 5)) {
            EXPECT_EQ(f.answer.split.left, 0);
            EXPECT_EQ(f.answer.split.variable, 1);
            EXPECT_TRUE(same_bits(f.answer.split.threshold, c.threshold) ||
                        (std::isnan(c.threshold) && std::isnan(f.answer.split.threshold)));
            EXPECT_EQ(f.count, 0);
        }
    }
}

TEST(MissingSplit, AFactorWithoutCategoriesWhoseCodesAreAllMissingTakesNoPart) {
    // Found by the fuzz harness: a factor of no category, every code
    // missing, once made the filter's bound -infinity (the log of 0
    // categories) and the fast search lost the split.
    const std::vector<double> none(22, NA);
    const MixedTable t = table(22,
                               {{7, 7, 7, NA, 7, 7, 7, NA, NA, NA, 7, 7, 7, 7, 5, NA, NA, 7, 7, 7, 7, 0},
                                {NA, NA, NA, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, NA, NA, NA, NA, NA, NA, NA}, none, none, none},
                               {VariableKind::continuous, VariableKind::unordered, VariableKind::continuous,
                                VariableKind::continuous, VariableKind::ordered},
                               {0, 3, 0, 0, 0});
    const std::vector<MissingFound> found = both(t, 2, 5);
    for (const MissingFound &f : found) {
        EXPECT_EQ(f.answer.split.variable, 1);
        EXPECT_EQ(f.answer.split.left, 2);
        EXPECT_TRUE(same_bits(f.answer.split.threshold, 6.0));
    }
    EXPECT_TRUE(vorn::testing::same_found(found[0], found[1]));
}

// ------------------------------------------------------------ surrogates

// The primary splits x between 5 and 6, x missing on rows 2 and 7: 4 of the
// rows observed on x go each way. a and b take outlying values on rows 2
// and 7, so that a split of the whole node on any variable scores worse
// than x's over the rows observed on x.
MixedTable surrogate_table() {
    return table(10,
                 {
                     {1, 2, NA, 4, 5, 6, 7, NA, 9, 10},                  // x: the split variable
                     {10, 20, 1000, 40, 50, 60, 70, -1000, 90, 100},     // a: agrees on all 8
                     {9, 8, 1000, 6, 5, 4, 3, -1000, 1, 0},              // b: the same, its low side right
                     {1, 1, 1, 1, 2, 1, 1, 1, 1, 1},                     // c: no cut with two rows a side
                     {1, 1, 1, 1, 2, 2, 2, NA, 2, 1},                    // f: level 1 left, 2 right; 6 of 8
                     {3, NA, 3, NA, 3, 4, NA, NA, 4, 4},                 // g: agrees on its 5 of x's 8
                     {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},                     // e: constant
                 },
                 {VariableKind::continuous, VariableKind::continuous, VariableKind::continuous,
                  VariableKind::continuous, VariableKind::unordered, VariableKind::continuous, VariableKind::continuous},
                 {0, 0, 0, 0, 2, 0, 0});
}

TEST(Surrogates, RankedByAgreeingRowsKeptOnlyAboveTheBlindRule) {
    const MixedTable t = surrogate_table();
    for (const MissingFound &f : both(t, 2, 5)) {
        ASSERT_EQ(f.answer.split.variable, 1);
        EXPECT_EQ(f.left, 4);
        EXPECT_EQ(f.right, 4);
        ASSERT_EQ(f.count, 4);
        struct Expected {
            std::int32_t variable;
            bool subset, low_left;
            std::int32_t agreeing, observed;
        };
        // a and b tie on 8 and keep column order; f agrees on 6 of 8, g on 5 of 5.
        const Expected expected[] = {{1, false, true, 8, 8}, {2, false, false, 8, 8}, {4, true, true, 6, 8}, {5, false, true, 5, 5}};
        for (std::int32_t s = 0; s < f.count; ++s) {
            const Surrogate &got = f.surrogates[s];
            EXPECT_EQ(got.variable, expected[s].variable) << s;
            EXPECT_EQ(got.subset, expected[s].subset) << s;
            EXPECT_EQ(got.agreeing, expected[s].agreeing) << s;
            EXPECT_EQ(got.observed, expected[s].observed) << s;
            if (!got.subset) EXPECT_EQ(got.low_left, expected[s].low_left) << s;
        }
        EXPECT_TRUE(same_bits(f.surrogates[0].threshold, 55.0));  // (50 + 60) / 2, over the rows observed on x
        EXPECT_TRUE(same_bits(f.surrogates[1].threshold, 4.5));
        EXPECT_TRUE(same_bits(f.surrogates[3].threshold, 3.5));
        EXPECT_TRUE(std::isnan(f.surrogates[2].threshold));  // a subset's, as a subset split's
        const vorn::SurrogateList list = f.list();
        EXPECT_EQ(list.sides_of(2)[0], LevelSide::left);
        EXPECT_EQ(list.sides_of(2)[1], LevelSide::right);
    }
    // At most max_surrogates, the best first.
    for (const MissingFound &f : both(t, 2, 2)) {
        ASSERT_EQ(f.count, 2);
        EXPECT_EQ(f.surrogates[0].variable, 1);
        EXPECT_EQ(f.surrogates[1].variable, 2);
    }
}

TEST(Surrogates, RowsMissingTheSplitGoWhereTheFirstSurrogateThatCanPlaceThemSends) {
    MixedTable t = surrogate_table();
    // Row 2 misses x and a: b places it (1000 lies above b's cut, whose high side goes left).
    t.node.at(2, 1) = NA;
    // Row 7 misses x, a and b: f cannot place it either, g misses it: the blind side.
    t.node.at(7, 1) = NA;
    t.node.at(7, 2) = NA;
    for (const MissingFound &f : both(t, 2, 5)) {
        ASSERT_GE(f.count, 2);
        const vorn::SurrogateList list = f.list();
        const vorn::PrimarySplit primary = vorn::primary_of(t.vars(), f.answer, f.sides.data(), 5.0);
        EXPECT_EQ(vorn::testing::route_row(t, 0, primary, list), RowSide::left);
        EXPECT_EQ(vorn::testing::route_row(t, 2, primary, list), RowSide::left);
        EXPECT_EQ(list.blind(), RowSide::left);  // 4 and 4: the left on a tie
        EXPECT_EQ(vorn::testing::route_row(t, 7, primary, list), RowSide::left);
    }
    // One more row observed on x goes right: the blind side is the right.
    t.node.at(7, 0) = 8.0;
    for (const MissingFound &f : both(t, 2, 5)) EXPECT_EQ(f.list().blind(), RowSide::right);
}

TEST(Surrogates, NoSurrogateDoesNoBetterThanTheBlindRule) {
    // The primary sends 5 rows left and 3 right; u's best cut agrees on 5,
    // exactly as many as the blind rule.
    const MixedTable t = table(8, {{1, 2, 3, 4, 5, 10, 11, 12}, {1, 1, 1, 1, 2, 2, 1, 1}},
                               {VariableKind::continuous, VariableKind::ordered}, {0, 2});
    for (const MissingFound &f : both(t, 2, 5)) {
        EXPECT_EQ(f.answer.split.variable, 1);
        EXPECT_EQ(f.answer.split.left, 5);
        EXPECT_EQ(f.count, 0);
    }
}

}  // namespace
