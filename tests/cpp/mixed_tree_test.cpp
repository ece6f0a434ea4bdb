// The engine's trees of mixed tables: held bit for bit, node for node and
// leaf for leaf, to the straightforward mixed grower (every node's rows in
// the data's order, the straightforward mixed search) on seeded families of
// every kind, on 1, 2, 3 and 8 threads; to today's trees on tables of one
// kind with weights 1; and the refusals of input the mixed criterion cannot
// take. VORN_SPLIT_CASES sets the number of trees and VORN_SPLIT_SEED the
// seed, for the soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_tree.hpp"
#include "tree/tree_engine.hpp"

namespace {

using vorn::VariableKind;
using vorn::testing::Mixed;
using vorn::testing::MixedTable;
using vorn::testing::Rng;
using vorn::tree::FactorSplit;
using vorn::tree::GrownTree;
using vorn::tree::TreeControl;

#ifdef VORN_SANITIZED
constexpr long tree_cases = 30;
#else
constexpr long tree_cases = 240;
#endif

// The engine's control of a mixed table: its kinds, categories, prefix
// flags and, unless `defaults`, its weights.
TreeControl mixed_control(const MixedTable &t, bool defaults) {
    TreeControl control;
    control.variable_kinds = t.kinds;
    control.variable_categories = t.categories;
    if (!defaults) control.variable_weights = t.weights;
    if (!t.prefixes.empty())
        for (const std::uint8_t flag : t.prefixes) control.factor_splits.push_back(flag ? FactorSplit::ordered : FactorSplit::cut);
    return control;
}

// Every thread count, each worker granted however small the node.
std::string engine_difference(const MixedTable &t, TreeControl control, const GrownTree &expected) {
    control.worker_work = 0.0;
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        GrownTree tree;
        std::string message;
        if (vorn::tree::grow_tree(t.node.data.data(), t.node.n, t.node.p, control, tree, message) != vorn::Status::ok)
            return "threads " + std::to_string(threads) + ": not grown: " + message;
        const std::string difference = vorn::testing::tree_difference(tree, expected);
        if (!difference.empty()) return "threads " + std::to_string(threads) + ": " + difference;
        if (tree.variable_weights.size() != t.weights.size() ||
            !std::equal(tree.variable_weights.begin(), tree.variable_weights.end(), t.weights.begin(),
                        [](double a, double b) { return vorn::testing::bits(a) == vorn::testing::bits(b); }))
            return "threads " + std::to_string(threads) + ": the weights used differ";
    }
    return "";
}

TEST(MixedTree, EveryFamilyGrowsTheStraightforwardTreeOnEveryThreadCount) {
    const long cases = vorn::testing::case_count(tree_cases);
    Rng rng(vorn::testing::case_seed(20270201));
    constexpr long families = static_cast<long>(Mixed::not_finite);  // the finite ones
    long mismatches = 0, subset_splits = 0, splits = 0;
    for (long c = 0; c < cases && mismatches < 5; ++c) {
        const auto family = static_cast<Mixed>(c % families);
        const bool many = family == Mixed::many_levels;
        const std::int32_t n = 20 + rng.below(many ? 120 : 260), p = 2 + rng.below(many ? 3 : 6);
        MixedTable t = vorn::testing::make_mixed(family, rng, n, p);
        if (c % 5 == 2) {
            t.prefixes.assign(static_cast<std::size_t>(p), 0);
            for (std::int32_t v = 0; v < p; ++v) t.prefixes[v] = t.kinds[v] == VariableKind::unordered && rng.below(2);
        }
        // Every third table takes the engine's default weights, which the
        // grower computes from the whole table as the engine does.
        const bool defaults = c % 3 == 1;
        if (defaults) vorn::testing::fill_default_weights(t);
        TreeControl control = mixed_control(t, defaults);
        control.min_size = 2 + rng.below(4);
        control.max_depth = 1 + rng.below(4);
        control.min_decrease = c % 7 == 3 ? 0.01 : 0.0;
        const GrownTree expected = vorn::testing::StraightforwardMixedGrower(t, control).grow();
        for (const auto &node : expected.nodes) {
            splits += node.left >= 0;
            subset_splits += node.left >= 0 && !node.left_levels.empty();
        }
        const std::string difference = engine_difference(t, control, expected);
        if (difference.empty()) continue;
        ++mismatches;
        ADD_FAILURE() << "case " << c << " " << name(family) << " n=" << n << " p=" << p
                      << (defaults ? " default weights" : "") << (t.prefixes.empty() ? "" : " prefixes") << ": "
                      << difference;
    }
    EXPECT_EQ(mismatches, 0);
    // The families split, and by subsets too.
    EXPECT_GT(splits, cases);
    EXPECT_GT(subset_splits, cases / 10);
}

