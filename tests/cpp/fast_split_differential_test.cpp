// The production search against the straightforward one, bit for bit, on
// seeded nodes of every family. The test command runs the first share of
// each seeded stream, the soak (VORN_SOAK=1) all of it; VORN_SPLIT_CASES sets
// the number of nodes of the family tests and VORN_SPLIT_SEED their seed, for
// the longer differential soak (see docs/testing.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "soak.hpp"
#include "split_families.hpp"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

// Nodes of the family tests: the soak's count and the test command's share.
#ifdef VORN_SANITIZED
constexpr long continuous_cases = 1500, continuous_quick = 300;
constexpr long categorical_cases = 1500, categorical_quick = 500;
#else
constexpr long continuous_cases = 15000, continuous_quick = 3000;
constexpr long categorical_cases = 15000, categorical_quick = 5000;
#endif

bool same_answer(const vorn::SplitAnswer &a, const vorn::SplitAnswer &b) {
    return a.status == b.status && a.variable == b.variable &&
           bits(a.threshold) == bits(b.threshold) && bits(a.criterion) == bits(b.criterion);
}

std::string describe(const vorn::SplitAnswer &a) {
    char text[160];
    std::snprintf(text, sizeof text, "variable %d threshold %a criterion %a%s", a.variable,
                  a.threshold, a.criterion, a.refused() ? " refused" : "");
    return text;
}

// Compares one node under one kind; returns false (and reports) on a mismatch.
bool agrees(const HostNode &node, std::int32_t kind, const std::string &label,
            vorn::SearchStats &stats, vorn::SearchOptions options = {}) {
    const vorn::SplitAnswer expected =
        vorn::reference_split(node.data.data(), node.n, node.p, kind, options.smallest_child);
    const vorn::SplitAnswer actual =
        vorn::fast_split(node.data.data(), node.n, node.p, kind, &stats, options);
    if (same_answer(actual, expected)) return true;
    ADD_FAILURE() << label << " n=" << node.n << " p=" << node.p << " kind=" << kind
                  << " threads=" << options.threads << " smallest child=" << options.smallest_child
                  << "\n  fast:      " << describe(actual)
                  << "\n  reference: " << describe(expected);
    return false;
}

struct Tally {
    long nodes = 0, fast = 0, mismatches = 0;
    std::int64_t admissible = 0, candidates = 0, exact = 0;
    void add(const vorn::SearchStats &s, bool ok) {
        ++nodes;
        fast += s.fast_path;
        mismatches += !ok;
        admissible += s.admissible_cuts;
        candidates += s.candidates;
        exact += s.exact_evaluations;
    }
};

TEST(FastSplitDifferential, ContinuousFamiliesMatchTheReferenceBitForBit) {
    const long cases = vorn::testing::case_count(vorn::testing::soak_count(continuous_quick, continuous_cases));
    constexpr int families = static_cast<int>(Continuous::count);
    Tally tally[families];
    Rng rng(vorn::testing::case_seed(20261222));
    for (long c = 0; c < cases; ++c) {
        const auto family = static_cast<Continuous>(c % families);
        const std::int32_t n = vorn::testing::node_size(rng, 220);
        const std::int32_t p = 1 + rng.below(12);
        const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
        vorn::SearchStats stats;
        const bool ok = agrees(node, 0, std::string(name(family)) + " case " + std::to_string(c), stats);
        tally[static_cast<int>(family)].add(stats, ok);
        if (tally[static_cast<int>(family)].mismatches > 5) break;
    }
    for (int f = 0; f < families; ++f) {
        const Tally &t = tally[f];
        std::printf("%-20s nodes %7ld  fast %7ld  cuts %10lld  passed filter %8lld  exact %8lld\n",
                    name(static_cast<Continuous>(f)), t.nodes, t.fast,
                    static_cast<long long>(t.admissible), static_cast<long long>(t.candidates),
                    static_cast<long long>(t.exact));
        EXPECT_EQ(t.mismatches, 0) << name(static_cast<Continuous>(f));
        // Every family except the out-of-range ones reaches the fast path.
        if (static_cast<Continuous>(f) != Continuous::mixed_scales) EXPECT_GT(t.fast, 0);
    }
}

