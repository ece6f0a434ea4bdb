// The mixed criterion: with one kind and unit weights it is crit, bit for
// bit; its groups keep each kind's order whatever the interleaving of the
// columns; the default weights; which counts take part in a child's entropy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bits.hpp"
#include "criterion/mixed_criterion.hpp"
#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"
#include "foundation/one_based.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "vorn.h"

namespace {

using vorn::VariableKind;
using vorn::testing::bits;
using vorn::testing::HostNode;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

std::vector<double *> rows_of(HostNode &node) {
    std::vector<double *> rows;
    for (std::int32_t v = 0; v < node.p; ++v) rows.push_back(node.data.data() + static_cast<std::size_t>(v) * node.n);
    return rows;
}

double mixed_of(MixedTable &t, std::int32_t first, std::int32_t last, std::int32_t divisor) {
    std::vector<double *> rows = rows_of(t.node);
    std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
    return vorn::mixed_node_criterion(rows.data(), first, last, t.vars(), divisor, cells.data(), terms.data());
}

MixedTable one_kind(const HostNode &node, VariableKind kind, std::int32_t k) {
    MixedTable t;
    t.node = node;
    t.kinds.assign(static_cast<std::size_t>(node.p), kind);
    t.categories.assign(static_cast<std::size_t>(node.p), kind == VariableKind::continuous ? 0 : k);
    t.weights.assign(static_cast<std::size_t>(node.p), 1.0);
    return t;
}

// Ranges of every length from one row (a NaN variance) to the whole node,
// divisors from 0 (infinities and NaN) up.
TEST(MixedCriterion, OneKindWithUnitWeightsIsCritBitForBit) {
    Rng rng(7001);
    long compared = 0;
    for (int c = 0; c < 400; ++c) {
        std::int32_t p = 1 + rng.below(6);
        const std::int32_t n = 1 + rng.below(40);
        const bool categorical = c % 2 == 1;
        const std::int32_t k = 1 + rng.below(6);
        HostNode node = categorical
                            ? vorn::testing::make_categorical(static_cast<vorn::testing::Categorical>(c / 2 % 4), rng, n, p, k)
                            : vorn::testing::make_continuous(static_cast<vorn::testing::Continuous>(c / 2 % 19), rng, n, p);
        p = node.p;  // an outlier run has at least two variables
        const VariableKind kind = !categorical ? VariableKind::continuous
                                  : rng.below(2) ? VariableKind::ordered
                                                 : VariableKind::unordered;
        MixedTable t = one_kind(node, kind, k);
        std::vector<double *> rows = rows_of(node);
        const std::int32_t first = 1 + rng.below(n), last = first + rng.below(n - first + 1);
        const std::int32_t divisor = rng.below(5) == 0 ? 0 : 1 + rng.below(3 * n);
        const double expected = crit(rows.data(), first, last, p, categorical ? k : 0, divisor);
        EXPECT_SAME_BITS(mixed_of(t, first, last, divisor), expected) << "case " << c;
        ++compared;
    }
    EXPECT_EQ(compared, 400);
}

// Nine rows of one category: the share is 1 + 2^-52 and the entropy a tiny
// negative number, which a unit weight must keep.
TEST(MixedCriterion, TinyNegativeEntropyOfOneCategoryIsKept) {
    HostNode node = vorn::testing::empty_node(9, 1);
    for (double &x : node.data) x = 2.0;
    MixedTable t = one_kind(node, VariableKind::unordered, 3);
    std::vector<double *> rows = rows_of(node);
    const double expected = crit(rows.data(), 1, 9, 1, 3, 9);
    EXPECT_LT(expected, 0.0);
    EXPECT_SAME_BITS(mixed_of(t, 1, 9, 9), expected);
}

// Two rows: x = 1, 3 (variance 2), codes 1, 2 (entropy ln 2); weights 1/4 and
// 2. C = 1 * (2 / 4) and K = 2 * (2 ln 2) are exact, so the criterion is
// (0.5 + 4 ln 2) / 2 with one rounding, whichever column comes first.
TEST(MixedCriterion, WorkedExampleOfBothKinds) {
    for (const bool continuous_first : {true, false}) {
        MixedTable t;
        t.node = vorn::testing::empty_node(2, 2);
        const std::int32_t c = continuous_first ? 0 : 1, k = 1 - c;
        t.node.at(0, c) = 1.0;
        t.node.at(1, c) = 3.0;
        t.node.at(0, k) = 1.0;
        t.node.at(1, k) = 2.0;
        t.kinds = {VariableKind::continuous, VariableKind::continuous};
        t.kinds[k] = VariableKind::unordered;
        t.categories = {0, 0};
        t.categories[k] = 2;
        t.weights = {0.25, 0.25};
        t.weights[k] = 2.0;
        EXPECT_SAME_BITS(mixed_of(t, 1, 2, 2), (0.5 + 4.0 * std::log(2.0)) / 2.0);
    }
}

// The groups are formed in each kind's own column order, so two tables whose
// columns interleave the kinds differently, each kind's columns in the same
// order, have the same criterion bits.
TEST(MixedCriterion, InterleavingOfTheKindsDoesNotChangeTheBits) {
    Rng rng(7002);
    for (int c = 0; c < 300; ++c) {
        const std::int32_t n = 2 + rng.below(30), p = 2 + rng.below(6);
        MixedTable t = vorn::testing::make_mixed(vorn::testing::Mixed::normal_and_uniform, rng, n, p);
        for (auto &w : t.weights) w = 0.1 + rng.uniform();
        // The continuous columns first, then the categorical ones, each in order.
        MixedTable grouped = t;
        std::int32_t at = 0;
        for (const bool categorical : {false, true})
            for (std::int32_t v = 0; v < p; ++v) {
                if (vorn::is_categorical(t.kinds[v]) != categorical) continue;
                grouped.kinds[at] = t.kinds[v];
                grouped.categories[at] = t.categories[v];
                grouped.weights[at] = t.weights[v];
                for (std::int32_t i = 0; i < n; ++i) grouped.node.at(i, at) = t.node.at(i, v);
                ++at;
            }
        EXPECT_SAME_BITS(mixed_of(grouped, 1, n, n), mixed_of(t, 1, n, n)) << "case " << c;
    }
}

// Default weights: 1 / the root's term, 0 for a constant variable (whose
// computed term need not be 0) and so the root's criterion (divisor 1) is
// the number of non-constant variables up to rounding.
TEST(MixedCriterion, DefaultWeightsGiveEachVariableOneShareAtTheRoot) {
    MixedTable t;
    const std::int32_t n = 7;
    t.node = vorn::testing::empty_node(n, 5);
    const double values[n] = {1.5, -2.0, 3.25, 0.0, 8.0, 1.0, -1.0};
    const double codes[n] = {1, 2, 2, 3, 1, 1, 2};
    for (std::int32_t i = 0; i < n; ++i) {
        t.node.at(i, 0) = values[i];
        t.node.at(i, 1) = 0.1;       // constant
        t.node.at(i, 2) = codes[i];
        t.node.at(i, 3) = 2.0;       // one category: its share of 7 rows is not 1, its entropy not 0
        t.node.at(i, 4) = codes[n - 1 - i] + 0.5;
    }
    t.kinds = {VariableKind::continuous, VariableKind::continuous, VariableKind::unordered, VariableKind::ordered,
               VariableKind::ordered};
    t.categories = {0, 0, 3, 3, 3};
    vorn::testing::fill_default_weights(t);
    std::vector<double *> rows = rows_of(t.node);
    double mean, variance, h;
    entropy(vorn::one_based(rows[3]), 1, n, 3, &h);
    ASSERT_NE(h, 0.0) << "the single category's computed entropy";
    EXPECT_EQ(t.weights[1], 0.0);
    EXPECT_EQ(t.weights[3], 0.0);
    avevar(vorn::one_based(rows[0]), 1, n, &mean, &variance);
    EXPECT_SAME_BITS(t.weights[0], 1.0 / (6.0 * variance));
    entropy(vorn::one_based(rows[2]), 1, n, 3, &h);
    EXPECT_SAME_BITS(t.weights[2], 1.0 / (7.0 * h));
    EXPECT_NEAR(mixed_of(t, 1, n, 1), 3.0, 1e-14);
}

// For an all-continuous table every criterion under the default weights is
// the criterion of the table scaled as scale = TRUE scales it (each column
// divided by its standard deviation), over n - 1, up to rounding.
TEST(MixedCriterion, DefaultWeightsOfContinuousTablesAreScalingOverNMinusOne) {
    Rng rng(7003);
    for (int c = 0; c < 50; ++c) {
        const std::int32_t n = 5 + rng.below(50), p = 1 + rng.below(5);
        MixedTable t = one_kind(vorn::testing::make_continuous(vorn::testing::Continuous::scaled_columns, rng, n, p),
                                VariableKind::continuous, 0);
        MixedTable scaled = t;
        std::vector<double *> rows = rows_of(t.node);
        for (std::int32_t v = 0; v < p; ++v) {
            double mean, variance;
            avevar(vorn::one_based(rows[v]), 1, static_cast<std::uint32_t>(n), &mean, &variance);
            for (std::int32_t i = 0; i < n; ++i) scaled.node.at(i, v) /= std::sqrt(variance);
        }
        vorn::testing::fill_default_weights(t);
        const std::int32_t first = 1 + rng.below(n - 1), last = first + 1 + rng.below(n - first);
        const double weighted = mixed_of(t, first, last, n), by_scaling = mixed_of(scaled, first, last, n);
        EXPECT_NEAR(weighted * (n - 1), by_scaling, 1e-12 * by_scaling) << "case " << c;
    }
}

// count_takes_part against the table of repeated additions, for sizes about
// the threshold's multiples of 10^5 and seeded others, every count up to a
// few past the least one taking part.
TEST(ShareCount, CountsTakingPartAreTheRepeatedAdditions) {
    std::vector<std::int32_t> sizes = {1, 2, 9, 99999, 100000, 100001, 199999, 200000, 200001, 300000, 1000000, 2000000};
    Rng rng(7004);
    for (int i = 0; i < 20; ++i) sizes.push_back(100000 + rng.below(2000000));
    long wrong = 0;
    for (const std::int32_t size : sizes) {
        std::vector<double> shares(static_cast<std::size_t>(size) + 1);
        vorn::fill_shares(shares.data(), size);
        const std::int64_t least = vorn::least_count_taking_part(shares.data(), size);
        EXPECT_EQ(vorn::least_count_of_size(size), least) << "size " << size;
        EXPECT_EQ(vorn::least_count_from(1, size), least) << "size " << size;
        for (std::int64_t m = 1; m <= std::min<std::int64_t>(size, least + 3); ++m)
            wrong += vorn::count_takes_part(m, size) != vorn::takes_part(shares[m]);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
