// Subset splits of unordered factors: the share ladder against the table of
// repeated additions, and the fast search against the straightforward one
// (every subset in canonical order, both children's rows gathered, crit on
// each with divisor n, strict minimum), bit for bit, on every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bits.hpp"
#include "repeated_share.hpp"
#include "criterion/shares.hpp"
#include "split/cut_rule.hpp"
#include "split_families.hpp"
#include "straightforward_subsets.hpp"
#include "tree/share_ladder.hpp"
#include "tree/subset_search.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::HostNode;
using vorn::testing::Rng;
using vorn::tree::LevelSide;
using vorn::tree::SubsetMode;
using vorn::tree::SubsetOptions;
using vorn::tree::SubsetSplit;

#ifdef VORN_SANITIZED
constexpr std::int32_t ladder_sizes = 600;
constexpr long subset_cases = 150;
#else
constexpr std::int32_t ladder_sizes = 20000;
constexpr long subset_cases = 1000;
#endif

constexpr std::int32_t thread_counts[] = {1, 2, 3, 8};

// ---------------------------------------------------------------- ladder

// Mismatches of the ladder against fill_shares over every count of one size.
long ladder_mismatches(std::int32_t size) {
    std::vector<double> table(static_cast<std::size_t>(size) + 1);
    vorn::fill_shares(table.data(), size);
    vorn::tree::ShareLadder ladder;
    ladder.build(size);
    long wrong = 0;
    for (std::int32_t m = 0; m <= size; ++m)
        if (bits(ladder.share(m)) != bits(table[m]) && wrong++ == 0)
            ADD_FAILURE() << "size " << size << " count " << m << ": " << vorn::testing::describe(ladder.share(m))
                          << " against " << vorn::testing::describe(table[m]);
    EXPECT_LE(ladder.rungs(), vorn::tree::ShareLadder::capacity);
    return wrong;
}

TEST(ShareLadder, EveryCountOfSmallSizesIsTheRepeatedSum) {
    long wrong = 0;
    for (std::int32_t size = 1; size <= ladder_sizes; ++size) wrong += ladder_mismatches(size);
    EXPECT_EQ(wrong, 0);
}

TEST(ShareLadder, EveryCountOfLargeSizesIsTheRepeatedSum) {
    // Powers of two (exact shares), their neighbours, the threshold's size, and seeded sizes up to 10^7.
    std::vector<std::int32_t> sizes = {65536, 65535, 65537, 99999, 100000, 100001, 3 << 20, 10000019};
    Rng rng(91);
    for (int i = 0; i < 6; ++i) sizes.push_back(4000 + rng.below(2000000));
#ifndef VORN_SANITIZED
    for (int i = 0; i < 12; ++i) sizes.push_back(1000000 + rng.below(9000001));
#endif
    for (std::int32_t size : sizes) EXPECT_EQ(ladder_mismatches(size), 0) << "size " << size;
}