TEST(FastSplitDifferential, CategoricalFamiliesMatchTheReferenceBitForBit) {
    const long cases = vorn::testing::case_count(vorn::testing::soak_count(categorical_quick, categorical_cases));
    static const std::int32_t kinds[] = {1, 2, 3, 5, 10};
    constexpr int families = static_cast<int>(Categorical::count);
    Tally tally[families];
    Rng rng(vorn::testing::case_seed(7));
    for (long c = 0; c < cases; ++c) {
        const auto family = static_cast<Categorical>(c % families);
        const std::int32_t k = kinds[rng.below(5)];
        const std::int32_t n = vorn::testing::node_size(rng, 220);
        const std::int32_t p = 1 + rng.below(8);
        const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        vorn::SearchStats stats;
        const bool ok = agrees(node, k, std::string(name(family)) + " case " + std::to_string(c), stats);
        tally[static_cast<int>(family)].add(stats, ok);
        if (tally[static_cast<int>(family)].mismatches > 5) break;
    }
    for (int f = 0; f < families; ++f) {
        EXPECT_EQ(tally[f].mismatches, 0) << name(static_cast<Categorical>(f));
        EXPECT_GT(tally[f].fast, 0) << name(static_cast<Categorical>(f));
    }
}

// The answer never depends on the number of threads, and a larger smallest
// child is the straightforward search with that admissibility rule, bit for
// bit: every pair of the two, on every family of both criteria.
TEST(FastSplitDifferential, ThreadsAndSmallestChildrenMatchTheReference) {
#ifdef VORN_SANITIZED
    const long cases = 40;
#else
    const long cases = vorn::testing::soak_count(100, 400);
#endif
    static const std::int32_t kinds[] = {2, 3, 10};
    Rng rng(vorn::testing::case_seed(31));
    for (const std::int32_t threads : {1, 2, 3, 8})
        for (const std::int32_t smallest : {2, 3, 7, 25}) {
            long mismatches = 0;
            // Every thread granted however small the node, so that the threaded paths run.
            const vorn::SearchOptions options{smallest, threads, nullptr, 0.0};
            for (long c = 0; c < cases && mismatches < 5; ++c) {
                const std::int32_t n = vorn::testing::node_size(rng, 160);
                const std::int32_t p = 1 + rng.below(c % 4 == 0 ? 40 : 10);
                vorn::SearchStats stats;
                if (c % 2 == 0) {
                    const auto family = static_cast<Continuous>(c / 2 % static_cast<long>(Continuous::count));
                    const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
                    mismatches += !agrees(node, 0, name(family), stats, options);
                } else {
                    const auto family = static_cast<Categorical>(c / 2 % static_cast<long>(Categorical::count));
                    const std::int32_t k = kinds[rng.below(3)];
                    const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
                    mismatches += !agrees(node, k, name(family), stats, options);
                }
            }
            EXPECT_EQ(mismatches, 0) << "threads " << threads << ", smallest child " << smallest;
        }
}

// Nodes past the batched verification's cache blocks of 2048 positions, on
// the adversarial families (ties, offsets, outlier runs, mirror images,
// copied columns), at every thread count: the verification's lanes cross
// block edges and split their work among threads.
TEST(FastSplitDifferential, NodesPastTheVerificationBlocksMatchAtEveryThreadCount) {
    static const Continuous families[] = {Continuous::normal, Continuous::offset_normal,
                                          Continuous::tied_beside_precise, Continuous::outlier_runs,
                                          Continuous::mirror, Continuous::copied_columns};
#ifdef VORN_SANITIZED
    const int nodes_per_family = 1;
#else
    const int nodes_per_family = 4;
#endif
    Rng rng(vorn::testing::case_seed(2048));
    for (const Continuous family : families)
        for (int c = 0; c < nodes_per_family; ++c) {
            const std::int32_t n = 2049 + rng.below(1500), p = 1 + rng.below(3);
            const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
            const vorn::SplitAnswer expected = vorn::reference_split(node.data.data(), n, p, 0);
            for (const std::int32_t threads : {1, 2, 3, 8}) {
                vorn::SearchStats stats;
                vorn::SearchOptions options;
                options.threads = threads;
                options.worker_work = 0.0;
                const vorn::SplitAnswer actual = vorn::fast_split(node.data.data(), n, p, 0, &stats, options);
                EXPECT_TRUE(stats.fast_path) << name(family);
                EXPECT_TRUE(same_answer(actual, expected))
                    << name(family) << " n=" << n << " p=" << p << " threads=" << threads
                    << "\n  fast:      " << describe(actual) << "\n  reference: " << describe(expected);
            }
        }
}

