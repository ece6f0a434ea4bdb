// The engine's C interface: the flat arrays hold the engine's tree bit for
// bit (cuts and subset splits, every thread count); every control outside
// its range is refused with a message that names it; the host's hooks are
// called on the calling thread only, the progress in order and the last
// report once; the status names and the processors available.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bits.hpp"
#include "split_families.hpp"
#include "tree/tree_engine.hpp"
#include "vorn/tree.h"
#include "vorn/tree.hpp"

namespace {

using vorn::testing::bits;
using vorn::testing::HostNode;
using vorn::testing::Rng;

// Every field of every node of the C tree against the engine's own.
std::string difference(const vorn_tree *c, const vorn::tree::GrownTree &engine, std::int32_t p) {
    // The three counts are compared before any array is read, because the loops below index the C
    // arrays by the engine's sizes. The first difference found is returned as text and an empty
    // string means equal, so a caller's EXPECT_EQ against "" prints what differs.
    const auto m = static_cast<std::int32_t>(engine.nodes.size());
    if (vorn_tree_node_count(c) != m) return "node count";
    if (vorn_tree_observation_count(c) != static_cast<std::int32_t>(engine.leaf_of.size())) return "n";
    if (vorn_tree_variable_count(c) != p) return "p";
    for (std::int32_t i = 0; i < m; ++i) {
        const vorn::tree::TreeNode &e = engine.nodes[static_cast<std::size_t>(i)];
        // The engine numbers variables from 1 and keeps 0 for a node that was never searched. That
        // decides below whether an answer or NaN is expected.
        const bool searched = e.variable > 0;
        const std::string at = " of node " + std::to_string(i);
        if (vorn_tree_sizes(c)[i] != e.n || vorn_tree_depths(c)[i] != e.depth) return "size or depth" + at;
        if (vorn_tree_parents(c)[i] != e.parent || vorn_tree_lefts(c)[i] != e.left || vorn_tree_rights(c)[i] != e.right)
            return "links" + at;
        // Compared as bits rather than with ==, so that 0.0 and -0.0 count as different and a NaN
        // equals the same NaN.
        if (bits(vorn_tree_criteria(c)[i]) != bits(e.criterion) ||
            bits(vorn_tree_node_criteria(c)[i]) != bits(e.node_criterion))
            return "criteria" + at;
        // The C arrays number variables from 0: the engine's variable 1 becomes 0, and the 0 of an
        // unsearched node becomes -1.
        if (vorn_tree_variables(c)[i] != e.variable - 1 || vorn_tree_left_sizes(c)[i] != e.left_size)
            return "variable or left size" + at;
        // An unsearched node has no answer, and the C tree says so with NaN in both arrays. isnan
        // is used there because the engine's own fields are not what the C side reports.
        if (searched ? bits(vorn_tree_thresholds(c)[i]) != bits(e.threshold) ||
                           bits(vorn_tree_split_criteria(c)[i]) != bits(e.split_criterion)
                     : !std::isnan(vorn_tree_thresholds(c)[i]) || !std::isnan(vorn_tree_split_criteria(c)[i]))
            return "answer" + at;
        // A node can be searched and still have no split that improves it: it keeps a variable and
        // a threshold, but its left size is 0. Such a node must report NaN as its cutpoint, just
        // as an unsearched one does.
        const bool cut = searched && e.left_size > 0;
        if (cut ? bits(vorn_tree_cutpoints(c)[i]) != bits(e.cutpoint) : !std::isnan(vorn_tree_cutpoints(c)[i]))
            return "cutpoint" + at;
        if (vorn_tree_inclusive(c)[i] != (e.inclusive ? 1 : 0)) return "inclusive" + at;
        // Node i's left codes lie from offsets[i] up to, not including, offsets[i + 1], so the
        // offsets hold one entry more than there are nodes. A node without a subset split has two
        // equal offsets and gives an empty list.
        const std::int64_t *offsets = vorn_tree_left_level_offsets(c);
        const std::vector<std::int32_t> levels(vorn_tree_left_levels(c) + offsets[i],
                                               vorn_tree_left_levels(c) + offsets[i + 1]);
        if (levels != e.left_levels) return "left levels" + at;
    }
    // The observation counts were found equal above, so r stays inside the C array. Both sides
    // name the leaf by its node index.
    for (std::size_t r = 0; r < engine.leaf_of.size(); ++r)
        if (vorn_tree_leaf_of(c)[r] != engine.leaf_of[r]) return "leaf of observation " + std::to_string(r);
    return "";
}

// Each case grows the tree twice, directly by the engine and through the C control set to the same
// values, and compares the two. The engine's tree is grown once per case with its default thread
// setting, so the C tree of 3 threads is also held to it.
TEST(TreeInterface, TheFlatArraysHoldTheEnginesTree) {
    Rng rng(vorn::testing::case_seed(2323));
    long subset_splits = 0;
    for (int c = 0; c < 24; ++c) {
        // The 24 cases cycle by four: c = 0 and 2 are continuous, c = 1 is categorical with cuts
        // along the codes, and c = 3 is categorical with subset splits. That makes 12, 6 and 6
        // cases.
        const bool categorical = c % 2 == 1, subsets = c % 4 == 3;
        const std::int32_t n = 20 + rng.below(300), p = 1 + rng.below(4), k = 2 + rng.below(5);
        const HostNode node =
            categorical ? vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k)
                        : vorn::testing::make_continuous(static_cast<vorn::testing::Continuous>(
                                                             c % static_cast<int>(vorn::testing::Continuous::count)),
                                                         rng, n, p);
        vorn::tree::TreeControl engine;
        // The engine has one field for both choices: 0 is the continuous criterion and k > 0 the
        // categorical one with k categories. The C control below splits this into criterion and
        // categories, and categories has to stay 0 under the continuous criterion.
        engine.kind = categorical ? k : 0;
        engine.min_size = 2 + c % 3;
        engine.max_depth = 3;
        // Left empty unless the case asks for subset splits, and then handed over as a null
        // pointer, which leaves the kinds to the criterion. The control only points at this
        // vector, so it has to live until the grow call returns.
        std::vector<std::int32_t> kinds;
        if (subsets) {
            engine.factor_splits.assign(static_cast<std::size_t>(p), vorn::tree::FactorSplit::subset);
            kinds.assign(static_cast<std::size_t>(p), VORN_VARIABLE_FACTOR);
        }
        vorn::tree::GrownTree expected;
        std::string message;
        // Data the engine refuses give no tree to compare with, so the case is passed over.
        if (vorn::tree::grow_tree(node.data.data(), n, p, engine, expected, message) != vorn::Status::ok) continue;
        for (const auto &x : expected.nodes) subset_splits += !x.left_levels.empty();
        for (const std::int32_t threads : {1, 3}) {
            vorn_tree_control control;
            // Fills in the size and the defaults first; the fields set below replace only what
            // this case needs. A control without this step would hold indeterminate values.
            vorn_tree_control_init(&control);
            control.criterion = categorical ? VORN_CRITERION_CATEGORICAL : VORN_CRITERION_CONTINUOUS;
            control.categories = categorical ? k : 0;
            control.variable_kinds = kinds.empty() ? nullptr : kinds.data();
            control.min_size = engine.min_size;
            control.max_depth = engine.max_depth;
            control.threads = threads;
            vorn_tree *tree = nullptr;
            vorn_message why;
            ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_OK) << why.text;
            // A successful call leaves an empty message, not whatever the uninitialised struct
            // held before.
            EXPECT_STREQ(why.text, "");
            EXPECT_EQ(difference(tree, expected, p), "") << "case " << c << " threads " << threads;
            // The tree belongs to the caller once the call succeeds, so each thread count's tree
            // is freed before the next is grown.
            vorn_tree_free(tree);
        }
    }
    // Guards against a hollow pass: without a single subset split, the comparison of left levels
    // would only ever have seen empty lists.
    EXPECT_GT(subset_splits, 0);
}