// The largest size a node can have: the repeated sum followed to the end,
// every count of the first and last 10^5 and every 997th between compared.
TEST(ShareLadder, SampledCountsOfTheLargestSizesAreTheRepeatedSum) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "2^31 additions per size";
#endif
    for (const std::int32_t size : {2147483647}) {
        vorn::tree::ShareLadder ladder;
        ladder.build(size);
        EXPECT_LE(ladder.rungs(), vorn::tree::ShareLadder::capacity);
        const double w = 1.0 / static_cast<double>(size);
        double share = 0.0;
        long wrong = 0;
        for (std::int64_t m = 0; m <= size; ++m) {
            if ((m < 100000 || size - m < 100000 || m % 997 == 0) &&
                bits(ladder.share(static_cast<std::int32_t>(m))) != bits(share) && wrong++ == 0)
                ADD_FAILURE() << "size " << size << " count " << m;
            share += w;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---------------------------------------------------------------- reference

using vorn::testing::child_crit;
using vorn::testing::column_value;

// Every partition of the present levels of every variable, in variable then
// canonical order; the first strict minimum below the node criterion wins.
using Expected = vorn::testing::FactorAnswer;

Expected reference_subset_split(const HostNode &node, std::int32_t k, std::int32_t smallest_child) {
    return vorn::testing::straightforward_factor_split(node, k, smallest_child,
                                                       std::vector<bool>(static_cast<std::size_t>(node.p), true));
}

// ---------------------------------------------------------------- the fast search

struct Found {
    SubsetSplit split;
    std::vector<LevelSide> sides;
};

Found fast_subset_split(const HostNode &node, std::int32_t k, std::int32_t smallest_child, std::int32_t threads,
                        SubsetMode mode = SubsetMode::exhaustive) {
    Found found;
    found.sides.assign(static_cast<std::size_t>(k), LevelSide::absent);
    const SubsetOptions options{smallest_child, mode, threads};
    const auto status = vorn::tree::subset_split(vorn::NodeData{node.data.data(), node.n, node.p}, k, options,
                                                 found.split, found.sides.data());
    EXPECT_EQ(status, vorn::tree::SubsetStatus::found);
    return found;
}

// The sides the canonical rank stands for.
std::vector<LevelSide> sides_of(const HostNode &node, std::int32_t k, const Expected &e) {
    std::vector<LevelSide> sides(static_cast<std::size_t>(k), LevelSide::absent);
    if (e.variable < 0) return sides;
    std::int32_t l = -1;
    for (std::int32_t c = 1; c <= k; ++c) {
        bool present = false;
        for (std::int32_t i = 0; i < node.n && !present; ++i)
            present = static_cast<std::int32_t>(column_value(node, i, e.variable)) == c;
        if (!present) continue;
        const bool left = l < 0 || ((e.rank >> l) & 1u) != 0;
        sides[c - 1] = left ? LevelSide::left : LevelSide::right;
        ++l;
    }
    return sides;
}

void expect_reference(const HostNode &node, std::int32_t k, std::int32_t smallest_child, const std::string &what) {
    const Expected expected = reference_subset_split(node, k, smallest_child);
    const std::vector<LevelSide> sides = sides_of(node, k, expected);
    for (std::int32_t threads : thread_counts) {
        const Found found = fast_subset_split(node, k, smallest_child, threads);
        SCOPED_TRACE(what + " threads " + std::to_string(threads));
        EXPECT_EQ(found.split.variable, expected.variable);
        EXPECT_SAME_BITS(found.split.criterion, expected.criterion);
        if (expected.variable < 0) continue;
        EXPECT_EQ(found.split.rank, expected.rank);
        EXPECT_EQ(found.split.left_size, expected.left_size);
        EXPECT_TRUE(found.split.exhaustive);
        EXPECT_TRUE(found.sides == sides);
    }
}

// ---------------------------------------------------------------- families

enum class Family { seeded, absent_levels, twin_levels, copied_columns, count };

const char *name(Family f) {
    static const char *const names[] = {"seeded", "absent_levels", "twin_levels", "copied_columns"};
    return names[static_cast<int>(f)];
}

// seeded: the categorical families (codes outside 1..k excepted);
// absent_levels: codes from a few of 1..k only; twin_levels: each row
// repeated with the split variable's level moved up by half the levels, so
// that swapping twin levels gives equal criteria (ties inside a variable);
// copied_columns: variable 1 a copy of variable 0 (ties across variables).
HostNode make_node(Family family, Rng &rng, std::int32_t n, std::int32_t p, std::int32_t k) {
    if (family == Family::seeded) {
        const auto kind = static_cast<Categorical>(rng.below(static_cast<std::int32_t>(Categorical::invalid)));
        return vorn::testing::make_categorical(kind, rng, n, p, k);
    }
    HostNode node = vorn::testing::empty_node(n, p);
    std::vector<double> used;
    for (std::int32_t c = 1; c <= k; ++c)
        if (family != Family::absent_levels || rng.below(2) == 0) used.push_back(c);
    if (used.empty()) used.push_back(k);
    for (double &x : node.data) x = used[static_cast<std::size_t>(rng.below(static_cast<std::int32_t>(used.size())))];
    if (family == Family::twin_levels) {
        const std::int32_t half = k / 2 > 0 ? k / 2 : 1;
        for (std::int32_t i = 0; i < n; ++i) node.at(i, 0) = 1 + rng.below(half);
        for (std::int32_t i = 0; i + 1 < n; i += 2)
            for (std::int32_t v = 0; v < p; ++v)
                node.at(i + 1, v) = v == 0 && node.at(i, 0) + half <= k ? node.at(i, 0) + half : node.at(i, v);
    }
    if (family == Family::copied_columns && p > 1)
        for (std::int32_t i = 0; i < n; ++i) node.at(i, 1) = node.at(i, 0);
    vorn::testing::shuffle_rows(node, rng);
    return node;
}

TEST(SubsetSearch, MatchesTheStraightforwardSearchOnSeededFamilies) {
    Rng rng(vorn::testing::case_seed(20261224));
    const long cases = vorn::testing::case_count(subset_cases);
    const std::int32_t smallest[] = {2, 3, 7, 25};
    for (long t = 0; t < cases; ++t) {
        const auto family = static_cast<Family>(t % static_cast<long>(Family::count));
        // Up to 16 levels; the largest level counts on small nodes, where the reference stays quick.
        const std::int32_t k = 2 + rng.below(rng.below(4) == 0 ? 15 : 7);
        const std::int32_t n = k > 10 ? 8 + rng.below(40) : vorn::testing::node_size(rng, 120);
        const std::int32_t p = 1 + rng.below(k > 10 ? 3 : 5);
        const HostNode node = make_node(family, rng, n, p, k);
        const std::int32_t min_size = smallest[rng.below(4)];
        expect_reference(node, k, min_size,
                         std::string(name(family)) + " case " + std::to_string(t) + " n " + std::to_string(n) +
                             " p " + std::to_string(p) + " k " + std::to_string(k) + " min " +
                             std::to_string(min_size));
        if (::testing::Test::HasFailure()) return;
    }
}

// Every one of 16 levels present on a node large enough that each subset's
// child sizes differ: all 32,767 candidates of each variable.
TEST(SubsetSearch, MatchesTheStraightforwardSearchWithSixteenLevels) {
    Rng rng(1616);
    for (Family family : {Family::seeded, Family::twin_levels}) {
        HostNode node = make_node(family, rng, 160, 2, 16);
        for (std::int32_t c = 0; c < 16; ++c) node.at(c, 0) = c + 1;
        expect_reference(node, 16, 2, name(family));
    }
}

// A child of exactly 100,000 observations in which a category is carried
// once: its share is the double 1e-5, which does not pass the threshold
// (in a child of 99,999 the share of one does). Variable 0's levels part the
// node into that child and three rows that variables 1 and 2 single out too,
// so the winning partition is that one; variable 2's also tries the child
// of 99,999 without its row 7.
TEST(SubsetSearch, MatchesTheStraightforwardSearchAcrossTheShareThreshold) {
    ASSERT_EQ(vorn::testing::repeated_share(1, 100000), vorn::share_threshold);
    ASSERT_TRUE(vorn::takes_part(vorn::testing::repeated_share(1, 99999)));
    Rng rng(100000);
    const std::int32_t n = 100003;
    HostNode node = vorn::testing::empty_node(n, 3);
    for (std::int32_t i = 0; i < n; ++i) {
        const bool many = i < 100000;
        node.at(i, 0) = many ? 1.0 : 2.0;
        node.at(i, 1) = !many ? 4.0 : i == 5 ? 3.0 : 1.0;
        node.at(i, 2) = !many ? 4.0 : i == 7 ? 3.0 : 1.0;
    }
    vorn::testing::shuffle_rows(node, rng);
    expect_reference(node, 4, 2, "threshold");
    const Expected expected = reference_subset_split(node, 4, 2);
    EXPECT_EQ(expected.variable, 0);
    EXPECT_EQ(expected.left_size, 100000);
}

// ---------------------------------------------------------------- beyond the exhaustive search

// crit of the children the sides describe, divisor n, left then right.
double criterion_of_sides(const HostNode &node, std::int32_t k, std::int32_t j, const std::vector<LevelSide> &sides,
                          std::int32_t &left_size) {
    const auto on_left = [&](std::int32_t i) {
        return sides[static_cast<std::size_t>(column_value(node, i, j)) - 1] == LevelSide::left;
    };
    std::int32_t right_size = 0;
    const double l = child_crit(node, k, on_left, left_size);
    const double r = child_crit(node, k, [&](std::int32_t i) { return !on_left(i); }, right_size);
    return l + r;
}

// The ordered prefixes: the reported children's literal criterion, never
// better than the exhaustive search, the lowest level on the left, the same
// on every thread count; and above 16 levels the search is the ordered one.
TEST(SubsetSearch, OrderedPrefixesScoreTheirChildrenLiterally) {
    Rng rng(4242);
    for (long t = 0; t < 40; ++t) {
        const std::int32_t k = t % 3 == 0 ? 17 + rng.below(16) : 2 + rng.below(11);
        const std::int32_t n = 20 + rng.below(300), p = 1 + rng.below(4);
        const HostNode node = make_node(static_cast<Family>(t % 4), rng, n, p, k);
        const SubsetMode mode = k > 16 ? SubsetMode::exhaustive : SubsetMode::ordered;
        const Found first = fast_subset_split(node, k, 2, 1, mode);
        SCOPED_TRACE("case " + std::to_string(t) + " k " + std::to_string(k));
        for (std::int32_t threads : thread_counts) {
            const Found again = fast_subset_split(node, k, 2, threads, mode);
            EXPECT_EQ(again.split.variable, first.split.variable);
            EXPECT_SAME_BITS(again.split.criterion, first.split.criterion);
            EXPECT_TRUE(again.sides == first.sides);
        }
        if (first.split.variable < 0) continue;
        EXPECT_EQ(first.split.exhaustive, mode == SubsetMode::exhaustive && first.split.levels <= 16);
        std::int32_t left_size = 0;
        EXPECT_SAME_BITS(criterion_of_sides(node, k, first.split.variable, first.sides, left_size),
                         first.split.criterion);
        EXPECT_EQ(left_size, first.split.left_size);
        for (std::int32_t c = 0; c < k; ++c)
            if (first.sides[c] != LevelSide::absent) {
                EXPECT_EQ(first.sides[c], LevelSide::left);
                break;
            }
        if (k <= 16) EXPECT_LE(fast_subset_split(node, k, 2, 1).split.criterion, first.split.criterion);
    }
}

}  // namespace
