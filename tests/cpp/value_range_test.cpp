// Tables the fast search once declined for their values, at the sizes where
// that refused the call: blocks of zeros (a node whose every value is zero
// has no cut), sparse indicators, zero-inflated counts, one value of 1e130
// among normal ones, values near 1e-125. Each is answered on the fast path
// with the straightforward search's bits, by the library's split and surr
// and by the tree engine, on 1, 2, 3 and 8 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "bits.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "split_families.hpp"
#include "straightforward_tree.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::HostNode;
using vorn::testing::Rng;

#ifdef VORN_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

void expect_same(const vorn::SplitAnswer &actual, const vorn::SplitAnswer &expected, const std::string &label) {
    EXPECT_FALSE(actual.refused()) << label;
    EXPECT_EQ(actual.variable, expected.variable) << label;
    EXPECT_EQ(bits(actual.threshold), bits(expected.threshold)) << label;
    EXPECT_EQ(bits(actual.criterion), bits(expected.criterion)) << label;
}

// The fast search on every thread count, and split and surr as a host calls
// them, against the straightforward search.
void expect_reference_answer(const HostNode &node, const std::string &label) {
    const vorn::SplitAnswer expected = vorn::reference_split(node.data.data(), node.n, node.p, 0);
    ASSERT_FALSE(expected.refused()) << label;
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        vorn::SearchOptions options;
        options.threads = threads;
        vorn::SearchStats stats;
        const vorn::SplitAnswer actual = vorn::fast_split(node.data.data(), node.n, node.p, 0, &stats, options);
        EXPECT_TRUE(stats.fast_path) << label << " threads " << threads;
        expect_same(actual, expected, label + " threads " + std::to_string(threads));
    }
    const std::int32_t n = node.n, p = node.p, kind = 0;
    vorn::SplitAnswer by_split, by_surr;
    by_split.variable = by_surr.variable = 0;
    split(node.data.data(), &n, &p, &kind, &by_split.threshold, &by_split.variable, &by_split.criterion);
    const double ignored = 0.0;
    surr(node.data.data(), &n, &p, &kind, &ignored, &by_surr.threshold, &by_surr.variable, &by_surr.criterion);
    expect_same(by_split, expected, label + " split");
    expect_same(by_surr, expected, label + " surr");
}

// The engine's tree against the straightforward one, on every thread count.
void expect_straightforward_tree(const HostNode &node, vorn::tree::TreeControl control, const std::string &label) {
    const vorn::tree::GrownTree expected = vorn::testing::StraightforwardGrower(node, control).grow();
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        vorn::tree::GrownTree tree;
        std::string message;
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message),
                  vorn::Status::ok)
            << label << ": " << message;
        EXPECT_EQ(vorn::testing::tree_difference(tree, expected), "") << label << " threads " << threads;
    }
}

// R's defaults for grow_tree.
vorn::tree::TreeControl r_defaults() {
    vorn::tree::TreeControl control;
    control.min_size = 5;
    control.max_depth = 4;
    control.min_decrease = 0.01;
    return control;
}

TEST(ValueRange, BlocksOfZerosAreAnsweredAtOnce) {
    // 40,000 zeros then 40,000 ones: the root cuts them apart, and the child
    // of zeros has no cut at all.
    HostNode steps = vorn::testing::empty_node(80000, 1);
    for (std::int32_t i = 40000; i < 80000; ++i) steps.at(i, 0) = 1.0;
    expect_straightforward_tree(steps, r_defaults(), "zeros then ones");

    // Nodes of zeros alone, -0 among them, one column or three: the
    // no-cut answer, whose default threshold takes the sign of the zeros the
    // index sort puts second and third.
    Rng rng(3);
    for (const std::int32_t p : {1, 3}) {
        HostNode zeros = vorn::testing::empty_node(40000, p);
        for (double &x : zeros.data) x = rng.below(3) == 0 ? -0.0 : 0.0;
        expect_reference_answer(zeros, "zeros, p = " + std::to_string(p));
    }
    // A constant of any magnitude, beyond the overflow guard too.
    HostNode constant = vorn::testing::empty_node(30000, 2);
    for (std::int32_t i = 0; i < constant.n; ++i) constant.at(i, 0) = 1e300, constant.at(i, 1) = -3.5;
    expect_reference_answer(constant, "constant 1e300");
}

TEST(ValueRange, SparseIndicatorsAndZeroInflatedCountsGrowTheStraightforwardTree) {
    Rng rng(18);
    const std::int32_t n = sanitized ? 20000 : 200000;
    HostNode indicators = vorn::testing::empty_node(n, 3);
    for (double &x : indicators.data) x = rng.below(50) == 0 ? 1.0 : 0.0;
    vorn::tree::TreeControl control = r_defaults();
    expect_straightforward_tree(indicators, control, "sparse indicators");

    // Zero-inflated counts beside a column of zeros, grown without a
    // smallest decrease so that the all-zero children are searched.
    HostNode counts = vorn::testing::empty_node(n / 2, 3);
    for (std::int32_t i = 0; i < counts.n; ++i) {
        counts.at(i, 0) = rng.below(3) == 0 ? 1.0 + rng.below(4) : 0.0;
        counts.at(i, 1) = rng.below(10) == 0 ? rng.below(3) : 0.0;
    }
    control.min_decrease = 0.0;
    control.max_depth = 6;
    expect_straightforward_tree(counts, control, "zero-inflated counts");
}

TEST(ValueRange, ExtremeMagnitudesGiveTheStraightforwardBits) {
    // 2 x 10^4 observations of two variables, as the refused calls had; the
    // straightforward search takes a few seconds there.
    const std::int32_t n = sanitized ? 2000 : 20000;
    Rng rng(130);
    HostNode giant = vorn::testing::empty_node(n, 2);
    for (double &x : giant.data) x = rng.normal();
    giant.at(rng.below(n), 0) = 1e130;
    expect_reference_answer(giant, "one value of 1e130");

    HostNode tiny = vorn::testing::empty_node(n, 2);
    for (double &x : tiny.data) x = 1e-125 * rng.normal();
    expect_reference_answer(tiny, "values near 1e-125");

    // Their trees, smaller: every node is searched the straightforward way.
    vorn::tree::TreeControl control = r_defaults();
    for (HostNode *node : {&giant, &tiny}) {
        HostNode part = vorn::testing::empty_node(1500, 2);
        for (std::int32_t i = 0; i < part.n; ++i)
            for (std::int32_t v = 0; v < 2; ++v) part.at(i, v) = node->at(i, v);
        part.at(7, 1) = node == &giant ? -1e130 : part.at(7, 1);
        expect_straightforward_tree(part, control, node == &giant ? "1e130 tree" : "1e-125 tree");
    }
}

}  // namespace
