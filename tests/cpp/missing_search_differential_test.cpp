// The fast search with missing values against the straightforward one, bit
// for bit, split and surrogates, on seeded mixed tables of every family with
// 0 %, 5 %, 30 % and 90 % of their cells missing, whole missing columns, the
// best variable missing on every row and rows missing everything, on 1, 2, 3
// and 8 threads; without a missing value every bit is the search's without
// missing values; and trees grown with the fast search are the
// straightforward grower's. VORN_SPLIT_CASES sets the number of nodes and
// VORN_SPLIT_SEED the seed, for the soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "split/missing_split.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/reference_search.hpp"
#include "split_families.hpp"
#include "straightforward_missing.hpp"

namespace {

using vorn::LevelSide;
using vorn::MixedAnswer;
using vorn::SurrogateList;
using vorn::testing::Mask;
using vorn::testing::Mixed;
using vorn::testing::MissingFound;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

#ifdef VORN_SANITIZED
constexpr long node_cases = 500;
constexpr long tree_cases = 12;
#else
constexpr long node_cases = 4000;
constexpr long tree_cases = 64;
#endif

constexpr std::int32_t thread_counts[] = {1, 2, 3, 8};
constexpr double rates[] = {0.0, 0.05, 0.3, 0.9};
constexpr std::int32_t surrogate_counts[] = {0, 1, 2, 5, 8};

vorn::MixedSearchOptions options_for(std::int32_t smallest_child, std::int32_t threads) {
    vorn::MixedSearchOptions options;
    options.smallest_child = smallest_child;
    options.workers = threads;  // a count without a pool: every worker at every job, however small
    options.missing = true;
    return options;
}

vorn::testing::MissingNodeSearch fast_search(std::int32_t threads, vorn::SearchStats *stats = nullptr) {
    return [threads, stats](const MixedTable &t, std::int32_t smallest, const vorn::PrefixOrdering &ordering,
                            MissingFound &found) {
        SurrogateList list = found.list();
        found.answer = vorn::missing_split(t.data(), t.vars(), options_for(smallest, threads), &ordering,
                                           found.sides.data(), list, stats);
        found.take(list);
    };
}

MissingFound search(const vorn::testing::MissingNodeSearch &how, const MixedTable &t, std::int32_t smallest,
                    std::int32_t max_surrogates) {
    MissingFound found(t.largest_categories(), max_surrogates);
    const vorn::testing::ObservedLevelOrdering ordering(t);
    how(t, smallest, ordering, found);
    return found;
}

struct Tally {
    long nodes = 0, fast = 0, split = 0, surrogates = 0, missing_split_rows = 0;
};

TEST(MissingSearchDifferential, EveryFamilyMaskAndRateMatchesTheReferenceOnEveryThreadCount) {
    const long cases = vorn::testing::case_count(node_cases);
    constexpr int families = static_cast<int>(Mixed::count), masks = static_cast<int>(Mask::count);
    Tally tally[4];
    Rng rng(vorn::testing::case_seed(20270301));
    long mismatches = 0;
    for (long c = 0; c < cases; ++c) {
        const auto family = static_cast<Mixed>(c % families);
        const auto mask = static_cast<Mask>((c / families) % masks);
        const int rate = static_cast<int>((c / (families * masks)) % 4);
        const bool many = family == Mixed::many_levels;
        const std::int32_t n = vorn::testing::node_size(rng, many ? 70 : 120);
        const std::int32_t p = 1 + rng.below(many ? 4 : 7);
        const MixedTable t = vorn::testing::make_missing(family, mask, rates[rate], rng, n, p);
        const std::int32_t smallest = rng.below(4) == 0 ? 2 + rng.below(5) : 2;
        const std::int32_t max_surrogates = surrogate_counts[rng.below(5)];
        const MissingFound expected = search(vorn::testing::straightforward_missing_search, t, smallest, max_surrogates);
        for (const std::int32_t threads : thread_counts) {
            // Every node on one thread, every fourth on each count of several.
            if (threads > 1 && c % 4 != 0) continue;
            vorn::SearchStats stats;
            const MissingFound actual = search(fast_search(threads, &stats), t, smallest, max_surrogates);
            if (threads == 1) {
                Tally &f = tally[rate];
                ++f.nodes;
                f.fast += stats.fast_path;
                f.split += expected.answer.split.left > 0;
                f.surrogates += expected.count;
                f.missing_split_rows += expected.answer.split.left > 0 ? n - expected.left - expected.right : 0;
            }
            if (same_found(actual, expected)) continue;
            if (mismatches++ < 8)
                ADD_FAILURE() << "case " << c << " " << name(family) << " " << name(mask) << " rate " << rates[rate]
                              << " n=" << n << " p=" << t.node.p << " threads=" << threads << " smallest child=" << smallest
                              << " surrogates=" << max_surrogates << "\n  fast:      " << describe(actual)
                              << "\n  reference: " << describe(expected);
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int r = 0; r < 4; ++r)
        std::printf("  %4.0f %% missing: %5ld nodes, %5ld fast, %5ld split, %6ld surrogates, %6ld rows missing the split\n",
                    100 * rates[r], tally[r].nodes, tally[r].fast, tally[r].split, tally[r].surrogates,
                    tally[r].missing_split_rows);
    // The families reach what they are for: splits taken with missing rows to place.
    EXPECT_GT(tally[2].missing_split_rows, 0);
    EXPECT_GT(tally[2].surrogates, 0);
}

// Without a missing value the search with missing values asked for is the
// search without them, to the bit: the fast ones and the straightforward
// ones, and for tables of one kind with unit weights the library's split.
TEST(MissingSearchDifferential, WithoutMissingValuesEveryBitIsTheSearchWithoutThem) {
    Rng rng(20270302);
    long compared = 0;
    for (long c = 0; c < 1500; ++c) {
        const auto family = static_cast<Mixed>(c % static_cast<int>(Mixed::count));
        if (family == Mixed::not_finite) continue;  // its NaN would be a missing value
        const std::int32_t n = vorn::testing::node_size(rng, 100), p = 1 + rng.below(6);
        MixedTable t = vorn::testing::make_mixed(family, rng, n, p);
        const bool one_kind = c % 3 == 0;
        if (one_kind) {
            const vorn::VariableKind kind = rng.below(2) ? vorn::VariableKind::continuous : vorn::VariableKind::ordered;
            const std::int32_t k = 1 + rng.below(5);
            for (std::int32_t v = 0; v < p; ++v) {
                t.kinds[v] = kind;
                t.weights[v] = 1.0;
                t.categories[v] = kind == vorn::VariableKind::continuous ? 0 : k;
                if (kind != vorn::VariableKind::continuous)
                    for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = 1.0 + rng.below(k);
            }
        }
        const std::int32_t smallest = 2 + rng.below(3);
        const vorn::testing::ObservedLevelOrdering ordering(t);
        std::vector<LevelSide> sides(static_cast<std::size_t>(t.largest_categories()));
        vorn::MixedSearchOptions plain = options_for(smallest, 1);
        plain.missing = false;
        const MixedAnswer without = vorn::mixed_split(t.data(), t.vars(), plain, &ordering, sides.data());
        const MixedAnswer reference_without = vorn::mixed_reference_split(t.data(), t.vars(), smallest, &ordering, sides.data());
        const MissingFound fast = search(fast_search(1), t, smallest, 5);
        const MissingFound reference = search(vorn::testing::straightforward_missing_search, t, smallest, 5);
        for (const MixedAnswer *a : {&fast.answer, &reference.answer, &reference_without}) {
            EXPECT_EQ(a->split.variable, without.split.variable) << "case " << c;
            EXPECT_EQ(a->split.left, without.split.left) << "case " << c;
            EXPECT_TRUE(vorn::testing::same_bits(a->split.threshold, without.split.threshold)) << "case " << c;
            EXPECT_TRUE(vorn::testing::same_bits(a->split.criterion, without.split.criterion)) << "case " << c;
        }
        if (one_kind && !t.node.data.empty()) {
            const std::int32_t kind = t.kinds[0] == vorn::VariableKind::continuous ? 0 : t.largest_categories();
            const vorn::SplitAnswer library = vorn::reference_split(t.node.data.data(), n, p, kind, smallest);
            if (n >= 3) {
                EXPECT_EQ(fast.answer.split.variable, library.variable) << "case " << c;
                EXPECT_TRUE(vorn::testing::same_bits(fast.answer.split.threshold, library.threshold)) << "case " << c;
                EXPECT_TRUE(vorn::testing::same_bits(fast.answer.split.criterion, library.criterion)) << "case " << c;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

// A tree grown with the fast search on every thread count is the
// straightforward grower's, node for node, surrogate for surrogate and leaf
// for leaf.
TEST(MissingSearchDifferential, TreesGrownWithTheFastSearchAreTheStraightforwardTrees) {
    const long cases = vorn::testing::case_count(tree_cases);
    Rng rng(vorn::testing::case_seed(20270303));
    static const Mixed families[] = {Mixed::latent_classes, Mixed::default_weights, Mixed::ties,
                                     Mixed::zero_weights,   Mixed::identical_columns, Mixed::normal_and_uniform};
    long routed = 0;
    for (long c = 0; c < cases; ++c) {
        const Mixed family = families[c % 6];
        const auto mask = static_cast<Mask>(c % static_cast<int>(Mask::count));
        const double rate = rates[(c / 6) % 4];
        const std::int32_t n = 30 + rng.below(250), p = 2 + rng.below(6);
        const MixedTable t = vorn::testing::make_missing(family, mask, rate, rng, n, p);
        vorn::tree::TreeControl control;
        control.min_size = 2 + rng.below(4);
        control.max_depth = 2 + rng.below(3);
        const std::int32_t max_surrogates = surrogate_counts[rng.below(5)];
        const vorn::testing::MissingTree expected =
            vorn::testing::StraightforwardMissingGrower(t, control, max_surrogates).grow();
        for (const vorn::testing::MissingFound &f : expected.splits) routed += f.count;
        for (const std::int32_t threads : thread_counts) {
            const vorn::testing::MissingTree grown =
                vorn::testing::StraightforwardMissingGrower(t, control, max_surrogates, fast_search(threads)).grow();
            EXPECT_EQ(vorn::testing::missing_tree_difference(grown, expected), "")
                << "case " << c << " " << name(family) << " " << name(mask) << " rate " << rate << " n=" << n
                << " p=" << p << " threads=" << threads;
        }
    }
    EXPECT_GT(routed, 0);
}

}  // namespace