// Codes of many categories: more runs than are scored one by one, so every
// cut is bounded first from tallies of the children's counts and only those
// that can be the best are scored; on every thread count and smallest
// child, on codes spread over the categories, carried mostly once, shared
// by the variables, or of one category beside a few rare ones.
TEST(FastSplitDifferential, CategoricalCutsOfManyCategoriesMatchTheReference) {
#ifdef VORN_SANITIZED
    const long cases = vorn::testing::case_count(40);
#else
    const long cases = vorn::testing::case_count(400);
#endif
    static const std::int32_t kinds[] = {20, 60, 300, 2000};
    Rng rng(vorn::testing::case_seed(2000));
    long mismatches = 0;
    std::int64_t admissible = 0, exact = 0;
    for (long c = 0; c < cases && mismatches < 5; ++c) {
        const std::int32_t k = kinds[rng.below(4)], n = 20 + rng.below(c % 8 == 0 ? 1500 : 300), p = 1 + rng.below(4);
        HostNode node = vorn::testing::make_categorical(
            c % 3 == 0 ? Categorical::uniform : c % 3 == 1 ? Categorical::biased : Categorical::identical, rng, n, p, k);
        if (c % 4 == 3)  // codes carried once, in order, beside code 1
            for (std::int32_t i = 0; i < n; ++i) node.at(i, 0) = i % 3 == 0 ? 1.0 : 1.0 + (i % k);
        const vorn::SearchOptions options{std::vector<std::int32_t>{2, 3, 7}[c % 3], std::vector<std::int32_t>{1, 2, 3, 8}[c % 4]};
        vorn::SearchStats stats;
        mismatches += !agrees(node, k, "many categories, case " + std::to_string(c), stats, options);
        admissible += stats.admissible_cuts;
        exact += stats.exact_evaluations;
    }
    EXPECT_EQ(mismatches, 0);
    // The bounds leave most cuts unscored.
    EXPECT_LT(exact * 4, admissible);
}

// Cuts of many runs across the share threshold: 200,003 observations, the
// split variable in 40 runs of about 5,000, so that children lie on both
// sides of 10^5 observations, and a variable with 300 categories carried
// once and a few carried twice, whose cells a child of 10^5 or more drops.
TEST(FastSplitDifferential, CategoricalCutsOfManyRunsAcrossTheShareThreshold) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "hundreds of cuts of 2 x 10^5 observations through the straightforward search";
#endif
    Rng rng(200003);
    const std::int32_t n = 200003, k = 400;
    HostNode node = vorn::testing::empty_node(n, 2);
    for (std::int32_t i = 0; i < n; ++i) {
        node.at(i, 0) = 1.0 + i / 5001;
        node.at(i, 1) = i % 601 == 0 ? 2.0 + (i / 601) % 300 : i % 3 == 0 ? 1.0 : 2.0;
    }
    vorn::testing::shuffle_rows(node, rng);
    for (const std::int32_t threads : {1, 3}) {
        vorn::SearchStats stats;
        EXPECT_TRUE(agrees(node, k, "threshold, threads " + std::to_string(threads), stats, vorn::SearchOptions{2, threads}));
        EXPECT_TRUE(stats.fast_path);
    }
}

// Cuts that the share threshold tells apart, among more runs than are
// scored one by one: variable 1 holds A (99,899 rows, 100 of which carry a
// category of variable 2 once) below S (100 rows, each a category of its
// own), E (one row) and B (400 rows in 27 codes). The cut after E leaves
// 10^5 observations on the left, where the 200 categories carried once are
// dropped; the cuts after A and after S keep them in smaller children. The
// bounds must know which cells a child's size drops.
TEST(FastSplitDifferential, CategoricalShareThresholdDecidesBetweenCloseCuts) {
    Rng rng(99899);
    const std::int32_t a = 99899, n = a + 100 + 1 + 400, k = 202;
    HostNode node = vorn::testing::empty_node(n, 2);
    for (std::int32_t i = 0; i < n; ++i) {
        const bool in_a = i < a, in_s = !in_a && i < a + 100, in_e = i == a + 100;
        node.at(i, 0) = in_a ? 1.0 : in_s ? 2.0 : in_e ? 3.0 : 4.0 + (i % 27);
        node.at(i, 1) = in_a ? (i < 100 ? 3.0 + i : 1.0) : in_s ? 103.0 + (i - a) : in_e ? 1.0 : 2.0;
    }
    vorn::testing::shuffle_rows(node, rng);
    vorn::SearchStats stats;
    EXPECT_TRUE(agrees(node, k, "close cuts", stats));
    const vorn::SplitAnswer answer = vorn::fast_split(node.data.data(), n, 2, k);
    EXPECT_EQ(answer.variable, 1);
    EXPECT_EQ(answer.threshold, 3.5);
}

