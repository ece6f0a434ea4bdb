// The tree engine against the straightforward grower (straightforward_tree.hpp;
// with smallest child 2 each node's answer is also checked against the
// library's split of the node): every node's bits and every observation's
// leaf must agree, for every thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/reference_search.hpp"
#include "split_families.hpp"
#include "straightforward_tree.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;
using vorn::testing::StraightforwardGrower;
using vorn::tree::GrownTree;
using vorn::tree::TreeControl;
using vorn::tree::TreeNode;

bool finite(const HostNode &node) {
    return std::all_of(node.data.begin(), node.data.end(), [](double x) { return std::isfinite(x); });
}

// With smallest child 2 the straightforward search's answer is the
// library's split of the node.
void expect_library_split(const HostNode &node, std::int32_t kind, const vorn::SplitAnswer &answer) {
    double threshold = 0, criterion = 0;
    std::int32_t variable = 0, n = node.n, p = node.p;
    split(node.data.data(), &n, &p, &kind, &threshold, &variable, &criterion);
    EXPECT_EQ(variable, answer.variable);
    EXPECT_EQ(bits(threshold), bits(answer.threshold));
    EXPECT_EQ(bits(criterion), bits(answer.criterion));
}

// Every thread count, each granted however small the data (so that the
// threaded paths run), gives the straightforward tree.
bool agrees(const HostNode &node, TreeControl control, const std::string &label) {
    const GrownTree expected =
        StraightforwardGrower(node, control, control.min_size == 2 ? expect_library_split : nullptr).grow();
    control.worker_work = 0.0;
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        GrownTree tree;
        std::string message;
        const vorn::Status status = vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message);
        if (status != vorn::Status::ok) {
            ADD_FAILURE() << label << ": not grown: " << message;
            return false;
        }
        const std::string difference = vorn::testing::tree_difference(tree, expected);
        if (!difference.empty()) {
            ADD_FAILURE() << label << " threads " << threads << ": " << difference;
            return false;
        }
    }
    return true;
}