// A mixed table through the C interface: kinds, categories per variable and
// weights as given, or the default weights when none are; the C tree holds
// the engine's, and says the table it was grown of.
TEST(TreeInterface, MixedTablesGrowTheEnginesTreeAndSayTheirTable) {
    Rng rng(vorn::testing::case_seed(2102));
    const std::int32_t n = 240, p = 4;
    HostNode node = vorn::testing::empty_node(n, p);
    // One C kind stands for two engine settings: FACTOR is unordered with subset splits,
    // FACTOR_PREFIXES unordered with ordered prefixes, CODES ordered with cuts, and CONTINUOUS
    // continuous with cuts. The engine's lists below must follow this order variable by variable.
    const std::int32_t kinds[] = {VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_FACTOR, VORN_VARIABLE_CODES,
                                  VORN_VARIABLE_FACTOR_PREFIXES};
    // Continuous variables have 0 categories. For the others this is the highest code allowed, and
    // the codes generated below stay within it.
    const std::int32_t categories[] = {0, 5, 3, 20};
    for (std::int32_t i = 0; i < n; ++i) {
        // A hidden group of three drives variables 1, 2 and 4, so that there is structure to split
        // on; variable 3 is pure noise.
        const std::int32_t cluster = rng.below(3);
        node.at(i, 0) = 2.0 * cluster + rng.normal();
        // Two rows in three, on average, carry the group's own code 1, 2 or 3; the rest draw from
        // all five.
        node.at(i, 1) = 1 + (rng.below(3) == 0 ? rng.below(5) : cluster);
        node.at(i, 2) = 1 + rng.below(3);
        // The group's codes are 1, 4 and 7, spread among noise over 1 to 20, so the informative
        // levels are not neighbours in code order.
        node.at(i, 3) = 1 + (rng.below(2) == 0 ? rng.below(20) : 3 * cluster);
    }
    // Under the mixed criterion a weight of 0 is accepted, while a negative one is refused. The
    // values are all different, so weights given back in the wrong order would show.
    const double given[] = {0.5, 2.0, 0.0, 1.0};
    for (const bool defaults : {true, false}) {
        vorn::tree::TreeControl engine;
        engine.variable_kinds = {vorn::VariableKind::continuous, vorn::VariableKind::unordered,
                                 vorn::VariableKind::ordered, vorn::VariableKind::unordered};
        engine.variable_categories.assign(categories, categories + p);
        // In the default round the engine's list stays empty and the grown tree reports the
        // weights it worked out. Those are what the C tree, given a null pointer, is compared
        // with.
        if (!defaults) engine.variable_weights.assign(given, given + p);
        engine.factor_splits = {vorn::tree::FactorSplit::cut, vorn::tree::FactorSplit::subset,
                                vorn::tree::FactorSplit::cut, vorn::tree::FactorSplit::ordered};
        engine.min_size = 5;
        engine.max_depth = 3;
        vorn::tree::GrownTree expected;
        std::string message;
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, engine, expected, message), vorn::Status::ok) << message;
        // Asserted rather than expected, because the loop below indexes the list by variable.
        ASSERT_EQ(expected.variable_weights.size(), static_cast<std::size_t>(p));
        for (const std::int32_t threads : {1, 3}) {
            vorn_tree_control control;
            vorn_tree_control_init(&control);
            control.criterion = VORN_CRITERION_MIXED;
            control.variable_kinds = kinds;
            control.variable_categories = categories;
            control.variable_weights = defaults ? nullptr : given;
            control.min_size = 5;
            control.max_depth = 3;
            control.threads = threads;
            vorn_tree *tree = nullptr;
            vorn_message why;
            ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_OK) << why.text;
            EXPECT_EQ(difference(tree, expected, p), "") << "threads " << threads;
            EXPECT_EQ(vorn_tree_criterion(tree), VORN_CRITERION_MIXED);
            for (std::int32_t j = 0; j < p; ++j) {
                // FACTOR and FACTOR_PREFIXES are both unordered to the engine, so this also checks
                // that the C tree still tells them apart.
                EXPECT_EQ(vorn_tree_variable_kinds(tree)[j], kinds[j]);
                EXPECT_EQ(vorn_tree_variable_categories(tree)[j], categories[j]);
                EXPECT_EQ(bits(vorn_tree_variable_weights(tree)[j]), bits(expected.variable_weights[j]));
                if (!defaults) EXPECT_EQ(bits(vorn_tree_variable_weights(tree)[j]), bits(given[j]));
            }
            // The root's criterion (divisor 1) under the default weights is
            // about the number of variables that vary.
            if (defaults) EXPECT_NEAR(vorn_tree_criteria(tree)[0], p, 1e-9 * p);
            vorn_tree_free(tree);
        }
    }
    // The C++ wrapper says the same table.
    vorn::TreeOptions options;
    // No weights are set, so the wrapper takes the default ones; only their number is checked
    // here.
    options.criterion = VORN_CRITERION_MIXED;
    options.variable_kinds = kinds;
    options.variable_categories = categories;
    options.max_depth = 2;
    const vorn::Tree wrapped = vorn::Tree::grow(node.data.data(), n, p, options);
    EXPECT_EQ(wrapped.criterion(), VORN_CRITERION_MIXED);
    // The two std::equal calls below walk p entries of the wrapper's other lists.
    ASSERT_EQ(wrapped.variable_weights().size(), static_cast<std::size_t>(p));
    EXPECT_TRUE(std::equal(kinds, kinds + p, wrapped.variable_kinds().begin()));
    EXPECT_TRUE(std::equal(categories, categories + p, wrapped.variable_categories().begin()));
    // A tree of one kind says its criterion's kind and weights of 1.
    vorn_tree_control control;
    // Nothing is changed after the initialisation, so the checks below also pin the default
    // criterion as continuous. With p = 1 the same buffer is taken as a table of a single
    // variable.
    vorn_tree_control_init(&control);
    vorn_tree *tree = nullptr;
    ASSERT_EQ(vorn_tree_grow(node.data.data(), n, 1, &control, &tree, nullptr), VORN_OK);
    EXPECT_EQ(vorn_tree_criterion(tree), VORN_CRITERION_CONTINUOUS);
    EXPECT_EQ(vorn_tree_variable_kinds(tree)[0], VORN_VARIABLE_CONTINUOUS);
    EXPECT_EQ(vorn_tree_variable_categories(tree)[0], 0);
    EXPECT_EQ(vorn_tree_variable_weights(tree)[0], 1.0);
    vorn_tree_free(tree);
}

