// The production search against the straightforward one, bit for bit, on
// seeded nodes of every family. VORN_SPLIT_CASES sets the number of nodes
// per test and VORN_SPLIT_SEED the seed, for the soak (see the README).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bits.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "split_families.hpp"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

#ifdef VORN_SANITIZED
constexpr long continuous_cases = 1500;
constexpr long categorical_cases = 1500;
#else
constexpr long continuous_cases = 15000;
constexpr long categorical_cases = 15000;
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
    const long cases = vorn::testing::case_count(continuous_cases);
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
    const long cases = vorn::testing::case_count(categorical_cases);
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
    const long cases = 400;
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