TEST(TreeEngine, ContinuousFamiliesGrowTheStraightforwardTree) {
#ifdef VORN_SANITIZED
    const long cases = 60;
#else
    const long cases = 600;
#endif
    Rng rng(vorn::testing::case_seed(4242));
    long grown = 0, mismatches = 0;
    for (long c = 0; c < cases && mismatches < 3; ++c) {
        const auto family = static_cast<Continuous>(c % static_cast<long>(Continuous::count));
        const std::int32_t n = 2 + rng.below(c % 5 == 0 ? 400 : 120), p = 1 + rng.below(7);
        const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
        if (!finite(node)) continue;
        TreeControl control;
        control.min_size = std::vector<std::int32_t>{2, 2, 3, 7}[c % 4];
        control.max_depth = 2 + rng.below(4);
        control.min_decrease = rng.below(3) == 0 ? 0.01 : 0.0;
        ++grown;
        mismatches += !agrees(node, control, std::string(name(family)) + " case " + std::to_string(c));
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(grown, cases / 2);
}

TEST(TreeEngine, CategoricalFamiliesGrowTheStraightforwardTree) {
#ifdef VORN_SANITIZED
    const long cases = 60;
#else
    const long cases = 600;
#endif
    Rng rng(vorn::testing::case_seed(777));
    long mismatches = 0;
    for (long c = 0; c < cases && mismatches < 3; ++c) {
        const auto family = static_cast<Categorical>(c % static_cast<long>(Categorical::invalid));
        const std::int32_t k = std::vector<std::int32_t>{2, 3, 5, 10}[rng.below(4)];
        const std::int32_t n = 2 + rng.below(c % 5 == 0 ? 400 : 120), p = 1 + rng.below(6);
        const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        TreeControl control;
        control.kind = k;
        control.min_size = std::vector<std::int32_t>{2, 2, 3, 7}[c % 4];
        control.max_depth = 2 + rng.below(4);
        mismatches += !agrees(node, control, std::string(name(family)) + " case " + std::to_string(c));
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

namespace {

// A node whose criterion overflows to infinity is a leaf, as the straight-
// forward grower has it, even though a cut lowers an infinite criterion: the
// root of two groups around +-1.3e154: the node's squared deviations add up
// past the largest double, each child's do not.
TEST(TreeEngine, NodesOfInfiniteCriterionAreLeaves) {
    HostNode node = vorn::testing::empty_node(12, 1);
    for (std::int32_t i = 0; i < 12; ++i) node.at(i, 0) = (i < 6 ? 1.0 : -1.0) * (1.3e154 + 1e150 * i);
    TreeControl control;
    control.min_size = 2;
    GrownTree tree;
    std::string message;
    ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message),
              vorn::Status::ok);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_TRUE(std::isinf(tree.nodes[0].criterion));
    // The root is still searched: a tree of depth one answers as split does.
    EXPECT_EQ(tree.nodes[0].variable, 1);
    EXPECT_GT(tree.nodes[0].left_size, 0);
    EXPECT_TRUE(agrees(node, control, "infinite criterion"));
}

}  // namespace

namespace {

using vorn::tree::FactorSplit;

// Subset splits of unordered factors, with some variables cut along their
// codes: up to 16 levels, levels absent from the data, a copied column (ties
// across variables), every smallest child the other tests use.
TEST(TreeEngine, SubsetSplitsGrowTheStraightforwardTree) {
#ifdef VORN_SANITIZED
    const long cases = 40;
#else
    const long cases = 300;
#endif
    Rng rng(vorn::testing::case_seed(1414));
    long mismatches = 0, subset_splits = 0;
    for (long c = 0; c < cases && mismatches < 3; ++c) {
        const auto family = static_cast<Categorical>(c % static_cast<long>(Categorical::invalid));
        const std::int32_t k = c % 10 == 0 ? 9 + rng.below(8) : 2 + rng.below(7);
        const std::int32_t n = k > 8 ? 16 + rng.below(48) : 2 + rng.below(c % 5 == 0 ? 300 : 100);
        const std::int32_t p = 1 + rng.below(k > 8 ? 2 : 5);
        HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        if (c % 3 == 0)  // only the odd codes (and k) occur
            for (double &x : node.data) x = std::min<double>(k, 1 + 2 * std::floor((x - 1) / 2));
        if (c % 4 == 1 && p > 1)
            for (std::int32_t i = 0; i < n; ++i) node.at(i, 1) = node.at(i, 0);
        TreeControl control;
        control.kind = k;
        control.min_size = std::vector<std::int32_t>{2, 2, 3, 7}[c % 4];
        control.max_depth = 2 + rng.below(3);
        for (std::int32_t v = 0; v < p; ++v)
            control.factor_splits.push_back(rng.below(4) == 0 ? FactorSplit::cut : FactorSplit::subset);
        mismatches += !agrees(node, control, std::string(name(family)) + " case " + std::to_string(c));
        GrownTree tree;
        std::string message;
        control.threads = 1;
        vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message);
        for (const TreeNode &x : tree.nodes) subset_splits += x.left >= 0 && !x.left_levels.empty();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(subset_splits, cases);
}

// Factors of many levels: above 16 levels the ordered prefixes, bounded
// first when there are many, with levels carried once and levels shared by
// a latent class that the other variables follow; beside factors of a few
// levels, a factor searched by prefixes alone and a variable cut along codes
// of many categories (its cuts bounded first too).
TEST(TreeEngine, FactorsOfManyLevelsGrowTheStraightforwardTree) {
#ifdef VORN_SANITIZED
    const long cases = 12;
#else
    const long cases = 80;
#endif
    Rng rng(vorn::testing::case_seed(1818));
    long mismatches = 0, many_level_splits = 0;
    for (long c = 0; c < cases && mismatches < 3; ++c) {
        const std::int32_t levels = 17 + rng.below(c % 4 == 0 ? 600 : 80);
        const std::int32_t n = 40 + rng.below(c % 4 == 0 ? 1200 : 400), p = 2 + rng.below(3);
        HostNode node = vorn::testing::empty_node(n, p);
        std::vector<std::int32_t> class_of(static_cast<std::size_t>(levels));
        for (auto &z : class_of) z = rng.below(3);
        for (std::int32_t i = 0; i < n; ++i) {
            // Level i + 1 carried once for the first rows of every other case.
            const std::int32_t level = c % 2 == 0 && i < levels / 2 ? i : rng.below(levels);
            node.at(i, 0) = level + 1;
            for (std::int32_t v = 1; v < p; ++v)
                node.at(i, v) = rng.below(5) == 0 ? 1 + rng.below(v == p - 1 ? levels : 4) : 1 + (class_of[level] + v) % 4;
        }
        vorn::testing::shuffle_rows(node, rng);
        TreeControl control;
        control.kind = levels;
        control.min_size = std::vector<std::int32_t>{2, 3, 5}[c % 3];
        control.max_depth = 2 + rng.below(2);
        control.factor_splits.assign(static_cast<std::size_t>(p), FactorSplit::subset);
        if (p > 2) control.factor_splits[static_cast<std::size_t>(p - 1)] = c % 3 == 0 ? FactorSplit::cut : FactorSplit::ordered;
        mismatches += !agrees(node, control, "many levels, case " + std::to_string(c));
        GrownTree tree;
        std::string message;
        vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message);
        for (const TreeNode &x : tree.nodes) many_level_splits += x.left >= 0 && x.variable == 1;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(many_level_splits, cases / 4);
}

// Every variable marked as cut takes the engine's cut path; the
// straightforward grower's literal cut search must give the library's tree.
TEST(TreeEngine, FactorSplitsOfCutsOnlyGrowTheLibrarysTree) {
    Rng rng(vorn::testing::case_seed(1515));
    for (long c = 0; c < 40; ++c) {
        const std::int32_t k = 2 + rng.below(6), n = 4 + rng.below(120), p = 1 + rng.below(4);
        const auto family = static_cast<Categorical>(c % static_cast<long>(Categorical::invalid));
        const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        TreeControl control;
        control.kind = k;
        control.min_size = 2 + rng.below(3);
        control.factor_splits.assign(static_cast<std::size_t>(p), FactorSplit::cut);
        const GrownTree literal = StraightforwardGrower(node, control).grow();
        control.factor_splits.clear();
        const GrownTree library = StraightforwardGrower(node, control).grow();
        EXPECT_EQ(vorn::testing::tree_difference(literal, library), "") << "case " << c;
        EXPECT_TRUE(agrees(node, control, "cuts only, case " + std::to_string(c)));
    }
}

// Subset splits need the categorical criterion and a flag for every variable.
TEST(TreeEngine, SubsetSplitsRefuseTheContinuousCriterionAndShortLists) {
    Rng rng(3);
    const HostNode node = vorn::testing::make_categorical(Categorical::uniform, rng, 30, 2, 4);
    TreeControl control;
    control.factor_splits = {FactorSplit::subset, FactorSplit::subset};
    GrownTree tree;
    std::string message;
    EXPECT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message), vorn::Status::invalid_input);
    EXPECT_NE(message.find("categorical"), std::string::npos);
    control.kind = 4;
    control.factor_splits = {FactorSplit::subset};
    EXPECT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message), vorn::Status::invalid_input);
    EXPECT_NE(message.find("every variable"), std::string::npos);
    EXPECT_TRUE(tree.nodes.empty());
}

}  // namespace

