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
#include "soak.hpp"
#include "criterion/shares.hpp"
#include "split/cut_rule.hpp"
#include "split_families.hpp"
#include "straightforward_subsets.hpp"
#include "split/share_ladder.hpp"
#include "split/subset_search.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::HostNode;
using vorn::testing::Rng;
using vorn::LevelSide;
using vorn::SubsetMode;
using vorn::SubsetOptions;
using vorn::SubsetSplit;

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
    vorn::ShareLadder ladder;
    ladder.build(size);
    long wrong = 0;
    for (std::int32_t m = 0; m <= size; ++m)
        if (bits(ladder.share(m)) != bits(table[m]) && wrong++ == 0)
            ADD_FAILURE() << "size " << size << " count " << m << ": " << vorn::testing::describe(ladder.share(m))
                          << " against " << vorn::testing::describe(table[m]);
    EXPECT_LE(ladder.rungs(), vorn::ShareLadder::capacity);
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

// The largest size a node can have: the repeated sum followed from zero,
// every count of the first and last 10^5 and every 997th between compared.
// The soak follows it to the end (2^31 additions); the test command through
// the first 2^27 counts, which cross 27 of the 32 binades the shares pass.
TEST(ShareLadder, SampledCountsOfTheLargestSizesAreTheRepeatedSum) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "2^31 additions per size";
#endif
    for (const std::int32_t size : {2147483647}) {
        vorn::ShareLadder ladder;
        ladder.build(size);
        EXPECT_LE(ladder.rungs(), vorn::ShareLadder::capacity);
        const double w = 1.0 / static_cast<double>(size);
        const std::int64_t last = vorn::testing::soak_count(std::int64_t{1} << 27, size);
        double share = 0.0;
        long wrong = 0;
        for (std::int64_t m = 0; m <= last; ++m) {
            if ((m < 100000 || size - m < 100000 || m % 997 == 0) &&
                bits(ladder.share(static_cast<std::int32_t>(m))) != bits(share) && wrong++ == 0)
                ADD_FAILURE() << "size " << size << " count " << m;
            share += w;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The top rungs of the largest size against the repeated addition continued
// from the ladder's own share 10^5 counts below the end: in the test command,
// which does not follow the sum that far, this holds the last rungs' steps
// and their bounds to the literal additions.
TEST(ShareLadder, LastCountsOfTheLargestSizeContinueByRepeatedAddition) {
    const std::int32_t size = 2147483647, from = size - 100000;
    vorn::ShareLadder ladder;
    ladder.build(size);
    const double w = 1.0 / static_cast<double>(size);
    double share = ladder.share(from);
    long wrong = 0;
    for (std::int32_t m = from; m < size; ++m) {
        share += w;
        if (bits(ladder.share(m + 1)) != bits(share) && wrong++ == 0)
            ADD_FAILURE() << "size " << size << " count " << m + 1;
    }
    EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------- reference

using vorn::testing::child_crit;
using vorn::testing::column_value;

using vorn::testing::FactorSearch;

// Every partition of the present levels of every variable (or above 16
// levels, or when asked, the ordered prefixes), in variable then candidate
// order; the first strict minimum below the node criterion wins.
using Expected = vorn::testing::FactorAnswer;

Expected reference_subset_split(const HostNode &node, std::int32_t k, std::int32_t smallest_child,
                                FactorSearch how = FactorSearch::subset) {
    return vorn::testing::straightforward_factor_split(node, k, smallest_child,
                                                       vorn::testing::every_variable(node.p, how));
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
    const auto status = vorn::subset_split(vorn::NodeData{node.data.data(), node.n, node.p}, k, options,
                                                 found.split, found.sides.data());
    EXPECT_EQ(status, vorn::Status::ok);
    return found;
}

// The sides of the reference's answer: its left codes left, the winning
// variable's other present codes right.
std::vector<LevelSide> sides_of(const HostNode &node, std::int32_t k, const Expected &e) {
    std::vector<LevelSide> sides(static_cast<std::size_t>(k), LevelSide::absent);
    if (e.variable < 0) return sides;
    for (const std::int32_t code : vorn::testing::present_levels(node, e.variable, k)) sides[code - 1] = LevelSide::right;
    for (const std::int32_t code : e.left_levels) sides[code - 1] = LevelSide::left;
    return sides;
}

// The fast search's answer against the reference's, field by field.
void expect_same(const Found &found, const Expected &expected, const std::vector<LevelSide> &sides, bool exhaustive) {
    EXPECT_EQ(found.split.variable, expected.variable);
    EXPECT_SAME_BITS(found.split.criterion, expected.criterion);
    if (expected.variable < 0) return;
    EXPECT_EQ(found.split.rank, expected.rank);
    EXPECT_EQ(found.split.left_size, expected.left_size);
    EXPECT_EQ(found.split.exhaustive, exhaustive);
    EXPECT_TRUE(found.sides == sides);
}

void expect_reference(const HostNode &node, std::int32_t k, std::int32_t smallest_child, const std::string &what,
                      SubsetMode mode = SubsetMode::exhaustive) {
    const Expected expected = reference_subset_split(
        node, k, smallest_child, mode == SubsetMode::exhaustive ? FactorSearch::subset : FactorSearch::ordered);
    const std::vector<LevelSide> sides = sides_of(node, k, expected);
    const bool exhaustive =
        mode == SubsetMode::exhaustive &&
        static_cast<std::int32_t>(vorn::testing::present_levels(node, std::max(expected.variable, 0), k).size()) <= 16;
    for (std::int32_t threads : thread_counts) {
        SCOPED_TRACE(what + " threads " + std::to_string(threads));
        expect_same(fast_subset_split(node, k, smallest_child, threads, mode), expected, sides, exhaustive);
    }
}

// ---------------------------------------------------------------- families

enum class Family { seeded, absent_levels, twin_levels, copied_columns, singletons, equal_levels, latent, count };

const char *name(Family f) {
    static const char *const names[] = {"seeded",     "absent_levels", "twin_levels", "copied_columns",
                                        "singletons", "equal_levels",  "latent"};
    return names[static_cast<int>(f)];
}

// seeded: the categorical families (codes outside 1..k excepted);
// absent_levels: codes from a few of 1..k only; twin_levels: each row
// repeated with the split variable's level moved up by half the levels, so
// that swapping twin levels gives equal criteria (ties inside a variable);
// copied_columns: variable 1 a copy of variable 0 (ties across variables);
// singletons: the split variable's levels mostly carried once, beside a
// few large ones; equal_levels: every level of variable 0 holds the same
// rows of the other variables, so that a split and its mirror tie
// (prefixes r and L - r, and many subsets); latent: each level of variable
// 0 belongs to one of three classes that the other variables follow, so
// that splits pay and many candidates come close.
HostNode make_node(Family family, Rng &rng, std::int32_t n, std::int32_t p, std::int32_t k) {
    if (family == Family::seeded) {
        const auto kind = static_cast<Categorical>(rng.below(static_cast<std::int32_t>(Categorical::invalid)));
        return vorn::testing::make_categorical(kind, rng, n, p, k);
    }
    HostNode node = vorn::testing::empty_node(n, p);
    const auto code = [&] { return static_cast<double>(1 + rng.below(k)); };
    if (family == Family::singletons) {
        const std::int32_t big = 1 + rng.below(std::min(k, 3));
        for (std::int32_t i = 0; i < n; ++i) {
            node.at(i, 0) = i < k - big ? big + 1 + i : 1 + rng.below(big);
            for (std::int32_t v = 1; v < p; ++v) node.at(i, v) = rng.below(3) == 0 ? code() : 1 + rng.below(2);
        }
        vorn::testing::shuffle_rows(node, rng);
        return node;
    }
    if (family == Family::equal_levels) {
        const std::int32_t per = std::max(1, n / k);
        std::vector<double> pattern(static_cast<std::size_t>(per) * p);
        for (double &x : pattern) x = 1 + rng.below(std::min(k, 3));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t level = std::min(i / per, k - 1), row = i % per;
            node.at(i, 0) = level + 1;
            for (std::int32_t v = 1; v < p; ++v) node.at(i, v) = pattern[static_cast<std::size_t>(row) * p + v];
        }
        vorn::testing::shuffle_rows(node, rng);
        return node;
    }
    if (family == Family::latent) {
        std::vector<std::int32_t> class_of(static_cast<std::size_t>(k));
        for (auto &z : class_of) z = rng.below(3);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t level = rng.below(k);
            node.at(i, 0) = level + 1;
            for (std::int32_t v = 1; v < p; ++v)
                node.at(i, v) = rng.below(4) == 0 ? code() : 1 + (class_of[level] + v) % std::min(k, 3);
        }
        vorn::testing::shuffle_rows(node, rng);
        return node;
    }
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

// Thirteen to sixteen levels, so that on several workers the exhaustive
// search runs in parts (each part fixes the sides of the first levels it
// branches on), on the families whose candidates come close or tie.
TEST(SubsetSearch, ManyLevelsSearchedInPartsMatchTheStraightforwardSearch) {
    Rng rng(1313);
#ifdef VORN_SANITIZED
    const std::int32_t levels[] = {13};
#else
    const std::int32_t levels[] = {13, 14, 15};
#endif
    for (const std::int32_t k : levels)
        for (Family family : {Family::latent, Family::equal_levels, Family::singletons, Family::twin_levels}) {
            HostNode node = make_node(family, rng, 60 + rng.below(120), 2 + rng.below(2), k);
            for (std::int32_t c = 0; c < k; ++c) node.at(c, 0) = c + 1;
            expect_reference(node, k, 2 + rng.below(3), std::string(name(family)) + " k " + std::to_string(k));
        }
}

// Several levels on a node of 100,010 observations: a child can hold 10^5
// or more, where a cell carried once has the share 1e-5 or less and is
// dropped, so the exhaustive search's bound of a family allows for the cells
// a threshold may still drop. Variable 0 has six levels, one carried by a
// single observation and one by three; variables 1 and 2 have categories
// carried once, twice and three times. The ordered prefixes too.
TEST(SubsetSearch, SeveralLevelsAcrossTheShareThreshold) {
    Rng rng(100010);
    const std::int32_t n = 100010;
    HostNode node = vorn::testing::empty_node(n, 3);
    for (std::int32_t i = 0; i < n; ++i) {
        node.at(i, 0) = i == 0 ? 6.0 : i < 4 ? 5.0 : 1.0 + (i % 97 == 0) + (i % 13 == 0) + (i % 5 == 0);
        node.at(i, 1) = i == 1 ? 6.0 : i < 4 ? 5.0 : 1.0 + (i % 3 == 0) + (i > n / 2);
        node.at(i, 2) = i == 2 || i == 9 ? 6.0 : i % 7 == 0 ? 2.0 : 1.0 + (i > 99990);
    }
    vorn::testing::shuffle_rows(node, rng);
    expect_reference(node, 6, 2, "exhaustive");
    expect_reference(node, 6, 2, "ordered", SubsetMode::ordered);
}

// Candidates that the share threshold tells apart: level A (99,899 rows,
// 100 of them carrying a category of variable 1 once), S (100 rows, each a
// category of its own), E (one row) and B (400 rows). {A, S, E} against {B}
// has a left child of 10^5, where the 200 categories carried once are
// dropped; {A, S} against {E, B} keeps them all, and {A, E} against {S, B}
// half of them, in smaller children: the bounds must know which cells a
// child's size drops to keep the best among the candidates they score.
TEST(SubsetSearch, TheShareThresholdDecidesBetweenCloseSubsets) {
    Rng rng(99899);
    const std::int32_t a = 99899, n = a + 100 + 1 + 400, k = 202;
    HostNode node = vorn::testing::empty_node(n, 2);
    for (std::int32_t i = 0; i < n; ++i) {
        if (i < a) {
            node.at(i, 0) = 1.0;
            node.at(i, 1) = i < 100 ? 3.0 + i : 1.0;
        } else if (i < a + 100) {
            node.at(i, 0) = 2.0;
            node.at(i, 1) = 103.0 + (i - a);
        } else if (i == a + 100) {
            node.at(i, 0) = 3.0;
            node.at(i, 1) = 1.0;
        } else {
            node.at(i, 0) = 4.0;
            node.at(i, 1) = 2.0;
        }
    }
    vorn::testing::shuffle_rows(node, rng);
    // Variable 0's own best; then, where the straightforward search of
    // variable 1's 201 prefixes is quick enough, the node's on every thread count.
    const Expected own = vorn::testing::straightforward_factor_split(node, k, 2, {FactorSearch::subset, FactorSearch::none});
    EXPECT_EQ(own.variable, 0);
    EXPECT_EQ(own.left_size, 100000);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * 2), totals(2 * static_cast<std::size_t>(k));
    vorn::CodedNode coded{n, 2, k, codes.data(), totals.data()};
    ASSERT_TRUE(coded.read(vorn::NodeData{node.data.data(), n, 2}));
    vorn::SubsetScratch scratch;
    ASSERT_TRUE(scratch.allocate(n, 2, k));
    Found found;
    found.sides.resize(static_cast<std::size_t>(k));
    vorn::best_subset_of_variable(coded, 0, vorn::coded_node_criterion(coded, scratch.left_shares),
                                        SubsetOptions{}, scratch, found.split, found.sides.data());
    expect_same(found, own, sides_of(node, k, own), true);
#ifndef VORN_SANITIZED
    expect_reference(node, k, 2, "threshold");
#endif
}

// The ordered prefixes against the straightforward ones (the ordering
// restated from its documentation, every prefix's children scored by crit):
// above 16 levels under the exhaustive mode and at any count under the
// ordered mode; few prefixes are scored one by one, many bounded first.
TEST(SubsetSearch, OrderedPrefixesMatchTheStraightforwardSearch) {
    Rng rng(vorn::testing::case_seed(4242));
#ifdef VORN_SANITIZED
    const long cases = vorn::testing::case_count(40);
#else
    const long cases = vorn::testing::case_count(300);
#endif
    const std::int32_t smallest[] = {2, 3, 7};
    for (long t = 0; t < cases; ++t) {
        const auto family = static_cast<Family>(t % static_cast<long>(Family::count));
        const bool many = t % 2 == 0;
        const std::int32_t k = many ? 17 + rng.below(t % 6 == 0 ? 400 : 40) : 2 + rng.below(15);
        const std::int32_t n = 20 + rng.below(t % 6 == 0 ? 600 : 300), p = 1 + rng.below(4);
        const HostNode node = make_node(family, rng, n, p, k);
        const SubsetMode mode = many ? SubsetMode::exhaustive : SubsetMode::ordered;
        expect_reference(node, k, smallest[rng.below(3)],
                         std::string(name(family)) + " case " + std::to_string(t) + " n " + std::to_string(n) +
                             " p " + std::to_string(p) + " k " + std::to_string(k),
                         mode);
        // The prefixes are subsets: never better than every subset.
        if (!many && fast_subset_split(node, k, 2, 1).split.criterion > fast_subset_split(node, k, 2, 1, mode).split.criterion)
            ADD_FAILURE() << "prefixes better than every subset, case " << t;
        if (::testing::Test::HasFailure()) return;
    }
}

// Many levels across the share threshold: 100,600 observations, one level
// of 100,000 and 600 carried once, so that prefixes put children on both
// sides of 10^5 observations and cells carried once are dropped or kept by
// the child's size; 600 levels make the bounded sweep the path. Variable
// 0's own best, against the straightforward prefixes of variable 0 alone.
TEST(SubsetSearch, OrderedPrefixesOfManyLevelsAcrossTheShareThreshold) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "600 prefixes of 10^5 observations through the straightforward search";
#endif
    Rng rng(100600);
    const std::int32_t singles = 600, n = 100000 + singles, k = singles + 1;
    HostNode data = vorn::testing::empty_node(n, 2);
    for (std::int32_t i = 0; i < n; ++i) {
        const bool single = i < singles;
        data.at(i, 0) = single ? 2.0 + i : 1.0;
        data.at(i, 1) = single ? 1.0 + rng.below(3) : rng.below(10) == 0 ? 2.0 : 1.0;
    }
    vorn::testing::shuffle_rows(data, rng);
    const Expected expected = vorn::testing::straightforward_factor_split(data, k, 2, {FactorSearch::subset, FactorSearch::none});
    ASSERT_EQ(expected.variable, 0);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * 2), totals(2 * static_cast<std::size_t>(k));
    vorn::CodedNode node{n, 2, k, codes.data(), totals.data()};
    ASSERT_TRUE(node.read(vorn::NodeData{data.data.data(), n, 2}));
    vorn::SubsetScratch scratch;
    ASSERT_TRUE(scratch.allocate(n, 2, k));
    const double g = vorn::coded_node_criterion(node, scratch.left_shares);
    Found found;
    found.sides.resize(static_cast<std::size_t>(k));
    vorn::best_subset_of_variable(node, 0, g, SubsetOptions{}, scratch, found.split, found.sides.data());
    expect_same(found, expected, sides_of(data, k, expected), false);
}