// A table of one kind with every weight 1 under the mixed criterion grows
// today's tree of that kind: continuous, codes cut, factors by subsets, and
// factors by the prefixes of their level ordering.
TEST(MixedTree, OneKindTablesWithWeightsOfOneGrowTodaysTrees) {
    Rng rng(vorn::testing::case_seed(20270202));
    for (long c = 0; c < 80; ++c) {
        const int how = static_cast<int>(c % 4);  // continuous, codes, subsets, prefixes
        const std::int32_t n = 30 + rng.below(200), p = 1 + rng.below(4), k = how == 3 ? 18 + rng.below(8) : 2 + rng.below(6);
        const vorn::testing::HostNode node =
            how == 0 ? vorn::testing::make_continuous(vorn::testing::Continuous::clusters, rng, n, p)
                     : vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k);
        TreeControl today;
        today.kind = how == 0 ? 0 : k;
        today.min_size = 2 + rng.below(3);
        today.max_depth = 3;
        today.worker_work = 0.0;
        if (how >= 2) today.factor_splits.assign(static_cast<std::size_t>(p), how == 2 ? FactorSplit::subset : FactorSplit::ordered);
        TreeControl mixed = today;
        mixed.kind = 0;
        mixed.variable_kinds.assign(static_cast<std::size_t>(p), how == 0   ? VariableKind::continuous
                                                                 : how == 1 ? VariableKind::ordered
                                                                            : VariableKind::unordered);
        mixed.variable_categories.assign(static_cast<std::size_t>(p), how == 0 ? 0 : k);
        mixed.variable_weights.assign(static_cast<std::size_t>(p), 1.0);
        if (how == 2) mixed.factor_splits.clear();
        for (const std::int32_t threads : {1, 3}) {
            today.threads = mixed.threads = threads;
            GrownTree expected, grown;
            std::string message;
            ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, today, expected, message), vorn::Status::ok) << message;
            ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, mixed, grown, message), vorn::Status::ok) << message;
            EXPECT_EQ(vorn::testing::tree_difference(grown, expected), "") << "case " << c << " how " << how << " threads " << threads;
        }
    }
}

// Input the mixed criterion cannot take is refused before any work, the
// message naming the variable.
TEST(MixedTree, InputItCannotTakeIsRefusedByVariable) {
    MixedTable t;
    t.node = vorn::testing::empty_node(6, 3);
    const double values[] = {1, 2, 3, 4, 5, 6}, codes[] = {1, 2, 1, 2, 3, 3};
    for (std::int32_t i = 0; i < 6; ++i) {
        t.node.at(i, 0) = values[i];
        t.node.at(i, 1) = codes[i];
        t.node.at(i, 2) = codes[5 - i];
    }
    t.kinds = {VariableKind::continuous, VariableKind::unordered, VariableKind::ordered};
    t.categories = {0, 3, 3};
    t.weights = {1.0, 1.0, 1.0};
    struct Refusal {
        const char *what;
        void (*change)(MixedTable &, TreeControl &);
        const char *message;
    };
    const Refusal refusals[] = {
        {"NaN", [](MixedTable &m, TreeControl &) { m.node.at(2, 0) = std::nan(""); }, "variable 1 holds a missing"},
        {"code above", [](MixedTable &m, TreeControl &) { m.node.at(4, 1) = 4.0; }, "variable 2 holds a code outside 1..3"},
        {"code below", [](MixedTable &m, TreeControl &) { m.node.at(0, 2) = 0.5; }, "variable 3 holds a code outside 1..3"},
        {"negative weight", [](MixedTable &, TreeControl &c) { c.variable_weights[1] = -1.0; }, "variable 2 has weight -1"},
        {"infinite weight", [](MixedTable &, TreeControl &c) { c.variable_weights[0] = HUGE_VAL; }, "variable 1 has weight inf"},
        {"no categories", [](MixedTable &, TreeControl &c) { c.variable_categories[2] = 0; }, "variable 3 is categorical with 0"},
        {"weights of some", [](MixedTable &, TreeControl &c) { c.variable_weights.pop_back(); }, "every variable or for none"},
        {"prefixes of a continuous variable",
         [](MixedTable &, TreeControl &c) { c.factor_splits = {FactorSplit::ordered, FactorSplit::cut, FactorSplit::cut}; },
         "variable 1 is split by subsets"},
    };
    for (const Refusal &r : refusals) {
        MixedTable m = t;
        TreeControl control = mixed_control(m, false);
        r.change(m, control);
        GrownTree tree;
        std::string message;
        EXPECT_EQ(vorn::tree::grow_tree(m.node.data.data(), 6, 3, control, tree, message), vorn::Status::invalid_input)
            << r.what;
        EXPECT_NE(message.find(r.message), std::string::npos) << r.what << ": " << message;
        EXPECT_TRUE(tree.nodes.empty()) << r.what;
    }
}

}  // namespace