// Every surrogate array of the C tree against the engine's surrogates.
std::string surrogate_difference(const vorn_tree *c, const vorn::tree::GrownTree &engine) {
    // Runs on across all nodes, because the C arrays lay the surrogates of node 0, then node 1 and
    // so on end to end. Nodes with 2, 0 and 3 surrogates have the offsets 0, 2, 2, 5.
    std::int64_t s = 0;
    for (std::size_t i = 0; i < engine.nodes.size(); ++i) {
        const vorn::tree::TreeNode &e = engine.nodes[i];
        const std::string at = " at node " + std::to_string(i);
        if (vorn_tree_blind_left(c)[i] != (e.blind == vorn::RowSide::left ? 1 : 0)) return "blind side" + at;
        if (vorn_tree_observed_lefts(c)[i] != e.observed_left || vorn_tree_observed_rights(c)[i] != e.observed_right)
            return "observed rows" + at;
        // Checked before any surrogate of the node is read, so that s points at the right entries
        // below.
        if (vorn_tree_surrogate_offsets(c)[i] != s ||
            vorn_tree_surrogate_offsets(c)[i + 1] - s != static_cast<std::int64_t>(e.surrogates.size()))
            return "surrogate offsets" + at;
        for (std::size_t k = 0; k < e.surrogates.size(); ++k, ++s) {
            const vorn::Surrogate &g = e.surrogates[k];
            // Surrogate variables are numbered from 0 on both sides, so they are compared without
            // the shift that a node's own variable needs. A subset surrogate has no cutpoint and
            // must report NaN; its inclusive and low-left flags are not compared, since they
            // describe a cut.
            const bool same = vorn_tree_surrogate_variables(c)[s] == g.variable &&
                              vorn_tree_surrogate_subsets(c)[s] == (g.subset ? 1 : 0) &&
                              bits(vorn_tree_surrogate_thresholds(c)[s]) == bits(g.threshold) &&
                              (g.subset ? std::isnan(vorn_tree_surrogate_cutpoints(c)[s])
                                        : bits(vorn_tree_surrogate_cutpoints(c)[s]) == bits(g.rule.cutpoint) &&
                                              vorn_tree_surrogate_inclusive(c)[s] == (g.rule.inclusive ? 1 : 0) &&
                                              vorn_tree_surrogate_low_left(c)[s] == (g.low_left ? 1 : 0)) &&
                              vorn_tree_surrogate_agreeing(c)[s] == g.agreeing &&
                              vorn_tree_surrogate_observed(c)[s] == g.observed &&
                              vorn_tree_surrogate_primary_lefts(c)[s] == g.primary_left;
            if (!same) return "surrogate " + std::to_string(k) + at;
            // The engine keeps one side per possible code, the C tree only the codes that are
            // present, each with a flag for left. Sides of left, absent, right turn into codes 1,
            // 3 and flags 1, 0.
            std::vector<std::int32_t> codes;
            std::vector<std::uint8_t> lefts;
            for (std::size_t l = 0; l < e.surrogate_sides[k].size(); ++l)
                if (e.surrogate_sides[k][l] != vorn::LevelSide::absent) {
                    // The sides are indexed from 0 and codes start at 1.
                    codes.push_back(static_cast<std::int32_t>(l) + 1);
                    lefts.push_back(e.surrogate_sides[k][l] == vorn::LevelSide::left ? 1 : 0);
                }
            // Indexed by the running s, not by the rank k within the node: the level offsets run
            // over all surrogates of the tree.
            const std::int64_t *offsets = vorn_tree_surrogate_level_offsets(c);
            const std::vector<std::int32_t> got(vorn_tree_surrogate_levels(c) + offsets[s],
                                                vorn_tree_surrogate_levels(c) + offsets[s + 1]);
            const std::vector<std::uint8_t> got_left(vorn_tree_surrogate_level_left(c) + offsets[s],
                                                     vorn_tree_surrogate_level_left(c) + offsets[s + 1]);
            if (got != codes || got_left != lefts) return "surrogate levels " + std::to_string(k) + at;
        }
    }
    // After the loops s is the engine's total, so this catches surrogates the C tree might count
    // beyond the last node.
    return vorn_tree_surrogate_count(c) == s ? "" : "surrogate count";
}

