// The engine's trees of tables with missing values: held bit for bit, node
// for node, surrogate for surrogate and leaf for leaf, to the straightforward
// grower with surrogate routing (tests/cpp/straightforward_missing.hpp) on
// seeded mixed families with 0 %, 5 %, 30 % and 90 % of cells missing, whole
// missing columns, the best variable missing on every row and empty rows, on
// 1, 2, 3 and 8 threads; tables of one kind with missing values; complete
// tables grown with missing values allowed give the trees grown without; and
// the input it still refuses. VORN_SPLIT_CASES sets the number of trees and
// VORN_SPLIT_SEED the seed, for the soak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/level_order.hpp"
#include "split_families.hpp"
#include "straightforward_missing.hpp"
#include "tree/tree_engine.hpp"

namespace {

using vorn::NanValues;
using vorn::VariableKind;
using vorn::testing::Mask;
using vorn::testing::MissingTree;
using vorn::testing::Mixed;
using vorn::testing::MixedTable;
using vorn::testing::Rng;
using vorn::tree::FactorSplit;
using vorn::tree::GrownTree;
using vorn::tree::TreeControl;

#ifdef VORN_SANITIZED
// Instrumented builds grow fewer trees by default. The floors at the end of the test that uses
// this count scale with the number of cases, so they hold for either value.
constexpr long tree_cases = 40;
#else
constexpr long tree_cases = 320;
#endif

// Shares of missing cells, picked by case number. The ordering test starts at index 1, so it has
// no complete table.
constexpr double rates[] = {0.0, 0.05, 0.3, 0.9};

// Turns a generated table into engine settings. Without prefix flags factor_splits stays empty and
// the engine's default applies. With them every variable gets an entry, ordered for a set flag and
// cut for the rest, continuous variables included. Callers may override the result, as the
// complete-table test does with nan.
TreeControl missing_control(const MixedTable &t) {
    TreeControl control;
    control.variable_kinds = t.kinds;
    control.variable_categories = t.categories;
    control.variable_weights = t.weights;
    if (!t.prefixes.empty())
        for (const std::uint8_t flag : t.prefixes) control.factor_splits.push_back(flag ? FactorSplit::ordered : FactorSplit::cut);
    control.nan = NanValues::missing;
    return control;
}

// The engine's split nodes' surrogates against the grower's, bit for bit.
std::string surrogate_difference(const GrownTree &tree, const MissingTree &expected) {
    // Indexes expected.splits by the engine's node number, so call this only once tree_difference
    // has found the two trees equal. Otherwise the numbers need not name the same node, or the
    // index could run past the end.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const vorn::tree::TreeNode &node = tree.nodes[i];
        // A negative left child marks a leaf, which has no split for a surrogate to stand in for,
        // so its list must be empty.
        if (node.left < 0) {
            if (!node.surrogates.empty()) return "leaf " + std::to_string(i) + " has surrogates";
            continue;
        }
        const vorn::testing::MissingFound &found = expected.splits[i];
        const vorn::SurrogateList list = found.list();
        // The counts are compared first. If they differ, same is false and the loop below never
        // starts, so it cannot index past the shorter list.
        bool same = static_cast<std::int32_t>(node.surrogates.size()) == found.count &&
                    node.observed_left == found.left && node.observed_right == found.right && node.blind == list.blind();
        for (std::int32_t s = 0; same && s < found.count; ++s) {
            same = vorn::testing::same_surrogate(node.surrogates[s], found.surrogates[s]);
            // Only a subset surrogate sends levels to sides by a table, so only there are the
            // sides compared as well. The other surrogates are settled by same_surrogate alone.
            if (same && found.surrogates[s].subset) {
                const std::vector<vorn::LevelSide> &sides = node.surrogate_sides[s];
                same = std::equal(sides.begin(), sides.end(), list.sides_of(s));
            }
        }
        if (!same) {
            std::string text = "node " + std::to_string(i) + ": expected " + vorn::testing::describe(found) + "\n  engine:";
            for (const vorn::Surrogate &s : node.surrogates) text += "\n    " + vorn::testing::describe(s);
            return text + "\n  observed " + std::to_string(node.observed_left) + "/" + std::to_string(node.observed_right);
        }
    }
    return "";
}

