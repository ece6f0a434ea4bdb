// The fast mixed search against the straightforward one, bit for bit, on
// seeded mixed tables of every family and on 1, 2, 3 and 8 threads; and a
// tree grown node by node with the fast search against the straightforward
// mixed grower. VORN_SPLIT_CASES sets the number of nodes and VORN_SPLIT_SEED
// the seed, for the soak.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_tree.hpp"

namespace {

using vorn::LevelSide;
using vorn::MixedAnswer;
using vorn::testing::bits;
using vorn::testing::Mixed;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

#ifdef VORN_SANITIZED
// Default number of nodes for the sanitized build, less than a sixth of the other build's, since
// each case runs the straightforward search as well as the fast one.
constexpr long node_cases = 450;
constexpr long tree_cases = 8;
#else
constexpr long node_cases = 3000;
constexpr long tree_cases = 40;
#endif

// The summary counts a node only when the thread count is 1, and three cases in four run on that
// entry alone, so 1 has to stay in the list.
constexpr std::int32_t thread_counts[] = {1, 2, 3, 8};

// One search's result. The sides are indexed by category code minus one and carry meaning only
// when the answer is a subset.
struct Found {
    MixedAnswer answer;
    std::vector<LevelSide> sides;
};

// Doubles are compared by their bits, not with ==: two NaN thresholds of the same pattern, as a
// subset split carries, count as equal, while 0.0 and -0.0 differ. Both sides vectors must hold at
// least the given number of categories.
bool same(const Found &a, const Found &b, std::int32_t categories) {
    const vorn::SplitAnswer &x = a.answer.split, &y = b.answer.split;
    if (x.status != y.status || x.variable != y.variable || x.left != y.left || bits(x.threshold) != bits(y.threshold) ||
        bits(x.criterion) != bits(y.criterion) || a.answer.subset != b.answer.subset)
        return false;
    // For a cut the variable, left size, threshold and criterion settle the split, so rank and
    // sides are left out of the comparison.
    if (!a.answer.subset) return true;
    return a.answer.rank == b.answer.rank &&
           std::equal(a.sides.begin(), a.sides.begin() + categories, b.sides.begin());
}

std::string describe(const Found &f) {
    char text[200];
    const vorn::SplitAnswer &a = f.answer.split;
    // The %a format prints each double exactly in hexadecimal, so answers that differ only in the
    // last bit still read differently in a failure message.
    std::snprintf(text, sizeof text, "variable %d left %d threshold %a criterion %a%s%s rank %u", a.variable, a.left,
                  a.threshold, a.criterion, f.answer.subset ? " subset" : "", a.refused() ? " refused" : "", f.answer.rank);
    return text;
}

Found reference(const MixedTable &t, std::int32_t smallest_child) {
    Found f;
    // Every level starts as absent, here and in the fast run, so an entry that neither search
    // writes compares equal.
    f.sides.assign(static_cast<std::size_t>(t.largest_categories()), LevelSide::absent);
    const vorn::testing::CategoricalLevelOrdering ordering(t);
    f.answer = vorn::mixed_reference_split(t.data(), t.vars(), smallest_child, &ordering, f.sides.data());
    return f;
}

Found fast(const MixedTable &t, std::int32_t smallest_child, std::int32_t threads, vorn::SearchStats &stats) {
    Found f;
    f.sides.assign(static_cast<std::size_t>(t.largest_categories()), LevelSide::absent);
    const vorn::testing::CategoricalLevelOrdering ordering(t);
    vorn::MixedSearchOptions options;
    options.smallest_child = smallest_child;
    options.workers = threads;  // a count without a pool: every worker at every job, however small
    f.answer = vorn::mixed_split(t.data(), t.vars(), options, &ordering, f.sides.data(), &stats);
    return f;
}

// Sums for one family over its single-thread runs; they feed the printed summary and no
// expectation.
struct Tally {
    long nodes = 0, fast = 0;
    std::int64_t admissible = 0, exact = 0;
};

TEST(MixedSearchDifferential, EveryFamilyMatchesTheReferenceOnEveryThreadCount) {
    const long cases = vorn::testing::case_count(node_cases);
    constexpr int families = static_cast<int>(Mixed::count);
    Tally tally[families];
    // All cases draw from this one stream, so a table depends on every draw before it: repeating
    // case c means running from case 0 with the same seed, and an added draw changes all later
    // cases.
    Rng rng(vorn::testing::case_seed(20270101));
    long mismatches = 0;
    for (long c = 0; c < cases; ++c) {
        const auto family = static_cast<Mixed>(c % families);
        const bool many = family == Mixed::many_levels;
        const std::int32_t n = vorn::testing::node_size(rng, many ? 70 : 110);
        const std::int32_t p = 1 + rng.below(many ? 4 : 7);
        const MixedTable t = vorn::testing::make_mixed(family, rng, n, p);
        // One case in four draws a smallest child from 2 to 6; the others use 2.
        const std::int32_t smallest = rng.below(4) == 0 ? 2 + rng.below(5) : 2;
        // The expected answer is computed once per case and serves every thread count.
        const Found expected = reference(t, smallest);
        for (const std::int32_t threads : thread_counts) {
            // Every node on one thread, every fourth on each count of several.
            if (threads > 1 && c % 4 != 0) continue;
            vorn::SearchStats stats;
            const Found actual = fast(t, smallest, threads, stats);
            // Counting only this run enters a node once; otherwise every fourth case would be
            // counted four times.
            if (threads == 1) {
                Tally &f = tally[static_cast<int>(family)];
                ++f.nodes;
                f.fast += stats.fast_path;
                f.admissible += stats.admissible_cuts;
                f.exact += stats.exact_evaluations;
            }
            if (same(actual, expected, t.largest_categories())) continue;
            // Every mismatch is counted but only the first eight are described: the ninth finds
            // the counter at 8 and prints nothing, yet still fails the final expectation.
            if (mismatches++ < 8)
                ADD_FAILURE() << "case " << c << " " << name(family) << " n=" << n << " p=" << t.node.p
                              << " threads=" << threads << " smallest child=" << smallest
                              << "\n  fast:      " << describe(actual) << "\n  reference: " << describe(expected);
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int f = 0; f < families; ++f)
        std::printf("  %-20s %5ld nodes, %5ld fast, %8lld candidates, %6lld scored literally\n", name(static_cast<Mixed>(f)),
                    tally[f].nodes, tally[f].fast, static_cast<long long>(tally[f].admissible),
                    static_cast<long long>(tally[f].exact));
}

// A tree grown node by node with the fast search on every thread count is
// the straightforward mixed grower's, node for node and leaf for leaf.
TEST(MixedSearchDifferential, TreesGrownWithTheFastSearchAreTheStraightforwardTrees) {
    const long cases = vorn::testing::case_count(tree_cases);
    Rng rng(vorn::testing::case_seed(20270102));
    static const Mixed families[] = {Mixed::latent_classes, Mixed::default_weights, Mixed::ties, Mixed::zero_weights,
                                     Mixed::identical_columns, Mixed::normal_and_uniform};
    for (long c = 0; c < cases; ++c) {
        // The modulus must equal the length of the family list above.
        const Mixed family = families[c % 6];
        const std::int32_t n = 30 + rng.below(250), p = 2 + rng.below(6);
        const MixedTable t = vorn::testing::make_mixed(family, rng, n, p);
        vorn::tree::TreeControl control;
        control.min_size = 2 + rng.below(4);
        control.max_depth = 2 + rng.below(3);
        const vorn::tree::GrownTree expected = vorn::testing::StraightforwardMixedGrower(t, control).grow();
        for (const std::int32_t threads : thread_counts) {
            // The grower calls this in place of its default search, passing the node's table, the
            // smallest child, the level ordering and the buffer for the sides.
            const auto search = [threads](const MixedTable &node, std::int32_t smallest, const vorn::PrefixOrdering &ordering,
                                          LevelSide *sides) {
                vorn::MixedSearchOptions options;
                options.smallest_child = smallest;
                options.workers = threads;  // a count without a pool: every worker at every job, however small
                return vorn::mixed_split(node.data(), node.vars(), options, &ordering, sides);
            };
            const vorn::tree::GrownTree grown = vorn::testing::StraightforwardMixedGrower(t, control, search).grow();
            // An empty string means that the trees agree; otherwise the failure shows the text
            // describing the difference.
            EXPECT_EQ(vorn::testing::tree_difference(grown, expected), "")
                << "case " << c << " " << name(family) << " n=" << n << " p=" << p << " threads=" << threads;
        }
    }
}

}  // namespace