// Kinds outside 1..k's contract: k <= 0 and negative kinds make every
// non-empty entropy NaN, so no cut is taken; codes past k likewise.
TEST(FastSplitDifferential, CategoricalKindsOutsideTheContractMatch) {
    Rng rng(11);
    for (const std::int32_t kind : {-3, -1, 4}) {
        for (int c = 0; c < 40; ++c) {
            const std::int32_t n = 4 + rng.below(40), p = 1 + rng.below(4);
            const HostNode node = vorn::testing::make_categorical(Categorical::uniform, rng, n, p, 6);
            vorn::SearchStats stats;
            EXPECT_TRUE(agrees(node, kind, "kind " + std::to_string(kind), stats));
        }
    }
}

// A code carried once counts in a child of N observations only while
// 1/N > 1e-5 (for N = 1e5 the share is the double 1e-5 itself). The one cut
// of these nodes leaves 3 observations on the left and N on the right, where
// variable 2 carries code 2 once; it is the answer, so the term shows in the
// criterion's bits.
TEST(FastSplitDifferential, CategoricalShareThresholdAtOneHundredThousand) {
    double criteria[3];
    int row = 0;
    for (const std::int32_t right : {99999, 100000, 100001}) {
        const std::int32_t n = right + 3;
        HostNode node = vorn::testing::empty_node(n, 2);
        for (std::int32_t i = 0; i < n; ++i) {
            node.at(i, 0) = i < 3 ? 1.0 : 2.0;
            node.at(i, 1) = i == n - 1 ? 2.0 : 1.0;
        }
        vorn::SearchStats stats;
        EXPECT_TRUE(agrees(node, 2, "share threshold, right child " + std::to_string(right), stats));
        EXPECT_TRUE(stats.fast_path);
        EXPECT_EQ(stats.exact_evaluations, 1);
        const vorn::SplitAnswer answer = vorn::fast_split(node.data.data(), n, 2, 2);
        EXPECT_EQ(answer.variable, 1);
        EXPECT_EQ(answer.threshold, 1.5);
        criteria[row++] = answer.criterion;
    }
    // With the lone code's term the criterion is about (ln N + 1) / n, without
    // it about 1 / n: the term counts below 1e5 observations only.
    EXPECT_GT(criteria[0], 5.0 * criteria[1]);
    EXPECT_LT(criteria[1], 2e-5);
    EXPECT_LT(criteria[2], 2e-5);
}

// Larger continuous nodes: fewer, but with many cuts each, where the filter
// must still leave only a small share of cuts to exact evaluation; a bound
// that became infinite (for instance through an overflowing product at the
// 1e100 scale) would let every cut through without changing any answer.
TEST(FastSplitDifferential, FilterLeavesFewCutsOnLargerNodes) {
    struct Row {
        Continuous family;
        double largest_share;  // of admissible cuts passing the filter
    };
    const Row rows[] = {{Continuous::normal, 0.05},       {Continuous::offset_normal, 0.05},
                        {Continuous::clusters, 0.05},     {Continuous::huge_scale, 0.05},
                        {Continuous::scaled_columns, 0.05}, {Continuous::decimals, 0.05}};
#ifdef VORN_SANITIZED
    const int nodes = 4;
#else
    const int nodes = 30;
#endif
    Rng rng(99);
    for (const Row &row : rows) {
        Tally t;
        for (int c = 0; c < nodes; ++c) {
            const std::int32_t n = 200 + rng.below(400), p = 1 + rng.below(12);
            const HostNode node = vorn::testing::make_continuous(row.family, rng, n, p);
            vorn::SearchStats stats;
            t.add(stats, agrees(node, 0, name(row.family), stats));
        }
        EXPECT_EQ(t.mismatches, 0);
        EXPECT_EQ(t.fast, nodes) << name(row.family);
        ASSERT_GT(t.admissible, 0);
        const double share = static_cast<double>(t.candidates) / static_cast<double>(t.admissible);
        std::printf("%-16s cuts %8lld passed %6lld (%.4f%%) exact %lld\n", name(row.family),
                    static_cast<long long>(t.admissible), static_cast<long long>(t.candidates),
                    100.0 * share, static_cast<long long>(t.exact));
        EXPECT_LT(share, row.largest_share) << name(row.family);
    }
}

}  // namespace