namespace {

// A child of exactly 100,000 observations in which a code is carried once
// (share 1e-5, which does not take part): the root's subset split parts the
// two halves, and the first half is searched across the threshold.
TEST(TreeEngine, SubsetSplitsAcrossTheShareThresholdGrowTheStraightforwardTree) {
    const std::int32_t n = 200000;
    HostNode node = vorn::testing::empty_node(n, 3);
    for (std::int32_t i = 0; i < n; ++i) {
        const bool first = i < 100000;
        node.at(i, 0) = first ? 1.0 : 2.0;
        node.at(i, 1) = !first ? 4.0 : i == 5 ? 3.0 : 1.0 + (i % 7 == 0);
        node.at(i, 2) = !first ? 4.0 : i == 7 ? 3.0 : 1.0;
    }
    Rng rng(100000);
    vorn::testing::shuffle_rows(node, rng);
    TreeControl control;
    control.kind = 4;
    control.max_depth = 2;
    control.factor_splits.assign(3, vorn::tree::FactorSplit::subset);
    EXPECT_TRUE(agrees(node, control, "share threshold"));
    GrownTree tree;
    std::string message;
    ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message), vorn::Status::ok);
    ASSERT_GE(tree.nodes.size(), 5u);
    EXPECT_FALSE(tree.nodes[0].left_levels.empty());
    EXPECT_EQ(tree.nodes[0].left_size, 100000);
}

}  // namespace