// Each level's counts come from a table of every level's counts when it
// fits and from the rows grouped by level otherwise: the same answer either
// way, for the exhaustive search and the prefixes.
TEST(SubsetSearch, LevelCountsFromTheRowsGiveTheTablesAnswer) {
    Rng rng(777);
    for (long t = 0; t < 60; ++t) {
        // Up to 400 categories: levels of a few rows are sorted, larger ones tallied.
        const std::int32_t k = 2 + rng.below(t % 3 == 0 ? 15 : t % 3 == 1 ? 60 : 400);
        const std::int32_t n = 20 + rng.below(600), p = 1 + rng.below(4);
        const HostNode data = make_node(static_cast<Family>(t % static_cast<long>(Family::count)), rng, n, p, k);
        std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * p), totals(static_cast<std::size_t>(p) * k);
        vorn::CodedNode node{n, p, k, codes.data(), totals.data()};
        ASSERT_TRUE(node.read(vorn::NodeData{data.data.data(), n, p}));
        vorn::SubsetScratch table, rows;
        ASSERT_TRUE(table.allocate(n, p, k) && rows.allocate(n, p, k));
        ASSERT_TRUE(rows.level_table.allocate(1));  // no level's counts fit
        const double g = vorn::coded_node_criterion(node, table.left_shares);
        for (const SubsetMode mode : {SubsetMode::exhaustive, SubsetMode::ordered}) {
            const SubsetOptions options{2 + rng.below(3), mode, 1};
            for (std::int32_t j = 0; j < p; ++j) {
                SubsetSplit a, b;
                std::vector<LevelSide> sides_a(static_cast<std::size_t>(k)), sides_b(static_cast<std::size_t>(k));
                vorn::best_subset_of_variable(node, j, g, options, table, a, sides_a.data());
                vorn::best_subset_of_variable(node, j, g, options, rows, b, sides_b.data());
                SCOPED_TRACE("case " + std::to_string(t) + " variable " + std::to_string(j));
                EXPECT_EQ(a.variable, b.variable);
                EXPECT_SAME_BITS(a.criterion, b.criterion);
                EXPECT_EQ(a.rank, b.rank);
                EXPECT_EQ(a.left_size, b.left_size);
                EXPECT_TRUE(sides_a == sides_b);
            }
        }
    }
}

}  // namespace