// Every thread count, each worker granted however small the node.
std::string engine_difference(const MixedTable &t, TreeControl control, const MissingTree &expected) {
    // The control is taken by value, so this and the thread counts below do not reach the caller's
    // copy.
    control.worker_work = 0.0;
    // One thread comes first and the first difference ends the search. A message naming one thread
    // therefore points at the search itself, while one naming only a higher count points at how
    // work is shared out.
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        GrownTree tree;
        std::string message;
        if (vorn::tree::grow_tree(t.node.data.data(), t.node.n, t.node.p, control, tree, message) != vorn::Status::ok)
            return "threads " + std::to_string(threads) + ": not grown: " + message;
        std::string difference = vorn::testing::tree_difference(tree, expected.tree);
        // Surrogates are looked at only when the trees agree, because their comparison relies on
        // matching node numbers.
        if (difference.empty()) difference = surrogate_difference(tree, expected);
        if (!difference.empty()) return "threads " + std::to_string(threads) + ": " + difference;
    }
    return "";
}

TEST(MissingTree, EveryFamilyMaskAndRateGrowsTheStraightforwardTreeOnEveryThreadCount) {
    const long cases = vorn::testing::case_count(tree_cases);
    Rng rng(vorn::testing::case_seed(20270401));
    // Counts the enumerators before not_finite, so taking a case number modulo this reaches only
    // families the engine accepts.
    constexpr long families = static_cast<long>(Mixed::not_finite);  // the finite ones
    constexpr long masks = static_cast<long>(Mask::count);
    long mismatches = 0, splits = 0, routed = 0, subset_surrogates = 0;
    // Stops after five mismatching trees, so one broken rule does not flood the log over a long
    // soak.
    for (long c = 0; c < cases && mismatches < 5; ++c) {
        const auto family = static_cast<Mixed>(c % families);
        const auto mask = static_cast<Mask>((c / families) % masks);
        // The family changes with every case and the mask after each round of families. The rate
        // moves with c too, and the quotient shifts it by one more after each full round of family
        // and mask pairs. Without that shift, a number of pairs divisible by 4 would tie each pair
        // to a single rate for good.
        const double rate = rates[(c / (families * masks) + c) % 4];
        const bool many = family == Mixed::many_levels;
        // Tables with many levels are kept smaller, 20 to 119 rows and 2 to 4 variables against 20
        // to 239 rows and 2 to 6. At least two variables means there is always another one that
        // could serve as a surrogate.
        const std::int32_t n = 20 + rng.below(many ? 100 : 220), p = 2 + rng.below(many ? 3 : 5);
        MixedTable t = vorn::testing::make_missing(family, mask, rate, rng, n, p);
        // Every fifth case sets prefix flags, which must happen before missing_control reads them.
        // Only unordered variables can get a flag, and the random draw is made for them alone, so
        // changing this condition changes every later table of the same seed.
        if (c % 5 == 2) {
            t.prefixes.assign(static_cast<std::size_t>(p), 0);
            for (std::int32_t v = 0; v < p; ++v) t.prefixes[v] = t.kinds[v] == VariableKind::unordered && rng.below(2);
        }
        TreeControl control = missing_control(t);
        control.min_size = 2 + rng.below(4);
        control.max_depth = 1 + rng.below(4);
        control.min_decrease = c % 7 == 3 ? 0.01 : 0.0;
        // One case in six allows no surrogates, which leaves rows missing the split variable to
        // the blind rule. The periods 5, 6 and 7 used for flags, surrogates and min_decrease share
        // no factor, so over enough cases all their combinations meet.
        control.max_surrogates = static_cast<std::int32_t>(c % 6 == 5 ? 0 : 1 + rng.below(5));
        // Grown once per case and used for every thread count, since the expected tree does not
        // depend on threads.
        const MissingTree expected =
            vorn::testing::StraightforwardMissingGrower(t, control, control.max_surrogates).grow();
        for (std::size_t i = 0; i < expected.tree.nodes.size(); ++i) {
            const auto &node = expected.tree.nodes[i];
            if (node.left < 0) continue;
            ++splits;
            const auto &found = expected.splits[i];
            // Rows of the node that miss the split variable: a node of 50 rows with 20 observed
            // left and 24 observed right adds 6.
            routed += node.n - found.left - found.right;
            for (std::int32_t s = 0; s < found.count; ++s) subset_surrogates += found.surrogates[s].subset;
        }
        // The counts above are taken from the expected tree, so they show what the cases exercised
        // whether or not the engine agrees.
        const std::string difference = engine_difference(t, control, expected);
        if (difference.empty()) continue;
        ++mismatches;
        ADD_FAILURE() << "case " << c << " " << name(family) << " " << name(mask) << " rate " << rate << " n=" << n
                      << " p=" << p << " surrogates=" << control.max_surrogates << ": " << difference;
    }
    EXPECT_EQ(mismatches, 0);
    // The families split, rows are placed by surrogates and the blind rule,
    // and factors serve as surrogates too.
    EXPECT_GT(splits, cases);
    // These floors keep the test from passing on cases that never reach the routing. With 320
    // cases, more than 320 rows must be placed without their split value and more than 16
    // surrogates must be subsets.
    EXPECT_GT(routed, cases);
    EXPECT_GT(subset_surrogates, cases / 20);
}