namespace {

HostNode rows_of(const HostNode &data, const std::vector<std::int32_t> &rows) {
    HostNode node = vorn::testing::empty_node(static_cast<std::int32_t>(rows.size()), data.p);
    for (std::int32_t r = 0; r < node.n; ++r)
        for (std::int32_t v = 0; v < data.p; ++v) node.at(r, v) = vorn::testing::column_value(data, rows[r], v);
    return node;
}

// Follows a tree of subset splits from node `id`, which holds `rows`, down:
// each split's criterion is the literal criterion of the children its left
// set describes, the set holds the node's lowest present code, and every
// observation ends in the leaf the engine gave it. Returns the mismatches.
long check_level_rules(const HostNode &data, std::int32_t k, const GrownTree &tree, std::int32_t id,
                       const std::vector<std::int32_t> &rows) {
    const TreeNode &x = tree.nodes[static_cast<std::size_t>(id)];
    if (x.left < 0) {
        long wrong = 0;
        for (const std::int32_t row : rows) wrong += tree.leaf_of[static_cast<std::size_t>(row)] != id;
        return wrong;
    }
    if (x.left_levels.empty()) return 1;
    const HostNode node = rows_of(data, rows);
    const std::int32_t j = x.variable - 1;
    const auto on_left = [&](std::int32_t i) {
        const auto code = static_cast<std::int32_t>(vorn::testing::column_value(node, i, j));
        return std::find(x.left_levels.begin(), x.left_levels.end(), code) != x.left_levels.end();
    };
    std::int32_t left_size = 0, right_size = 0;
    const double c = vorn::testing::child_crit(node, k, on_left, left_size) +
                     vorn::testing::child_crit(node, k, [&](std::int32_t i) { return !on_left(i); }, right_size);
    long wrong = bits(c) != bits(x.split_criterion) || left_size != x.left_size ||
                 x.left_levels.front() != vorn::testing::present_levels(node, j, k).front();
    std::vector<std::int32_t> left, right;
    for (std::int32_t i = 0; i < node.n; ++i) (on_left(i) ? left : right).push_back(rows[i]);
    return wrong + check_level_rules(data, k, tree, x.left, left) + check_level_rules(data, k, tree, x.right, right);
}

// The ordered prefixes, above 16 levels present or asked for: not held to
// an exhaustive reference, but each split scores its own children literally,
// children follow the left set, and the tree is the same for every thread
// count.
TEST(TreeEngine, OrderedSubsetSplitsScoreTheirChildrenLiterally) {
    Rng rng(vorn::testing::case_seed(1717));
    long splits = 0;
    for (long c = 0; c < 24; ++c) {
        const bool many = c % 2 == 0;
        const std::int32_t k = many ? 17 + rng.below(12) : 3 + rng.below(8);
        const std::int32_t n = 80 + rng.below(400), p = 1 + rng.below(4);
        const auto family = c % 4 < 2 ? Categorical::uniform : Categorical::biased;
        const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        TreeControl control;
        control.kind = k;
        control.max_depth = 3;
        control.min_size = 2 + rng.below(4);
        control.factor_splits.assign(static_cast<std::size_t>(p), many ? FactorSplit::subset : FactorSplit::ordered);
        GrownTree tree;
        std::string message;
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, control, tree, message), vorn::Status::ok);
        std::vector<std::int32_t> all(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) all[i] = i;
        EXPECT_EQ(check_level_rules(node, k, tree, 0, all), 0) << "case " << c;
        for (const TreeNode &x : tree.nodes) splits += x.left >= 0;
        control.worker_work = 0.0;
        for (const std::int32_t threads : {2, 3, 8}) {
            control.threads = threads;
            GrownTree again;
            vorn::tree::grow_tree(node.data.data(), n, p, control, again, message);
            EXPECT_EQ(vorn::testing::tree_difference(again, tree), "") << "case " << c << " threads " << threads;
        }
    }
    EXPECT_GT(splits, 24);
}

}  // namespace

namespace {

// Where neither a cut nor a subset lowers the criterion, the root's answer
// is the cut search's default one: variable 1, the node criterion,
// (x(2) + x(3)) * 0.5 of variable 1 in the index sort's order.
TEST(TreeEngine, SubsetSplitsThatDoNotImproveLeaveTheDefaultAnswer) {
    for (const double second : {2.0, 1.0}) {
        HostNode node = vorn::testing::empty_node(9, 2);
        for (std::int32_t i = 0; i < 9; ++i) {
            node.at(i, 0) = i % 3 == 0 ? second : 3.0;
            node.at(i, 1) = 1.0;
        }
        // Variable 0 could lower the criterion only by a child of 3 rows;
        // min_size 4 leaves it none.
        TreeControl control;
        control.kind = 3;
        control.min_size = 4;
        GrownTree cuts, subsets;
        std::string message;
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), 9, 2, control, cuts, message), vorn::Status::ok);
        control.factor_splits = {FactorSplit::subset, FactorSplit::cut};
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), 9, 2, control, subsets, message), vorn::Status::ok);
        ASSERT_EQ(subsets.nodes.size(), 1u);
        EXPECT_EQ(subsets.nodes[0].variable, 1);
        EXPECT_EQ(bits(subsets.nodes[0].threshold), bits(cuts.nodes[0].threshold));
        EXPECT_EQ(bits(subsets.nodes[0].threshold), bits(second));  // x(2) = x(3) = second
        EXPECT_EQ(bits(subsets.nodes[0].split_criterion), bits(subsets.nodes[0].node_criterion));
        EXPECT_TRUE(subsets.nodes[0].left_levels.empty());
        EXPECT_EQ(subsets.nodes[0].left_size, 0);
    }
}

}  // namespace