// Missing values through the C interface: the engine's tree and every
// surrogate, on several thread counts; a control of version 1 takes the
// default number of surrogates; the C++ wrapper's spans say the same.
TEST(TreeInterface, MissingValuesGrowTheEnginesTreeWithItsSurrogates) {
    Rng rng(vorn::testing::case_seed(2103));
    const std::int32_t n = 300, p = 4;
    HostNode node = vorn::testing::empty_node(n, p);
    const std::int32_t kinds[] = {VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_FACTOR, VORN_VARIABLE_CONTINUOUS,
                                  VORN_VARIABLE_CODES};
    const std::int32_t categories[] = {0, 5, 0, 4};
    for (std::int32_t i = 0; i < n; ++i) {
        // Variables 1, 2 and 3 all follow the hidden group, so that when one is missing another
        // can stand in for it. Variable 4 is noise.
        const std::int32_t cluster = rng.below(3);
        node.at(i, 0) = 2.0 * cluster + rng.normal();
        node.at(i, 1) = 1 + (rng.below(4) == 0 ? rng.below(5) : cluster);
        // Falls as the group rises, while variable 1 rises with it. A cut here agrees with a cut
        // on variable 1 only with its sides swapped, so surrogates of both directions can arise.
        node.at(i, 2) = -cluster + 0.5 * rng.normal();
        node.at(i, 3) = 1 + rng.below(4);
        // Each value is dropped on its own with probability 0.15. About 1 - 0.85^4 = 48% of the
        // rows, some 143 of 300, therefore lack at least one value.
        for (std::int32_t v = 0; v < p; ++v)
            if (rng.uniform() < 0.15) node.at(i, v) = std::nan("");
    }
    vorn::tree::TreeControl engine;
    engine.variable_kinds = {vorn::VariableKind::continuous, vorn::VariableKind::unordered,
                             vorn::VariableKind::continuous, vorn::VariableKind::ordered};
    engine.variable_categories.assign(categories, categories + p);
    engine.factor_splits = {vorn::tree::FactorSplit::cut, vorn::tree::FactorSplit::subset, vorn::tree::FactorSplit::cut,
                            vorn::tree::FactorSplit::cut};
    // Without this setting a NaN makes the engine refuse the data.
    engine.nan = vorn::NanValues::missing;
    engine.max_surrogates = 3;
    engine.max_depth = 3;
    vorn::tree::GrownTree expected;
    std::string message;
    ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, engine, expected, message), vorn::Status::ok) << message;
    // Counted so that the comparisons below are known to meet real surrogates, of both the cut and
    // the subset form. The total is also what the wrapper's count is held to at the end.
    std::int64_t surrogates = 0, subsets = 0;
    for (const auto &e : expected.nodes)
        for (const auto &g : e.surrogates) {
            ++surrogates;
            subsets += g.subset;
        }
    ASSERT_GT(surrogates, 3);
    ASSERT_GT(subsets, 0);
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    // Ties the C default to the library's own constant before the field is overwritten below.
    EXPECT_EQ(control.max_surrogates, vorn::default_max_surrogates);
    control.criterion = VORN_CRITERION_MIXED;
    control.variable_kinds = kinds;
    control.variable_categories = categories;
    control.missing_values = VORN_MISSING_SURROGATES;
    control.max_surrogates = 3;
    control.max_depth = 3;
    for (const std::int32_t threads : {1, 3}) {
        control.threads = threads;
        vorn_tree *tree = nullptr;
        vorn_message why;
        ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_OK) << why.text;
        EXPECT_EQ(difference(tree, expected, p), "") << "threads " << threads;
        EXPECT_EQ(surrogate_difference(tree, expected), "") << "threads " << threads;
        vorn_tree_free(tree);
    }
    // Version 1: its size, the default of 5 surrogates.
    engine.max_surrogates = 5;
    vorn::tree::GrownTree five;
    ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, engine, five, message), vorn::Status::ok) << message;
    // A copy keeps every other setting, including the pointers to kinds and categories, so that
    // only the version differs.
    vorn_tree_control old = control;
    old.size = VORN_TREE_CONTROL_SIZE_1;
    // A negative count is refused when it is read, so the call could not succeed if the library
    // looked past the size it was given.
    old.max_surrogates = -7;  // beyond a version 1 control: not read
    vorn_tree *tree = nullptr;
    ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &old, &tree, nullptr), VORN_OK);
    EXPECT_EQ(surrogate_difference(tree, five), "");
    vorn_tree_free(tree);
    // Without missing values allowed the same data are refused.
    control.missing_values = VORN_MISSING_REFUSED;
    vorn_message why;
    // A refused call sets the handle to null, so there is nothing to free afterwards.
    EXPECT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_INVALID_INPUT);
    EXPECT_NE(std::strstr(why.text, "missing"), nullptr) << why.text;
    // The wrapper's spans.
    vorn::TreeOptions options;
    // Copies only the C part of the options; the members the wrapper adds keep their defaults. The
    // control was last set to refuse missing values and to use 3 threads, so both fields are set
    // again below.
    static_cast<vorn_tree_control &>(options) = control;
    options.missing_values = VORN_MISSING_SURROGATES;
    options.threads = 1;
    const vorn::Tree wrapped = vorn::Tree::grow(node.data.data(), n, p, options);
    ASSERT_EQ(wrapped.surrogate_count(), surrogates);
    for (std::int32_t i = 0; i < wrapped.node_count(); ++i) {
        // The pair is a half-open range into the flat surrogate arrays. s indexes those, and s -
        // first is the rank within the node, which is how the engine's list is indexed.
        const auto [first, last] = wrapped.surrogates_of(i);
        ASSERT_EQ(last - first, static_cast<std::int64_t>(expected.nodes[i].surrogates.size()));
        for (std::int64_t s = first; s < last; ++s) {
            EXPECT_EQ(wrapped.surrogate_variables()[s], expected.nodes[i].surrogates[s - first].variable);
            // A subset surrogate has to list the codes it sends left or right, so its levels
            // cannot be empty.
            if (wrapped.surrogate_subsets()[s]) EXPECT_FALSE(wrapped.surrogate_levels(s).empty());
        }
        EXPECT_EQ(wrapped.blind_left()[i], expected.nodes[i].blind == vorn::RowSide::left ? 1 : 0);
    }
}