// A table of one kind, with missing values or complete (then grown by its
// own kind's search, its surrogates found all the same): the continuous
// criterion, codes under the categorical one, factors by subsets; it grows
// the tree and the surrogates of the same table declared mixed with weights
// 1, which the grower holds to above.
TEST(MissingTree, OneKindTablesGrowTheirMixedTwins) {
    Rng rng(vorn::testing::case_seed(20270402));
    for (long c = 0; c < 60; ++c) {
        const int how = static_cast<int>(c % 3);  // continuous, codes, subsets
        // With p = 1 there is no other variable to serve as a surrogate, so such tables check that
        // both controls cope with empty lists. k is drawn for continuous tables too, though only
        // the categorical ones use it.
        const std::int32_t n = 30 + rng.below(200), p = 1 + rng.below(4), k = 2 + rng.below(6);
        vorn::testing::HostNode node =
            how == 0 ? vorn::testing::make_continuous(vorn::testing::Continuous::clusters, rng, n, p)
                     : vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k);
        // The kind of table cycles by 3 and the rate by 4, so all twelve pairs occur, five times
        // each in 60 cases. Rate 0 leaves the table complete.
        for (double &x : node.data)
            if (rng.uniform() < rates[c % 4]) x = vorn::testing::missing_value(rng);
        TreeControl one;
        // Zero selects the continuous criterion, and a positive kind is the number of categories
        // that all variables share.
        one.kind = how == 0 ? 0 : k;
        one.min_size = 2 + rng.below(3);
        one.max_depth = 3;
        one.nan = NanValues::missing;
        if (how == 2) one.factor_splits.assign(static_cast<std::size_t>(p), FactorSplit::subset);
        // The twin starts as a copy, so size, depth, missing values and the default surrogate
        // limit agree. The kind and factor splits are then cleared, because the per-variable
        // vectors below describe the table instead.
        TreeControl mixed = one;
        mixed.kind = 0;
        mixed.factor_splits.clear();
        mixed.variable_kinds.assign(static_cast<std::size_t>(p), how == 0   ? VariableKind::continuous
                                                                 : how == 1 ? VariableKind::ordered
                                                                            : VariableKind::unordered);
        mixed.variable_categories.assign(static_cast<std::size_t>(p), how == 0 ? 0 : k);
        // Must be spelled out: an empty vector asks for the default weights, and the twin would
        // then weigh its variables differently from the one-kind table.
        mixed.variable_weights.assign(static_cast<std::size_t>(p), 1.0);
        for (const std::int32_t threads : {1, 3}) {
            one.threads = mixed.threads = threads;
            one.worker_work = mixed.worker_work = 0.0;
            GrownTree expected, grown;
            std::string message;
            ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, mixed, expected, message), vorn::Status::ok) << message;
            ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), n, p, one, grown, message), vorn::Status::ok) << message;
            EXPECT_EQ(vorn::testing::tree_difference(grown, expected), "") << "case " << c << " how " << how;
            // Asserted rather than expected, because the loop below indexes both trees with one
            // counter. The surrogate counts are asserted for the same reason.
            ASSERT_EQ(grown.nodes.size(), expected.nodes.size());
            for (std::size_t i = 0; i < grown.nodes.size(); ++i) {
                const auto &a = grown.nodes[i], &b = expected.nodes[i];
                ASSERT_EQ(a.surrogates.size(), b.surrogates.size()) << "case " << c;
                for (std::size_t g = 0; g < a.surrogates.size(); ++g) {
                    EXPECT_TRUE(vorn::testing::same_surrogate(a.surrogates[g], b.surrogates[g])) << "case " << c;
                    // Whole vectors are compared, so lengths must agree as well, for every
                    // surrogate and not only for subsets.
                    EXPECT_EQ(a.surrogate_sides[g], b.surrogate_sides[g]) << "case " << c;
                }
                EXPECT_EQ(a.blind, b.blind);
                EXPECT_EQ(a.observed_left, b.observed_left);
            }
        }
    }
}

// Complete tables grown with NaN values allowed as missing give every bit of
// the trees grown without: continuous, categorical, factors and mixed tables,
// default weights included.
TEST(MissingTree, CompleteTablesGiveTheTreesGrownWithoutMissingValues) {
    Rng rng(vorn::testing::case_seed(20270403));
    constexpr long families = static_cast<long>(Mixed::not_finite);
    for (long c = 0; c < 90; ++c) {
        const int how = static_cast<int>(c % 3);  // continuous criterion, categorical with subsets, mixed
        const std::int32_t n = 30 + rng.below(250), p = 1 + rng.below(5), k = 2 + rng.below(20);
        TreeControl without;
        // Holds a copy of the cells, because the table or node that made them goes out of scope
        // before the trees are grown.
        std::vector<double> data;
        if (how == 2) {
            MixedTable t = vorn::testing::make_mixed(static_cast<Mixed>(c % families), rng, n, p);
            without = missing_control(t);
            // Half the mixed cases let the engine work out its own weights, which makes the
            // comparison of the weights at the end more than an echo of the input.
            if (c % 2 == 0) without.variable_weights.clear();  // the default weights
            data = t.node.data;
        } else {
            const vorn::testing::HostNode node =
                how == 0 ? vorn::testing::make_continuous(vorn::testing::Continuous::clusters, rng, n, p)
                         : vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k);
            data = node.data;
            without.kind = how == 0 ? 0 : k;
            if (how == 1) without.factor_splits.assign(static_cast<std::size_t>(p), FactorSplit::subset);
        }
        // Undoes the setting missing_control made for mixed tables. It has to come before the copy
        // below, so that the two controls differ in nan and nothing else.
        without.nan = NanValues::not_missing;
        without.max_depth = 4;
        // Tied to the kind of table, as both use c % 3: continuous tables grow on 1 thread,
        // categorical on 2 and mixed on 3.
        without.threads = 1 + static_cast<std::int32_t>(c % 3);
        without.worker_work = 0.0;
        TreeControl with = without;
        with.nan = NanValues::missing;
        GrownTree expected, grown;
        std::string message;
        ASSERT_EQ(vorn::tree::grow_tree(data.data(), n, p, without, expected, message), vorn::Status::ok) << message;
        ASSERT_EQ(vorn::tree::grow_tree(data.data(), n, p, with, grown, message), vorn::Status::ok) << message;
        EXPECT_EQ(vorn::testing::tree_difference(grown, expected), "") << "case " << c << " how " << how;
        EXPECT_EQ(grown.variable_weights.size(), expected.variable_weights.size());
        // Compared as bit patterns, so even a difference in the last place or in the sign of a
        // zero shows.
        for (std::size_t v = 0; v < grown.variable_weights.size(); ++v)
            EXPECT_EQ(vorn::testing::bits(grown.variable_weights[v]), vorn::testing::bits(expected.variable_weights[v]));
    }
}