// One row of the table of refusals: a label for failures, the change that spoils a freshly
// initialised control, and a piece of the message expected. The change is a plain function
// pointer, so its lambda cannot capture anything.
struct Refusal {
    const char *what;
    void (*change)(vorn_tree_control &);
    const char *message;  // a part of it
};

// These arrays stand outside the test so that the captureless lambdas can use them. The control
// keeps only their addresses, and they outlive every call.
const std::int32_t continuous_kinds[] = {VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_CONTINUOUS};
const std::int32_t mixed_kinds[] = {VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_FACTOR};
// The bad entry comes second, so the message must point at the right variable and not merely
// report that some kind is unknown.
const std::int32_t unknown_kinds[] = {VORN_VARIABLE_CODES, 7};
const double weights_not_one[] = {1.0, 2.0};
const double nan_weight[] = {std::nan(""), 1.0};
const double negative_weight[] = {1.0, -0.5};
// Serves two refusals: the 0 is wrong for a factor under the mixed criterion, and the list as such
// is not allowed under the categorical one.
const std::int32_t no_categories[] = {0, 0};

TEST(TreeInterface, ControlsOutsideTheirRangeAreRefusedByName) {
    // The data are finite and are valid codes for 3 categories, so whatever is refused below is
    // refused because of the control.
    const double data[8] = {1, 2, 1, 2, 3, 1, 2, 3};  // 4 observations of 2 variables, codes 1..3
    const Refusal refusals[] = {
        {"wrong size", [](vorn_tree_control &c) { c.size += 8; }, "vorn_tree_control_init"},
        {"size between versions", [](vorn_tree_control &c) { c.size = VORN_TREE_CONTROL_SIZE_1 + 2; }, "versions 1 and 2"},
        {"categories under continuous", [](vorn_tree_control &c) { c.categories = 3; }, "categories is 3"},
        {"no categories", [](vorn_tree_control &c) { c.criterion = VORN_CRITERION_CATEGORICAL; }, "categories >= 1"},
        {"mixed without kinds", [](vorn_tree_control &c) { c.criterion = VORN_CRITERION_MIXED; }, "needs variable_kinds"},
        {"unknown criterion", [](vorn_tree_control &c) { c.criterion = 9; }, "criterion 9"},
        {"continuous variable, categorical criterion",
         [](vorn_tree_control &c) {
             c.criterion = VORN_CRITERION_CATEGORICAL;
             // Set to a valid number, so that the call is not turned down for missing categories
             // before the kinds are looked at. Messages number variables from 1, unlike the C
             // arrays.
             c.categories = 3;
             c.variable_kinds = mixed_kinds;
         },
         "variable 1 is continuous"},
        {"categorical variable, continuous criterion", [](vorn_tree_control &c) { c.variable_kinds = mixed_kinds; },
         "variable 2 is a factor"},
        {"unknown kind",
         [](vorn_tree_control &c) {
             c.criterion = VORN_CRITERION_CATEGORICAL;
             c.categories = 3;
             c.variable_kinds = unknown_kinds;
         },
         "variable 2 has kind 7"},
        {"weights", [](vorn_tree_control &c) { c.variable_weights = weights_not_one; }, "variable 2 has weight 2"},
        {"NaN weight", [](vorn_tree_control &c) { c.variable_weights = nan_weight; }, "variable 1 has weight"},
        {"negative mixed weight",
         [](vorn_tree_control &c) {
             c.criterion = VORN_CRITERION_MIXED;
             c.variable_kinds = mixed_kinds;
             c.categories = 3;
             c.variable_weights = negative_weight;
         },
         "variable 2 has weight -0.5"},
        {"mixed factor without categories",
         [](vorn_tree_control &c) {
             c.criterion = VORN_CRITERION_MIXED;
             c.variable_kinds = mixed_kinds;
             // The 0 is right for variable 1, which is continuous, so only variable 2 can be the
             // one named.
             c.variable_categories = no_categories;
         },
         "variable 2 is a factor with 0 categories"},
        {"categories per variable, categorical criterion",
         [](vorn_tree_control &c) {
             c.criterion = VORN_CRITERION_CATEGORICAL;
             c.categories = 3;
             c.variable_categories = no_categories;
         },
         "variable_categories is for the mixed criterion"},
        {"negative surrogates",
         [](vorn_tree_control &c) {
             // Surrogates are switched on here, so that the count matters.
             c.missing_values = VORN_MISSING_SURROGATES;
             c.max_surrogates = -1;
         },
         "max_surrogates is -1"},
        {"unknown missing values", [](vorn_tree_control &c) { c.missing_values = 5; }, "missing_values 5"},
        {"smallest child", [](vorn_tree_control &c) { c.min_size = 1; }, "smallest child"},
        {"threads", [](vorn_tree_control &c) { c.threads = 0; }, "threads"},
        {"smallest decrease", [](vorn_tree_control &c) { c.min_decrease = 1.5; }, "smallest decrease"},
    };
    // Each row starts from a fresh control, so one change cannot hide behind another.
    for (const Refusal &r : refusals) {
        vorn_tree_control control;
        vorn_tree_control_init(&control);
        r.change(control);
        vorn_tree *tree = reinterpret_cast<vorn_tree *>(&control);  // must come back null
        vorn_message message;
        EXPECT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, &message), VORN_INVALID_INPUT) << r.what;
        EXPECT_EQ(tree, nullptr) << r.what;
        // Only a part of the text is looked for, so the wording around it may change without
        // touching this table.
        EXPECT_NE(std::strstr(message.text, r.message), nullptr) << r.what << ": " << message.text;
    }
    // Null where the interface takes no null, with or without room for a message.
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    vorn_tree *tree = nullptr;
    // The message pointer is null as well, so the refusal must not try to write its reason.
    EXPECT_EQ(vorn_tree_grow(data, 4, 2, nullptr, &tree, nullptr), VORN_INVALID_INPUT);
    EXPECT_EQ(vorn_tree_grow(data, 4, 2, &control, nullptr, nullptr), VORN_INVALID_INPUT);
    // Kinds that match the criterion and weights of 1 give the plain tree.
    control.variable_kinds = continuous_kinds;
    const double ones[] = {1.0, 1.0};
    control.variable_weights = ones;
    EXPECT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, nullptr), VORN_OK);
    vorn_tree_free(tree);
    // Freeing null does nothing and the accessors answer null with 0 or null, so a host may call
    // them after a failed grow.
    vorn_tree_free(nullptr);
    EXPECT_EQ(vorn_tree_node_count(nullptr), 0);
    EXPECT_EQ(vorn_tree_sizes(nullptr), nullptr);
}