// The split door's level ordering with missing values is the one the
// grower is given: over the rows observed on the split variable, a missing
// code of another factor one more category.
TEST(MissingTree, TheLevelOrderingSkipsRowsMissingTheSplitVariable) {
    Rng rng(vorn::testing::case_seed(20270404));
    long ordered = 0;
    for (long c = 0; c < 200; ++c) {
        const std::int32_t n = 40 + rng.below(300), p = 2 + rng.below(4);
        MixedTable t = vorn::testing::make_missing(Mixed::many_levels, Mask::at_random, rates[1 + c % 3], rng, n, p);
        const vorn::MixedVariables vars = t.vars();
        std::int32_t slots = 0;
        for (std::int32_t v = 0; v < p; ++v) slots += vorn::is_categorical(t.kinds[v]);
        // One column more than the largest number of categories, for missing codes counted as a
        // category of their own. With at most 7 categories k is 8, and three categorical variables
        // need 24 totals. The max calls keep the sizes positive for a table without categorical
        // variables.
        const std::int32_t k = std::max(vars.largest_categories(), 1) + 1;
        std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * std::max(slots, 1)),
            totals(static_cast<std::size_t>(std::max(slots, 1)) * k), slot_of(static_cast<std::size_t>(p));
        vorn::SubsetScratch scratch;
        ASSERT_TRUE(scratch.allocate_ordering(n, k));
        // Holds bare pointers into the vectors and the scratch, so these must outlive the ordering
        // and must not be resized while it is in use.
        const vorn::TableLevelOrdering::Memory memory{codes.data(), totals.data(), slot_of.data(), &scratch};
        const vorn::TableLevelOrdering door(t.data(), vars, memory, NanValues::missing);
        const vorn::testing::ObservedLevelOrdering expected(t);
        for (std::int32_t j = 0; j < p; ++j) {
            if (t.kinds[j] != VariableKind::unordered) continue;
            std::vector<std::int32_t> levels;
            // Collects the codes that occur, each once and in ascending order. A missing cell is
            // NaN and equals no code, so a level is listed only if some row is observed with it.
            for (std::int32_t code = 1; code <= t.categories[j]; ++code)
                for (std::int32_t i = 0; i < n; ++i)
                    if (t.node.at(i, j) == code) {
                        levels.push_back(code);
                        break;
                    }
            const auto present = static_cast<std::int32_t>(levels.size());
            // With fewer than two levels there is no order to compare, so such variables do not
            // count towards the floor at the end.
            if (present < 2) continue;
            std::vector<std::int32_t> got(levels.size()), want(levels.size());
            door.order(j, levels.data(), present, got.data());
            expected.order(j, levels.data(), present, want.data());
            EXPECT_EQ(got, want) << "case " << c << " variable " << j;
            ++ordered;
        }
    }
    EXPECT_GT(ordered, 100);
}

// Infinite values are still refused, NaN values unless missing, and a
// negative number of surrogates; the message names the variable.
TEST(MissingTree, InputItCannotTakeIsRefused) {
    const std::int32_t n = 6, p = 2;
    struct Refusal {
        const char *what;
        double value;
        std::int32_t kind;
        NanValues nan;
        std::int32_t max_surrogates;
        // A fragment looked for inside the engine's message, so the wording around it may change
        // freely.
        const char *message;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Refusal refusals[] = {
        {"infinity with missing values", inf, 0, NanValues::missing, 5, "variable 2 holds an infinite value"},
        {"minus infinity among codes", -inf, 3, NanValues::missing, 5, "variable 2 holds a code outside 1..3"},
        {"NaN without missing values", std::nan(""), 0, NanValues::not_missing, 5, "variable 2 holds a missing"},
        {"negative surrogates", 1.0, 0, NanValues::missing, -1, "surrogates must not be negative"},
    };
    for (const Refusal &r : refusals) {
        // Two columns of six rows, stored one after the other. All values are codes from 1 to 3,
        // valid under either kind, so nothing but the field under test can cause the refusal.
        std::vector<double> data = {1, 2, 3, 1, 2, 3, 2, 2, 1, 3, 1, 3};
        // Index 9 is the fourth row of the second variable, which is why the messages name
        // variable 2. For the negative surrogate count the value 1.0 is harmless and the table
        // stays valid.
        data[n + 3] = r.value;
        TreeControl control;
        control.kind = r.kind;
        control.nan = r.nan;
        control.max_surrogates = r.max_surrogates;
        GrownTree tree;
        std::string message;
        EXPECT_EQ(vorn::tree::grow_tree(data.data(), n, p, control, tree, message), vorn::Status::invalid_input) << r.what;
        EXPECT_NE(message.find(r.message), std::string::npos) << r.what << ": " << message;
    }
}

}  // namespace