// Records what the hooks see. Its fields have no lock, which is sound only under the rule being
// tested, that hooks run on the calling thread.
struct Recorder {
    // Taken when the recorder is built, so it must be built on the thread that then calls
    // vorn_tree_grow.
    std::thread::id caller = std::this_thread::get_id();
    bool off_caller = false;
    std::vector<vorn_progress> reports;
    int asks = 0;
    // Static, because the C interface takes plain function pointers; the object comes back through
    // the host pointer. Returning 0 lets the growing go on.
    static int cancelled(void *self) {
        auto &r = *static_cast<Recorder *>(self);
        // Once set, the flag stays set, so one call from another thread is enough to fail the
        // test.
        r.off_caller = r.off_caller || std::this_thread::get_id() != r.caller;
        ++r.asks;
        return 0;
    }
    static void progress(void *self, const vorn_progress *p) {
        auto &r = *static_cast<Recorder *>(self);
        r.off_caller = r.off_caller || std::this_thread::get_id() != r.caller;
        // Copied, since the reports are examined after the growing has ended.
        r.reports.push_back(*p);
    }
};

TEST(TreeInterface, HooksRunOnTheCallingThreadAndProgressComesInOrder) {
    Rng rng(vorn::testing::case_seed(2424));
    const HostNode node = vorn::testing::make_continuous(vorn::testing::Continuous::normal, rng, 20000, 8);
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.max_depth = 6;
    control.threads = 4;
    // An interval of 0 puts no waiting time between reports, so their number does not hang on how
    // fast the machine is.
    control.progress_interval = 0.0;
    Recorder recorder;
    control.cancelled = &Recorder::cancelled;
    control.progress = &Recorder::progress;
    control.host = &recorder;
    vorn_tree *tree = nullptr;
    ASSERT_EQ(vorn_tree_grow(node.data.data(), node.n, node.p, &control, &tree, nullptr), VORN_OK);
    EXPECT_FALSE(recorder.off_caller);
    EXPECT_GT(recorder.asks, 0);
    // With fewer than two reports the loop over neighbouring pairs would check nothing, and back()
    // needs at least one.
    ASSERT_GE(recorder.reports.size(), 2u);
    const vorn_progress &last = recorder.reports.back();
    EXPECT_EQ(last.stage, VORN_STAGE_DONE);
    EXPECT_EQ(last.nodes, vorn_tree_node_count(tree));
    std::int32_t leaves = 0;
    // A leaf is a node whose left link is negative.
    for (std::int32_t i = 0; i < vorn_tree_node_count(tree); ++i) leaves += vorn_tree_lefts(tree)[i] < 0;
    EXPECT_EQ(last.leaves, leaves);
    // Neighbouring reports are compared with <=, since a later report may repeat a value. The
    // earlier one of each pair is never the final report, so requiring it not to be DONE shows
    // that DONE comes exactly once, at the end.
    for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
        const vorn_progress &a = recorder.reports[i - 1], &b = recorder.reports[i];
        EXPECT_LE(a.stage, b.stage);
        EXPECT_LE(a.depth, b.depth);
        EXPECT_LE(a.rounds, b.rounds);
        EXPECT_LE(a.nodes_searched, b.nodes_searched);
        EXPECT_LE(a.elapsed_seconds, b.elapsed_seconds);
        EXPECT_NE(a.stage, VORN_STAGE_DONE);
    }
    vorn_tree_free(tree);
    // The C++ wrapper's hooks reach the same place.
    vorn::TreeOptions options;
    options.max_depth = 2;
    int reports = 0;
    // Counts through a reference, so the counter has to outlive the grow call.
    options.progress_report = [&](const vorn_progress &) { ++reports; };
    const vorn::Tree wrapped = vorn::Tree::grow(node.data.data(), node.n, node.p, options);
    // The root has depth 0, so a maximum depth of 2 with every node split gives 1 + 2 + 4 = 7
    // nodes.
    EXPECT_EQ(wrapped.node_count(), 7);
    EXPECT_GE(reports, 1);
}

TEST(TreeInterface, StatusNamesAndProcessors) {
    // The last two values are no status of the interface, one above and one below its range; both
    // must give a name rather than null.
    const std::pair<std::int32_t, const char *> names[] = {
        {VORN_OK, "ok"},
        {VORN_INVALID_INPUT, "invalid input"},
        {VORN_OUT_OF_MEMORY, "out of memory"},
        {VORN_NODE_TOO_LARGE, "node too large"},
        {VORN_CANCELLED, "cancelled"},
        {VORN_INTERNAL_ERROR, "internal error"},
        {77, "unknown status"},
        {-1, "unknown status"},
    };
    for (const auto &[status, name] : names) EXPECT_STREQ(vorn_status_name(status), name);
    EXPECT_GE(vorn_available_processors(), 1);
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 asks for the calling thread's own mask. Asserted because the count below means
    // nothing if the mask was not filled in.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The count is of processors this thread may run on, not those the machine has: pinned to 2 of
    // 8, the answer must be 2.
    EXPECT_EQ(vorn_available_processors(), CPU_COUNT(&set));
#endif
}

}  // namespace
