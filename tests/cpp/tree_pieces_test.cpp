// A tree grown in pieces (vorn/pieces.h and the control's subtree fields)
// against the tree grown whole: a subtree grown from a node's observations is
// the whole tree's below that node; a categorical node searched from its pair
// counts is the engine's search of its rows; the filter's intervals for sums
// added up in any order hold every cut's literal criterion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "bits.hpp"
#include "criterion/node_criterion.hpp"
#include "foundation/one_based.hpp"
#include "ordering/index_sort.hpp"
#include "split_families.hpp"
#include "straightforward_surrogates.hpp"
#include "split/level_order.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/piece_bound.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"
#include "vorn/pieces.h"
#include "vorn/tree.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;
using vorn::tree::FactorSplit;
using vorn::tree::GrownTree;
using vorn::tree::TreeControl;
using vorn::tree::TreeNode;

// Compares representations, not values: a NaN field matches the same NaN, and +0 is told apart
// from -0, neither of which == would do.
bool same(double a, double b) { return bits(a) == bits(b); }

// A failed growth is recorded with EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value. The caller therefore goes on with whatever the tree holds, and
// the engine's message shows up in the failure.
GrownTree grown(const HostNode &node, const TreeControl &control) {
    GrownTree tree;
    std::string message;
    EXPECT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message), vorn::Status::ok)
        << message;
    return tree;
}

// The last node of each node's subtree (preorder).
std::vector<std::int32_t> subtree_ends(const GrownTree &tree) {
    std::vector<std::int32_t> end(tree.nodes.size());
    // Preorder gives children higher numbers than their parent, so going backwards finds each
    // right child's end already filled in. With root 0 (children 1 and 4) and node 1 (children 2
    // and 3), the ends are 4 for node 4, 3 for node 3, 2 for node 2, then end[1] = end[3] = 3 and
    // end[0] = end[4] = 4.
    for (auto i = static_cast<std::int32_t>(tree.nodes.size()) - 1; i >= 0; --i)
        end[static_cast<std::size_t>(i)] = tree.nodes[static_cast<std::size_t>(i)].right >= 0
                                               ? end[static_cast<std::size_t>(tree.nodes[static_cast<std::size_t>(i)].right)]
                                               : i;
    return end;
}

// Node i's observations, in the data's order, as a node of their own.
HostNode rows_of(const HostNode &data, const GrownTree &tree, std::int32_t i, std::int32_t end,
                 std::vector<std::int32_t> &observations) {
    observations.clear();
    for (std::int32_t r = 0; r < data.n; ++r) {
        const std::int32_t leaf = tree.leaf_of[static_cast<std::size_t>(r)];
        // Preorder numbers a subtree's nodes without a gap, so an observation belongs to node i
        // exactly when its leaf lies in [i, end]. No walk from the leaf up to i is needed.
        if (leaf >= i && leaf <= end) observations.push_back(r);
    }
    // The data is stored variable by variable (v * n + row), and the stride changes from data.n to
    // the smaller node's n, so each value is copied on its own. The observations keep their order,
    // which matters because sums and ties can depend on it to the last bit.
    HostNode node = vorn::testing::empty_node(static_cast<std::int32_t>(observations.size()), data.p);
    for (std::int32_t v = 0; v < data.p; ++v)
        for (std::size_t r = 0; r < observations.size(); ++r)
            node.at(static_cast<std::int32_t>(r), v) = data.data[static_cast<std::size_t>(observations[r]) +
                                                               static_cast<std::size_t>(v) * data.n];
    return node;
}

// Every field of every node, searched leaves' answers included, and the
// leaves of the observations; `offset` is the first node's number in `whole`.
std::string difference(const GrownTree &part, const GrownTree &whole, std::int32_t offset,
                       const std::vector<std::int32_t> &observations) {
    // Negative links mean there is no such node and must stay as they are; only real node numbers
    // move by the offset.
    const auto shifted = [&](std::int32_t x) { return x < 0 ? x : x + offset; };
    for (std::size_t i = 0; i < part.nodes.size(); ++i) {
        // Indexing whole.nodes at i + offset stays in range only when the part has no more nodes
        // than the whole has from the offset on. The caller asserts the node counts equal before
        // it calls this.
        const TreeNode &a = part.nodes[i], &b = whole.nodes[i + static_cast<std::size_t>(offset)];
        // The parent is left out for node 0: a tree grown on its own has no parent above its root,
        // while the same node inside the larger tree may have one. Every other link has to agree
        // after the shift.
        const bool equal = a.n == b.n && a.depth == b.depth && (i == 0 || shifted(a.parent) == b.parent) &&
                           shifted(a.left) == b.left && shifted(a.right) == b.right && same(a.criterion, b.criterion) &&
                           same(a.node_criterion, b.node_criterion) && a.variable == b.variable &&
                           same(a.threshold, b.threshold) && same(a.split_criterion, b.split_criterion) &&
                           a.left_size == b.left_size && same(a.cutpoint, b.cutpoint) && a.inclusive == b.inclusive &&
                           a.left_levels == b.left_levels;
        if (!equal) return "node " + std::to_string(i) + " of the subtree differs";
    }
    // Row r of the part is row observations[r] of the whole data, so the leaves are compared
    // through that map. A node can match in every field and still hold other rows; this loop would
    // show it.
    for (std::size_t r = 0; r < observations.size(); ++r)
        if (part.leaf_of[r] + offset != whole.leaf_of[static_cast<std::size_t>(observations[r])])
            return "observation " + std::to_string(observations[r]) + " lands elsewhere";
    return "";
}

// One data set with the growth settings to use on it; the label only serves to name the case in
// failure messages.
struct Case {
    HostNode data;
    TreeControl control;
    std::string label;
};

std::vector<Case> tree_cases() {
    std::vector<Case> cases;
    Rng rng(2501);
    const Continuous continuous[] = {Continuous::normal, Continuous::small_integers, Continuous::clusters,
                                     Continuous::tie_patterns, Continuous::offset_normal};
    // Ten cases visit each of the five families twice, c and c + 5. These differ in parity, so
    // each family is grown once with no minimum decrease and once with 0.002: the normal family
    // gets 0.0 at c = 0 and 0.002 at c = 5.
    for (int c = 0; c < 10; ++c) {
        Case one;
        const Continuous family = continuous[c % 5];
        one.data = vorn::testing::make_continuous(family, rng, 200 + rng.below(300), 2 + rng.below(4));
        one.control.min_size = 2 + c % 4;
        one.control.max_depth = 3 + c % 3;
        one.control.min_decrease = c % 2 == 0 ? 0.0 : 0.002;
        one.label = std::string(vorn::testing::name(family)) + " " + std::to_string(c);
        cases.push_back(one);
    }
    for (int c = 0; c < 8; ++c) {
        Case one;
        // Cases 3 and 7 get 19 categories, the others 3 to 5. At least two variables are drawn so
        // that, where the split kinds are set below, one variable can differ from the rest and a
        // subset variable still remains.
        const std::int32_t k = c % 4 == 3 ? 19 : 3 + c % 3, p = 2 + rng.below(3);
        one.data = vorn::testing::make_categorical(c % 2 == 0 ? Categorical::uniform : Categorical::identical, rng,
                                                   150 + rng.below(250), p, k);
        one.control.kind = k;
        one.control.min_size = 2 + c % 3;
        one.control.max_depth = 4;
        // Every fourth case leaves factor_splits empty and so runs on the control's default. The
        // others search all variables but the first by subsets; the first is ordered when c % 4 is
        // 2 and a plain cut otherwise, so one node compares different kinds of split.
        if (c % 4 != 0) {
            one.control.factor_splits.assign(static_cast<std::size_t>(p), FactorSplit::subset);
            one.control.factor_splits[0] = c % 4 == 2 ? FactorSplit::ordered : FactorSplit::cut;
        }
        one.label = "categorical k " + std::to_string(k) + " case " + std::to_string(c);
        cases.push_back(one);
    }
    return cases;
}

// The counted node's findings against the root of the engine's tree grown
// from the same rows: every field's bits, and the levels sent left.
void expect_root_findings(const vorn_node_findings &f, const std::vector<std::uint8_t> &sides, std::int32_t k,
                          const vorn_tree *tree, const std::string &at) {
    // Doubles are compared by bits, so fields that are NaN when there is no split can still be
    // matched, and a result that is merely close fails.
    EXPECT_EQ(bits(f.criterion), bits(vorn_tree_criteria(tree)[0])) << at;
    EXPECT_EQ(bits(f.node_criterion), bits(vorn_tree_node_criteria(tree)[0])) << at;
    EXPECT_EQ(f.variable, vorn_tree_variables(tree)[0]) << at;
    EXPECT_EQ(bits(f.threshold), bits(vorn_tree_thresholds(tree)[0])) << at;
    EXPECT_EQ(bits(f.split_criterion), bits(vorn_tree_split_criteria(tree)[0])) << at;
    EXPECT_EQ(f.left_size, vorn_tree_left_sizes(tree)[0]) << at;
    EXPECT_EQ(bits(f.cutpoint), bits(vorn_tree_cutpoints(tree)[0])) << at;
    EXPECT_EQ(f.inclusive, vorn_tree_inclusive(tree)[0]) << at;
    // The side of code c is at index c - 1 while the tree lists levels from 1, hence code + 1.
    // Only the value 1 counts as left, so the filler 9 that callers put in beforehand is never
    // taken for a level sent left.
    std::vector<std::int32_t> left;
    for (std::int32_t code = 0; code < k; ++code)
        if (sides[static_cast<std::size_t>(code)] == 1) left.push_back(code + 1);
    // The left levels of all nodes share one array; node 0's are the range from offsets[0] up to,
    // not including, offsets[1]. An empty range must then match an empty list.
    const std::int64_t *offsets = vorn_tree_left_level_offsets(tree);
    EXPECT_EQ(left, std::vector<std::int32_t>(vorn_tree_left_levels(tree) + offsets[0],
                                              vorn_tree_left_levels(tree) + offsets[1]))
        << at;
}

TEST(TreePieces, ASubtreeGrownFromItsNodeIsTheWholeTreesBelowIt) {
    std::int32_t compared = 0;
    for (const Case &c : tree_cases()) {
        const GrownTree whole = grown(c.data, c.control);
        const std::vector<std::int32_t> end = subtree_ends(whole);
        // Every node is tried, leaves and the root included. For the root, i = 0, the part is the
        // whole data grown with the subtree fields set; with at least 150 rows and a min_size of
        // at most 5, the stricter size rule for a subtree's root makes no difference there.
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(whole.nodes.size()); ++i) {
            std::vector<std::int32_t> observations;
            const HostNode node = rows_of(c.data, whole, i, end[static_cast<std::size_t>(i)], observations);
            if (node.n < 1) continue;
            TreeControl control = c.control;
            control.subtree = true;
            control.subtree_depth = whole.nodes[static_cast<std::size_t>(i)].depth;
            // The minimum decrease is measured against the criterion of the larger tree's root.
            // Without this value the part would measure it against its own root and could split
            // where the whole tree stopped, or the other way round.
            control.tree_root_criterion = whole.nodes[0].criterion;
            const GrownTree part = grown(node, control);
            // This has to be an ASSERT and come first, since the comparison that follows indexes
            // the whole tree by the part's node numbers. The nodes from i to its end, both
            // included, number end - i + 1.
            ASSERT_EQ(part.nodes.size(), static_cast<std::size_t>(end[static_cast<std::size_t>(i)] - i + 1))
                << c.label << " node " << i;
            EXPECT_EQ(difference(part, whole, i, observations), "") << c.label << " node " << i;
            ++compared;
        }
    }
    // A floor on the number of compared nodes, so that the test can't pass because the trees came
    // out as little more than roots.
    EXPECT_GT(compared, 200);
}

// The root is searched whenever it has a cut; a subtree's root by the inner
// nodes' rule: a node of 5 observations under min_size 3 is not searched.
TEST(TreePieces, ASubtreesRootIsSearchedAsAnInnerNode) {
    // The values are 0, 1, 4, 9 and 16: all distinct, so the size of the node, not a lack of cuts,
    // decides whether it is searched.
    HostNode node = vorn::testing::empty_node(5, 1);
    for (std::int32_t i = 0; i < 5; ++i) node.at(i, 0) = i * i;
    TreeControl control;
    control.min_size = 3;
    // In the engine's own tree the variables count from 1 and 0 means no split, unlike the C
    // interface, where they count from 0. A value above 0 therefore says that the root was
    // searched and a split found, although 5 is below 2 * 3.
    EXPECT_GT(grown(node, control).nodes[0].variable, 0);
    control.subtree = true;
    control.subtree_depth = 1;
    // The root criterion must not be 0, because a node under a root criterion of 0 isn't searched
    // at all. With 100 the size rule alone (5 < 6) is left to stop the search.
    control.tree_root_criterion = 100.0;
    const GrownTree part = grown(node, control);
    EXPECT_EQ(part.nodes[0].variable, 0);
    EXPECT_EQ(part.nodes[0].depth, 1);
    // The depth counts from the larger tree's root.
    control.min_size = 2;
    // With min_size now 2 the size rule would let 5 observations through, since 5 >= 4. The node
    // stands at depth 1 and the limit is 1, so a single node in the result can only come from the
    // depth being counted from the larger tree's root.
    control.max_depth = 1;
    EXPECT_EQ(grown(node, control).nodes.size(), 1u);
}

TEST(TreePieces, TheControlsFirstVersionIsReadWithoutItsSubtreeFields) {
    // Four observations of two variables, stored by variable: 1, 2, 10, 11 and then 5, 5, 6, 7.
    const double data[8] = {1, 2, 10, 11, 5, 5, 6, 7};
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.subtree = 1;
    control.subtree_depth = 4;  // the depth limit: nothing would be searched
    vorn_tree *tree = nullptr;
    vorn_message why;
    ASSERT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, &why), VORN_OK) << why.text;
    EXPECT_EQ(vorn_tree_node_count(tree), 1);
    vorn_tree_free(tree);
    // The size field says how much of the struct the library may read. Cut off just before
    // `subtree`, the control still holds 1 and 4 in the later fields, yet the tree now splits into
    // 3 nodes and its root has depth 0, which shows that they were not read.
    control.size = static_cast<std::uint32_t>(offsetof(vorn_tree_control, subtree));
    ASSERT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, &why), VORN_OK) << why.text;
    EXPECT_EQ(vorn_tree_node_count(tree), 3);
    EXPECT_EQ(vorn_tree_depths(tree)[0], 0);
    vorn_tree_free(tree);
    // A size that ends four bytes into the subtree fields matches neither the first version nor
    // the full struct, and has to be refused instead of being read in part.
    control.size += 4;
    EXPECT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, &why), VORN_INVALID_INPUT);
    // A fresh init restores the full size, so the refusal that follows is due to the negative
    // depth and not to the odd size left from the call before. The message is checked for the word
    // to tell the two apart.
    vorn_tree_control_init(&control);
    control.subtree = 1;
    control.subtree_depth = -1;
    EXPECT_EQ(vorn_tree_grow(data, 4, 2, &control, &tree, &why), VORN_INVALID_INPUT);
    EXPECT_NE(std::string(why.text).find("depth"), std::string::npos) << why.text;
}

// ------------------------------------------------------------ growth rules

TEST(TreePieces, TheGrowthRulesAreTheEngines) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.min_size = 3;
    control.max_depth = 2;
    control.min_decrease = 0.25;
    // The root is let through with 3 observations, fewer than 2 * 3, and with a root criterion of
    // 0. The same two conditions stop an inner node in the calls below.
    EXPECT_EQ(vorn_tree_may_search(&control, 1, 3, 0, 0.0), 1);
    EXPECT_EQ(vorn_tree_may_search(&control, 0, 5, 1, 1.0), 0);  // below 2 min_size
    EXPECT_EQ(vorn_tree_may_search(&control, 0, 6, 1, 1.0), 1);
    EXPECT_EQ(vorn_tree_may_search(&control, 0, 6, 1, 0.0), 0);  // a root criterion of 0
    EXPECT_EQ(vorn_tree_may_search(&control, 0, 6, 2, 1.0), 0);  // at the depth limit
    // The decrease is weighted by the node's size: 10 * (0.5 - 0.25) = 2.5. These numbers are
    // exact in binary, so the bits can be compared.
    EXPECT_EQ(bits(vorn_tree_split_decrease(10, 0.5, 0.25)), bits(2.5));
    // A decrease of 2.5 against 0.25 of the root's 10: split; of 12: not.
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 1, 10.0, 1, 4, 0.5, 0.25), 1);
    // The threshold is 0.25 * 12 = 3, above the decrease of 2.5. In the call before it was 0.25 *
    // 10 = 2.5, equal to the decrease, which shows that equality is enough to split.
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 1, 12.0, 1, 4, 0.5, 0.25), 0);
    // From here on each call changes one argument of the accepted call and must turn it into a
    // refusal: the 4 becomes 0, the flag before it 0, the criterion NaN, and the depth 2, which is
    // the limit.
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 1, 10.0, 1, 0, 0.5, 0.25), 0);
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 1, 10.0, 0, 4, 0.5, 0.25), 0);
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 1, 10.0, 1, 4, std::nan(""), 0.25), 0);
    EXPECT_EQ(vorn_tree_splittable(&control, 10, 2, 10.0, 1, 4, 0.5, 0.25), 0);
    // Only a lower bound is checked: the estimate must exceed the 32000 bytes that 1000
    // observations of 4 doubles take by themselves. An unknown criterion gives NaN, not a number
    // that could pass for an estimate.
    const double bytes = vorn_tree_bytes(1000, 4, &control);
    EXPECT_GT(bytes, 1000.0 * 4 * 8);
    control.criterion = 9;
    EXPECT_TRUE(std::isnan(vorn_tree_bytes(1000, 4, &control)));
}

// ------------------------------------------------- the literal arithmetic

TEST(TreePieces, TermsAddUpToTheEnginesNodeCriterionAndTheIndexOrderIsIndexx) {
    Rng rng(77);
    for (int c = 0; c < 12; ++c) {
        // Tied values and extreme values take turns. Ties make the order of equal elements
        // visible, and extremes bring out differences in the order of the arithmetic.
        const HostNode node = vorn::testing::make_continuous(c % 2 ? Continuous::tie_patterns : Continuous::extremes,
                                                             rng, 3 + rng.below(200), 1 + rng.below(5));
        // Nodes with a NaN or an infinity are passed over; the comparison below is about finite
        // values only.
        if (!std::all_of(node.data.begin(), node.data.end(), [](double x) { return std::isfinite(x); })) continue;
        std::vector<double> terms(static_cast<std::size_t>(node.p));
        for (std::int32_t v = 0; v < node.p; ++v)
            ASSERT_EQ(vorn_variable_term(node.data.data() + static_cast<std::size_t>(v) * node.n, node.n, 0,
                                         &terms[static_cast<std::size_t>(v)]),
                      VORN_OK);
        TreeControl control;
        // A depth limit of 0 leaves the tree with its root alone, whose criterion is still
        // computed, so the search plays no part in the comparison.
        control.max_depth = 0;
        const GrownTree tree = grown(node, control);
        // The same terms must serve both callers: with a last argument of 1 they give the root
        // criterion of the grown tree, and with n they give what critR returns when it is passed n
        // in its fifth place.
        EXPECT_EQ(bits(vorn_criterion_from_terms(terms.data(), node.p, node.n, 0, 1)), bits(tree.nodes[0].criterion));
        double crit_bits = 0;
        std::int32_t n = node.n, p = node.p, kind = 0;
        critR(node.data.data(), &n, &p, &kind, &n, &crit_bits);
        EXPECT_EQ(bits(vorn_criterion_from_terms(terms.data(), node.p, node.n, 0, node.n)), bits(crit_bits));

        // The same terms by the two passes in pieces, the second variable's
        // values read through the first's index order.
        for (std::int32_t v = 0; v < node.p; ++v) {
            const double *x = node.data.data() + static_cast<std::size_t>(v) * node.n;
            double sum = 0, e = 0, q = 0;
            std::int32_t at = 0;
            // The first pass runs in random pieces of 1 to 30 values, all added to the same
            // running sum in row order. Where the pieces end therefore can't change a bit of the
            // result; separate sums per piece, added together afterwards, could.
            while (at < node.n) {
                const std::int32_t piece = std::min(node.n - at, 1 + rng.below(30));
                vorn_add_values(&sum, x + at, nullptr, piece);
                at += piece;
            }
            // The second pass needs the finished mean, so it can start only after the whole first
            // pass is done.
            const double mean = vorn_pass_mean(sum, node.n);
            // The second pass uses fixed pieces of 7, independent of the first pass's; 17 values
            // go as 7, 7 and 3. Both accumulators have to be carried from piece to piece, because
            // the variance is formed from the two together.
            for (at = 0; at < node.n; at += 7) vorn_add_deviations(&e, &q, mean, x + at, nullptr, std::min(7, node.n - at));
            EXPECT_EQ(bits(vorn_pass_variance(e, q, node.n)), bits(terms[static_cast<std::size_t>(v)])) << "case " << c;
        }
        std::vector<std::uint32_t> order(static_cast<std::size_t>(node.n)), expected(order.size());
        vorn_index_order(node.data.data(), node.n, order.data());
        indexx(static_cast<std::uint32_t>(node.n), vorn::one_based(node.data.data()), vorn::one_based(expected.data()));
        // The library's order counts rows from 0 and indexx from 1, hence the + 1. The
        // permutations must agree also among equal values, since a different order of ties would
        // change the rounding of sums taken through them.
        for (std::size_t r = 0; r < order.size(); ++r) ASSERT_EQ(order[r] + 1, expected[r]) << "case " << c;
        // A variable's values in another's order: avevar of the reordered values.
        const double *x = node.data.data() + static_cast<std::size_t>(node.p - 1) * node.n;
        // Here the last variable is read in the first one's order in two ways: gathered into a new
        // array for avevar, and in place through the order array. Equal bits show that reading
        // through the order visits the values in just the sequence avevar sees.
        std::vector<double> reordered(order.size());
        for (std::size_t r = 0; r < order.size(); ++r) reordered[r] = x[order[r]];
        double mean = 0, variance = 0, sum = 0, e = 0, q = 0;
        avevar(vorn::one_based(reordered.data()), 1, static_cast<std::uint32_t>(node.n), &mean, &variance);
        vorn_add_values(&sum, x, order.data(), node.n);
        vorn_add_deviations(&e, &q, vorn_pass_mean(sum, node.n), x, order.data(), node.n);
        EXPECT_EQ(bits(vorn_pass_variance(e, q, node.n)), bits(variance)) << "case " << c;
    }
    // A null column is refused with a status and isn't read.
    double term = 0;
    EXPECT_EQ(vorn_variable_term(nullptr, 3, 0, &term), VORN_INVALID_INPUT);
    const double codes[4] = {1, 2, 2, 3};
    ASSERT_EQ(vorn_variable_term(codes, 4, 3, &term), VORN_OK);
    // Codes 1, 2, 2, 3 have the shares 0.25, 0.5 and 0.25, so the term is their entropy in natural
    // logarithms, about 1.0397. The expected value adds the shares in the order of the codes, as a
    // comparison by bits is sensitive to that order.
    EXPECT_EQ(bits(term), bits(-(0.25 * std::log(0.25) + 0.5 * std::log(0.5) + 0.25 * std::log(0.25))));
}

TEST(TreePieces, ACutsRuleSendsExactlyItsLeftChildLeft) {
    struct Cut {
        double below, above, cutpoint;
        // With 0 the left child takes the values strictly below the cutpoint, with 1 also those
        // equal to it. In the fourth case the cutpoint 1.0 is the left child's own value, so a
        // strict rule would send it right; in the last case it is the right child's value, so only
        // the strict rule keeps it there.
        int inclusive;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The midpoint rounds to the lower value (a tie to even, or the smallest
    // subnormal halved), or to the upper one; where it equals a neighbour it
    // is the cutpoint itself, +0 also beside -0.
    const Cut cuts[] = {{1.0, 2.0, 1.5, 0},
                        {0.0, tiny, 0.0, 1},
                        {-0.0, tiny, 0.0, 1},
                        {1.0, std::nextafter(1.0, 2.0), 1.0, 1},
                        {std::nextafter(1.0, 0.0), 1.0, 1.0, 0}};
    for (const Cut &c : cuts) {
        double threshold = 0, cutpoint = 0;
        // Starting from -1, which is neither of the two answers, shows up a call that leaves the
        // flag unset.
        std::int32_t inclusive = -1;
        vorn_cut_of(c.below, c.above, &threshold, &cutpoint, &inclusive);
        EXPECT_EQ(bits(threshold), bits((c.below + c.above) * 0.5));
        EXPECT_EQ(bits(cutpoint), bits(c.cutpoint)) << c.below << " " << c.above;
        EXPECT_EQ(inclusive, c.inclusive);
    }
}

// ------------------------------------------ the filter's intervals in pieces

struct ShiftedNode {
    // Here y holds the values less their variable's mean, r each observation's sum of squared y
    // over the variables, and `largest` the greatest absolute value per variable before the shift,
    // since the literal criterion works on the unshifted data.
    std::vector<double> y, r, centres, largest;  // y observation-major
};

ShiftedNode shift(const HostNode &node) {
    ShiftedNode s;
    const auto p = static_cast<std::size_t>(node.p);
    s.centres.assign(p, 0.0);
    s.largest.assign(p, 0.0);
    for (std::size_t v = 0; v < p; ++v) {
        for (std::int32_t i = 0; i < node.n; ++i) {
            s.centres[v] += node.data[v * node.n + i];
            s.largest[v] = std::max(s.largest[v], std::fabs(node.data[v * node.n + i]));
        }
        // A child's sum of squares about its own mean doesn't depend on a constant shift, so in
        // exact arithmetic the centre cancels out and need not be the exact mean. Being near it
        // keeps the shifted values small, even in columns with a large offset.
        s.centres[v] /= node.n;
    }
    s.y.resize(p * node.n);
    s.r.assign(static_cast<std::size_t>(node.n), 0.0);
    for (std::int32_t i = 0; i < node.n; ++i)
        for (std::size_t v = 0; v < p; ++v) {
            const double y = node.data[v * node.n + i] - s.centres[v];
            // The layout turns round here: the data lies by variable and y by observation, so that
            // one row's p values lie together when pieces of rows are summed.
            s.y[static_cast<std::size_t>(i) * p + v] = y;
            s.r[static_cast<std::size_t>(i)] += y * y;
        }
    return s;
}

// A child's sums over `rows`, added up as pieces on machines would: random
// runs of rows summed in order, the runs' sums added in a random order.
struct Sums {
    // `z` adds up the rows' r and `sums` their y per variable. Both, like the count, are plain
    // sums, so pieces can be combined by addition in any order, up to rounding.
    double count = 0, z = 0;
    std::vector<double> sums;
};

Sums sums_in_pieces(const ShiftedNode &s, std::int32_t p, std::vector<std::int32_t> rows, Rng &rng) {
    // A Fisher-Yates shuffle from the back: position i - 1 swaps with a random one among the first
    // i. `rows` is taken by value, so the caller's order isn't disturbed.
    for (std::size_t i = rows.size(); i > 1; --i) std::swap(rows[i - 1], rows[static_cast<std::size_t>(rng.below(static_cast<std::int32_t>(i)))]);
    std::vector<Sums> pieces;
    for (std::size_t at = 0; at < rows.size();) {
        // Each run takes 1 to 40 rows, so the loop always moves on, and the last run is cut at the
        // end of the rows. With no rows there are no pieces, and the total stays at zero counts
        // and sums.
        const std::size_t end = std::min(rows.size(), at + 1 + static_cast<std::size_t>(rng.below(40)));
        Sums piece;
        piece.sums.assign(static_cast<std::size_t>(p), 0.0);
        for (; at < end; ++at) {
            const auto i = static_cast<std::size_t>(rows[at]);
            piece.z += s.r[i];
            for (std::int32_t v = 0; v < p; ++v) piece.sums[static_cast<std::size_t>(v)] += s.y[i * p + v];
        }
        pieces.push_back(piece);
    }
    Sums total;
    total.count = static_cast<double>(rows.size());
    total.sums.assign(static_cast<std::size_t>(p), 0.0);
    // The pieces are drawn out in random order and added to the total. The rounding thus differs
    // from call to call even for the same rows, which is the variation the intervals must cover.
    while (!pieces.empty()) {
        const auto k = static_cast<std::size_t>(rng.below(static_cast<std::int32_t>(pieces.size())));
        total.z += pieces[k].z;
        for (std::int32_t v = 0; v < p; ++v) total.sums[static_cast<std::size_t>(v)] += pieces[k].sums[static_cast<std::size_t>(v)];
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return total;
}

// The literal split criterion of every cut of variable j in the index sort's
// order (NaN where the cut is not admissible), and that order.
std::vector<double> literal_cuts(const HostNode &node, std::int32_t j, std::vector<std::uint32_t> &order) {
    const auto n = static_cast<std::size_t>(node.n);
    order.resize(n);
    // The sort is handed arrays that count from 1 and writes row numbers from 1 as well, so every
    // later use of `order` on the data subtracts 1.
    vorn::index_sort(static_cast<std::uint32_t>(n), vorn::one_based(node.data.data() + j * n), vorn::one_based(order.data()));
    std::vector<std::vector<double>> sorted(static_cast<std::size_t>(node.p), std::vector<double>(n));
    std::vector<double *> table(static_cast<std::size_t>(node.p));
    for (std::int32_t v = 0; v < node.p; ++v) {
        // All variables are put in the order of variable j, because a cut on j divides whole
        // observations and the criterion adds up over every variable.
        for (std::size_t r = 0; r < n; ++r) sorted[static_cast<std::size_t>(v)][r] = node.data[v * n + order[r] - 1];
        table[static_cast<std::size_t>(v)] = sorted[static_cast<std::size_t>(v)].data();
    }
    // The result is indexed by the size of the left child. Places that no cut fills, among them 0,
    // 1 and those past n - 2, keep NaN and count as not admissible.
    std::vector<double> c(n, std::nan(""));
    // Each child must keep at least two observations: with n = 6 the left sizes tried are 2, 3 and
    // 4.
    for (std::int32_t left = 2; left <= node.n - 2; ++left) {
        // Counted from 0, the places left - 1 and left are the last value of the left child and
        // the first of the right. If they are equal no threshold can part them, so the cut is
        // skipped.
        if (sorted[static_cast<std::size_t>(j)][static_cast<std::size_t>(left) - 1] ==
            sorted[static_cast<std::size_t>(j)][static_cast<std::size_t>(left)])
            continue;
        c[static_cast<std::size_t>(left)] =
            vorn::node_criterion(table.data(), 1, left, node.p, 0, node.n, nullptr) +
            vorn::node_criterion(table.data(), left + 1, node.n, node.p, 0, node.n, nullptr);
    }
    return c;
}

TEST(TreePieces, IntervalsFromSumsAddedUpInPiecesHoldEveryLiteralCriterion) {
    Rng rng(9025);
    const Continuous families[] = {Continuous::normal,       Continuous::offset_normal, Continuous::clusters,
                                   Continuous::outlier_runs, Continuous::small_integers, Continuous::mixed_scales,
                                   Continuous::tied_beside_precise, Continuous::copied_columns};
    std::int64_t cuts = 0, gaps = 0, finite = 0;
    // 96 cases give each of the eight families twelve nodes of varying size and width.
    for (int c = 0; c < 96; ++c) {
        const Continuous family = families[c % 8];
        const HostNode node = vorn::testing::make_continuous(family, rng, 6 + rng.below(300), 1 + rng.below(6));
        const ShiftedNode s = shift(node);
        const std::int32_t p = node.p;
        for (std::int32_t j = 0; j < p; ++j) {
            std::vector<std::uint32_t> order;
            const std::vector<double> literal = literal_cuts(node, j, order);
            // Takes a half-open range of places in the sorted order and returns the rows there,
            // counted from 0. Neighbouring ranges such as (0, left) and (left, n) thus share no
            // row and miss none.
            const auto rows_between = [&](std::int32_t from, std::int32_t to) {
                std::vector<std::int32_t> rows;
                for (std::int32_t r = from; r < to; ++r) rows.push_back(static_cast<std::int32_t>(order[static_cast<std::size_t>(r)]) - 1);
                return rows;
            };
            std::vector<std::int32_t> admissible;
            for (std::int32_t left = 2; left <= node.n - 2; ++left)
                if (!std::isnan(literal[static_cast<std::size_t>(left)])) admissible.push_back(left);
            for (const std::int32_t left : admissible) {
                const Sums a = sums_in_pieces(s, p, rows_between(0, left), rng);
                const Sums b = sums_in_pieces(s, p, rows_between(left, node.n), rng);
                double low = 0, high = 0;
                // The leading 1 asks for a single cut, so the counts, the z and both ends can be
                // passed as pointers to single values.
                vorn_cut_intervals(1, p, node.n, s.largest.data(), &a.count, &a.z, a.sums.data(), &b.count, &b.z,
                                   b.sums.data(), &low, &high);
                const double value = literal[static_cast<std::size_t>(left)];
                // Written as two comparisons that must both hold, so an end that is NaN fails the
                // test instead of slipping through.
                ASSERT_TRUE(low <= value && value <= high)
                    << vorn::testing::name(family) << " case " << c << " variable " << j << " cut " << left << ": "
                    << value << " outside [" << low << ", " << high << "]";
                // An infinite interval holds any value and proves nothing, so the finite ones are
                // counted and must make up more than nine tenths of the cuts at the end.
                finite += std::isfinite(high - low);
                ++cuts;
            }
            // Gaps between two admissible cuts (or an end of the node) and
            // every admissible cut strictly inside.
            for (int g = 0; g < 4 && admissible.size() >= 2; ++g) {
                const std::size_t first = static_cast<std::size_t>(rng.below(static_cast<std::int32_t>(admissible.size())));
                // The gap's far end lies one to five admissible cuts further on, but not past the
                // last. When `first` is already the last, both indices coincide; the gap may then
                // be empty, and the loop over its cuts simply finds none.
                const std::size_t last = std::min(admissible.size() - 1, first + 1 + static_cast<std::size_t>(rng.below(5)));
                // In about a third of the draws each side of the gap is moved to the end of the
                // node. The sums before or after it then come from no rows, so zero counts are
                // tried as well.
                const std::int32_t from = rng.below(3) == 0 ? 0 : admissible[first];
                const std::int32_t to = rng.below(3) == 0 ? node.n : admissible[last];
                const Sums before = sums_in_pieces(s, p, rows_between(0, from), rng);
                const Sums gap = sums_in_pieces(s, p, rows_between(from, to), rng);
                const Sums after = sums_in_pieces(s, p, rows_between(to, node.n), rng);
                double low = 0;
                // One low end has to serve all cuts within the gap. It is computed from the rows
                // that lie left of every such cut, those that lie right of every such cut, and the
                // undivided rows between, without knowing where in the gap a cut falls.
                vorn_gap_low_ends(1, p, node.n, s.largest.data(), &before.count, &before.z, before.sums.data(),
                                  &after.count, &after.z, after.sums.data(), &gap.count, &gap.z, &low);
                for (const std::int32_t left : admissible)
                    if (left > from && left < to) {
                        ASSERT_LE(low, literal[static_cast<std::size_t>(left)])
                            << vorn::testing::name(family) << " case " << c << " gap " << from << ".." << to;
                        ++gaps;
                    }
            }
        }
    }
    EXPECT_GT(cuts, 20000);
    EXPECT_GT(gaps, 2000);
    EXPECT_GT(finite, cuts * 9 / 10);  // the mixed scales' extremes lie outside the filter's range
}

// The exact split criterion of the cut at `left` of `order`, in long double
// about each child's first value (so that an offset of 10^15 costs nothing:
// the error is some 2^-64 n of the child's spread, far below either half of
// the bound).
long double exact_cut(const HostNode &node, const std::vector<std::uint32_t> &order, std::int32_t left) {
    long double total = 0.0L;
    // The two children are the half-open ranges from 0 to left and from left to n. Each has its
    // own origin and mean, and their sums of squares are added up before the single division by n.
    for (const auto [from, to] : {std::pair{0, left}, std::pair{left, node.n}})
        for (std::int32_t v = 0; v < node.p; ++v) {
            const double *x = node.data.data() + static_cast<std::size_t>(v) * node.n;
            const auto value = [&](std::int32_t r) { return x[order[static_cast<std::size_t>(r)] - 1]; };
            const long double origin = value(from);
            long double mean = 0.0L;
            // `mean` first gathers the offsets from the origin and becomes their mean only after
            // the division. The offsets are therefore reduced by the origin once more in the next
            // loop before the mean is taken off.
            for (std::int32_t r = from; r < to; ++r) mean += value(r) - origin;
            mean /= (to - from);
            for (std::int32_t r = from; r < to; ++r) {
                const long double d = (value(r) - origin) - mean;
                total += d * d;
            }
        }
    return total / node.n;
}

// Each half on its own: the approximation within its half of the exact
// criterion, the literal criterion within its half (a fault in one half can
// hide behind the other's slack in the whole interval).
TEST(TreePieces, EachHalfOfThePieceBoundHoldsOnItsOwn) {
    Rng rng(515);
    const Continuous families[] = {Continuous::outlier_runs, Continuous::offset_normal, Continuous::normal,
                                   Continuous::clusters};
    std::int64_t checked = 0;
    double worst_approx = 0, worst_literal = 0;
    for (int c = 0; c < 48; ++c) {
        const HostNode node = vorn::testing::make_continuous(families[c % 4], rng, 50 + rng.below(1500), 1 + rng.below(4));
        const ShiftedNode s = shift(node);
        const vorn::PieceNode piece = vorn::piece_node(node.n, node.p, s.largest.data());
        // Outside the filter's range the bound makes no claim for the sums, so such a node is
        // passed over here; that the intervals then become infinite is tested separately.
        if (!piece.in_range) continue;
        for (std::int32_t j = 0; j < node.p; ++j) {
            std::vector<std::uint32_t> order;
            const std::vector<double> literal = literal_cuts(node, j, order);
            // Cuts are sampled with random steps of 1 to 7, because every one of them costs a full
            // long double pass over the node.
            for (std::int32_t left = 2; left <= node.n - 2; left += 1 + rng.below(7)) {
                if (std::isnan(literal[static_cast<std::size_t>(left)])) continue;
                std::vector<std::int32_t> rows_left, rows_right;
                for (std::int32_t r = 0; r < node.n; ++r)
                    (r < left ? rows_left : rows_right).push_back(static_cast<std::int32_t>(order[static_cast<std::size_t>(r)]) - 1);
                const Sums a = sums_in_pieces(s, node.p, rows_left, rng), b = sums_in_pieces(s, node.p, rows_right, rng);
                const vorn::PieceChild l{a.count, a.z, a.sums.data()}, r{b.count, b.z, b.sums.data()};
                // This follows the interval's middle by hand: the approximate sums of squares of
                // both children, added and divided by n, as for the exact criterion it is compared
                // with.
                const double approximate =
                    (vorn::approximate_ss(l, node.p) + vorn::approximate_ss(r, node.p)) / node.n;
                const double p = node.p;
                // Both halves start from the same bound per child, y_l and y_r, taken from the
                // count and the z that were added up in pieces.
                const double y_l = vorn::y_bound(a.count, a.z, p), y_r = vorn::y_bound(b.count, b.z, p);
                const double approx_half = (vorn::approximation_half(a.count, y_l, p) +
                                            vorn::approximation_half(b.count, y_r, p)) / node.n;
                const double literal_half = (vorn::literal_half(a.count, y_l, piece.constants) +
                                             vorn::literal_half(b.count, y_r, piece.constants)) / node.n;
                const long double exact = exact_cut(node, order, left);
                // The two errors are measured against the same exact value and not against each
                // other. The difference between approximation and literal criterion could stay
                // within the whole interval although one of them overstepped its own half.
                const double off_approx = static_cast<double>(std::fabs(approximate - exact));
                const double off_literal = static_cast<double>(std::fabs(literal[static_cast<std::size_t>(left)] - exact));
                // The factor 1.001 leaves a thousandth of room, and 2^-1000 keeps the comparison
                // from being against exactly zero when the half itself is 0.
                ASSERT_LE(off_approx, approx_half * 1.001 + 0x1p-1000)
                    << "case " << c << " cut " << left << " n " << node.n << " p " << node.p << " approx "
                    << approximate << " exact " << static_cast<double>(exact) << " literal "
                    << literal[static_cast<std::size_t>(left)] << " z " << a.z << " " << b.z;
                ASSERT_LE(off_literal, literal_half * 1.001 + 0x1p-1000) << "case " << c << " cut " << left;
                // Records the largest share of the half that an error used up. A half of 0 has no
                // share and is left out, which avoids dividing by zero.
                if (approx_half > 0) worst_approx = std::max(worst_approx, off_approx / approx_half);
                if (literal_half > 0) worst_literal = std::max(worst_literal, off_literal / literal_half);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 5000);
    // The halves are not vacuous: the outlier runs reach a fair share of each.
    EXPECT_GT(worst_approx, 0.05);
    // Some error must reach more than 5 % of its half. Bounds that were far too wide would pass
    // every check above and fail here.
    EXPECT_GT(worst_literal, 0.05);
}

TEST(TreePieces, OutsideTheFiltersRangeTheIntervalsAreTheWholeLine) {
    // One variable out of range is enough to put the whole node out of it, although the other is
    // 1.0. The node below with 1e-130 shows that the range also ends at the small side, while
    // 1e100 still lies within.
    const double largest[2] = {1e300, 1.0};
    EXPECT_EQ(vorn_filter_range(10, 2, largest), 0);
    const double tiny[1] = {1e-130};
    EXPECT_EQ(vorn_filter_range(10, 1, tiny), 0);
    const double fine[2] = {1e100, 3.0};
    EXPECT_EQ(vorn_filter_range(10, 2, fine), 1);
    const double count = 5, z = 1, sums[2] = {0, 0};
    double low = 0, high = 0;
    // Both children are given the same sums, 5 + 5 of the 10 observations. The sums are harmless
    // in themselves, so the infinite ends come from `largest` alone; an interval like that can't
    // rule out any cut.
    vorn_cut_intervals(1, 2, 10, largest, &count, &z, sums, &count, &z, sums, &low, &high);
    EXPECT_EQ(low, -HUGE_VAL);
    EXPECT_EQ(high, HUGE_VAL);
}

// ----------------------------------------- a categorical node from counts

// The pair counts of a node's codes; with `missing` each variable has one
// more cell, its missing code (NaN), last.
std::vector<std::int64_t> pair_counts(const HostNode &node, std::int32_t k, bool missing = false) {
    // Without `missing` the node must hold no NaN: its cell k would be the first cell of the next
    // variable.
    const std::int32_t w = missing ? k + 1 : k;
    const auto cells = static_cast<std::size_t>(node.p) * static_cast<std::size_t>(w);
    std::vector<std::int64_t> pairs(cells * cells, 0);
    const auto cell = [&](std::int32_t v, std::int32_t i) {
        const double x = node.data[static_cast<std::size_t>(v) * node.n + i];
        return std::isnan(x) ? static_cast<std::size_t>(k) : static_cast<std::size_t>(x) - 1;
    };
    // Each observation adds one to p * p entries of a symmetric table, the pairs of a variable
    // with itself included. With k = 2 and p = 2, the codes (1, 2) fall in cells 0 and 3 of 4,
    // which raises the entries 0, 3, 12 and 15.
    for (std::int32_t i = 0; i < node.n; ++i)
        for (std::int32_t j = 0; j < node.p; ++j)
            for (std::int32_t v = 0; v < node.p; ++v)
                ++pairs[(static_cast<std::size_t>(j) * w + cell(j, i)) * cells + static_cast<std::size_t>(v) * w +
                        cell(v, i)];
    return pairs;
}

TEST(TreePieces, ACategoricalNodeFromItsPairCountsIsTheEnginesSearch) {
    Rng rng(4242);
    std::int32_t subsets = 0, cuts = 0, none = 0;
    for (int c = 0; c < 240; ++c) {
        // Every sixth case has 18 to 21 categories, the others 2 to 7. Every third case is also
        // kept to 4 to 15 observations, where a node without any admissible split can turn up.
        const std::int32_t k = c % 6 == 5 ? 18 + rng.below(4) : 2 + rng.below(6);
        const std::int32_t p = 1 + rng.below(4), n = 4 + rng.below(c % 3 == 0 ? 12 : 300);
        const Categorical family = c % 3 == 0 ? Categorical::biased : c % 3 == 1 ? Categorical::uniform
                                                                                   : Categorical::identical;
        const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        std::vector<std::int32_t> kinds(static_cast<std::size_t>(p));
        // Every fourth case has only ordered codes; the others add 0 to 2 to that constant, which
        // relies on the two factor kinds following it directly.
        for (auto &kind : kinds)
            kind = c % 4 == 0 ? VORN_VARIABLE_CODES : VORN_VARIABLE_CODES + rng.below(3);
        vorn_tree_control control;
        vorn_tree_control_init(&control);
        control.criterion = VORN_CRITERION_CATEGORICAL;
        control.categories = k;
        control.variable_kinds = kinds.data();
        control.min_size = 2 + rng.below(4);
        // With a depth limit of 1 the root is searched and its children are not, so the tree holds
        // just the search that the counts have to reproduce.
        control.max_depth = 1;
        vorn_tree *tree = nullptr;
        vorn_message why;
        ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_OK) << why.text;
        const std::vector<std::int64_t> pairs = pair_counts(node, k);
        vorn_node_findings f;
        // The filler 9 is no side, so an entry that the call leaves alone is not mistaken for a
        // level sent left.
        std::vector<std::uint8_t> sides(static_cast<std::size_t>(k), 9);
        ASSERT_EQ(vorn_counted_node(n, p, pairs.data(), &control, 1, &f, sides.data(), &why), VORN_OK) << why.text;
        const std::string at = "case " + std::to_string(c);
        EXPECT_EQ(f.searched, 1);
        expect_root_findings(f, sides, k, tree, at);
        subsets += f.subset;
        // A found split that isn't a subset is a cut; a left size of 0 means that nothing was
        // found. The three tallies are checked at the end, so each outcome must really have
        // occurred.
        cuts += f.left_size > 0 && !f.subset;
        none += f.left_size == 0;
        // Unsearched: the criterion alone.
        ASSERT_EQ(vorn_counted_node(n, p, pairs.data(), &control, 0, &f, nullptr, &why), VORN_OK);
        EXPECT_EQ(f.searched, 0);
        EXPECT_EQ(bits(f.criterion), bits(vorn_tree_criteria(tree)[0]));
        vorn_tree_free(tree);
    }
    EXPECT_GT(subsets, 40);
    EXPECT_GT(cuts, 40);
    EXPECT_GT(none, 5);
}

// With missing values: the counted search against the engine's tree (its
// root, grown with missing values) and the straightforward mixed search over
// the node's rows, on nodes with 5 % and 30 % of their cells missing, a
// column missing whole, rows missing every variable, and factors searched
// exhaustively and by prefixes.
TEST(TreePieces, ACategoricalNodeWithMissingValuesFromItsCountsIsTheEnginesSearch) {
    Rng rng(2525);
    std::int32_t subsets = 0, cuts = 0, none = 0;
    for (int c = 0; c < 320; ++c) {
        const std::int32_t k = c % 6 == 5 ? 18 + rng.below(4) : 2 + rng.below(6);
        const std::int32_t p = 1 + rng.below(4), n = 4 + rng.below(c % 3 == 0 ? 12 : 300);
        const Categorical family = c % 3 == 0 ? Categorical::biased : c % 3 == 1 ? Categorical::uniform
                                                                                   : Categorical::identical;
        HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The share changes every four cases, so each value of c % 4, which chooses the pattern of
        // missing values below, meets both shares.
        const std::int32_t share = (c / 4) % 2 == 0 ? 5 : 30;
        for (double &x : node.data)
            if (rng.below(100) < static_cast<std::uint32_t>(share)) x = nan;
        if (c % 4 == 1) {  // a column missing whole
            const std::int32_t v = rng.below(p);
            std::fill(node.data.begin() + static_cast<std::ptrdiff_t>(v) * n,
                      node.data.begin() + static_cast<std::ptrdiff_t>(v + 1) * n, nan);
        }
        if (c % 4 == 2)  // rows missing every variable
            for (std::int32_t i = 0; i < n; i += 1 + rng.below(4))
                for (std::int32_t v = 0; v < p; ++v) node.data[static_cast<std::size_t>(v) * n + i] = nan;
        std::vector<std::int32_t> kinds(static_cast<std::size_t>(p));
        for (auto &kind : kinds)
            kind = c % 4 == 0 ? VORN_VARIABLE_CODES : VORN_VARIABLE_CODES + rng.below(3);
        vorn_tree_control control;
        vorn_tree_control_init(&control);
        control.criterion = VORN_CRITERION_CATEGORICAL;
        control.categories = k;
        control.variable_kinds = kinds.data();
        control.min_size = 2 + rng.below(4);
        control.max_depth = 1;
        control.missing_values = VORN_MISSING_SURROGATES;
        const std::string at = "case " + std::to_string(c) + " n " + std::to_string(n) + " p " + std::to_string(p) +
                               " k " + std::to_string(k);
        vorn_tree *tree = nullptr;
        vorn_message why;
        ASSERT_EQ(vorn_tree_grow(node.data.data(), n, p, &control, &tree, &why), VORN_OK) << why.text;
        // The table now has k + 1 cells per variable; its size has to agree with the
        // missing_values setting in the control that goes with it.
        const std::vector<std::int64_t> pairs = pair_counts(node, k, true);
        vorn_node_findings f;
        std::vector<std::uint8_t> sides(static_cast<std::size_t>(k), 9);
        ASSERT_EQ(vorn_counted_node(n, p, pairs.data(), &control, 1, &f, sides.data(), &why), VORN_OK) << why.text;
        expect_root_findings(f, sides, k, tree, at);
        vorn_tree_free(tree);
        // The straightforward search over the node's rows.
        std::vector<vorn::VariableKind> var_kinds(static_cast<std::size_t>(p));
        std::vector<std::uint8_t> prefixes(static_cast<std::size_t>(p));
        for (std::int32_t v = 0; v < p; ++v) {
            const std::int32_t kind = kinds[static_cast<std::size_t>(v)];
            // Both factor kinds become unordered variables for the reference search; what sets
            // them apart is the prefixes flag set next to it.
            var_kinds[static_cast<std::size_t>(v)] =
                kind == VORN_VARIABLE_CODES ? vorn::VariableKind::ordered : vorn::VariableKind::unordered;
            prefixes[static_cast<std::size_t>(v)] = kind == VORN_VARIABLE_FACTOR_PREFIXES;
        }
        const std::vector<std::int32_t> categories(static_cast<std::size_t>(p), k);
        const std::vector<double> weights(static_cast<std::size_t>(p), 1.0);
        const vorn::MixedVariables vars{p, var_kinds.data(), categories.data(), weights.data(), prefixes.data()};
        // The totals have k + 1 places per variable, one more than there are codes, and the
        // scratch is allocated for k + 1 as well, since missing values are in play.
        std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * p), totals(static_cast<std::size_t>(p) * (k + 1)),
            slot_of(static_cast<std::size_t>(p));
        vorn::SubsetScratch scratch;
        ASSERT_TRUE(scratch.allocate_ordering(n, k + 1));
        const vorn::TableLevelOrdering ordering({node.data.data(), n, p}, vars,
                                                {codes.data(), totals.data(), slot_of.data(), &scratch},
                                                vorn::NanValues::missing);
        std::vector<vorn::LevelSide> reference_sides(static_cast<std::size_t>(k), vorn::LevelSide::absent);
        // The reference works from the rows and not from the pair counts, so a mistake in the
        // counts' layout that the engine shared with vorn_counted_node would still be found.
        const vorn::MixedAnswer reference =
            vorn::mixed_reference_split({node.data.data(), n, p}, vars, control.min_size, &ordering,
                                        reference_sides.data(), vorn::NanValues::missing);
        if (reference.split.left > 0) {
            // The reference counts variables from 1 and the findings from 0.
            EXPECT_EQ(f.variable, reference.split.variable - 1) << at;
            EXPECT_EQ(bits(f.split_criterion), bits(reference.split.criterion)) << at;
            EXPECT_EQ(f.left_size, reference.split.left) << at;
            EXPECT_EQ(f.subset, reference.subset ? 1 : 0) << at;
            // The sides are compared only for a subset, and only as left or not left: a level that
            // is absent from the node and one sent right are not told apart here.
            if (reference.subset)
                for (std::int32_t code = 0; code < k; ++code)
                    EXPECT_EQ(sides[static_cast<std::size_t>(code)] == 1,
                              reference_sides[static_cast<std::size_t>(code)] == vorn::LevelSide::left)
                        << at << " code " << code + 1;
        } else {
            EXPECT_EQ(f.left_size, 0) << at;
        }
        subsets += f.subset;
        cuts += f.left_size > 0 && !f.subset;
        none += f.left_size == 0;
    }
    EXPECT_GT(subsets, 40);
    EXPECT_GT(cuts, 40);
    EXPECT_GT(none, 5);
}

TEST(TreePieces, PairCountsOfNoSetOfObservationsAreRefused) {
    const HostNode node = [] {
        HostNode n = vorn::testing::empty_node(6, 2);
        // Six observations of two variables, stored by variable: 1, 2, 2, 1, 2, 1 and then 1, 1,
        // 2, 2, 2, 1.
        const double codes[12] = {1, 2, 2, 1, 2, 1, 1, 1, 2, 2, 2, 1};
        std::copy(codes, codes + 12, n.data.begin());
        return n;
    }();
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.criterion = VORN_CRITERION_CATEGORICAL;
    control.categories = 2;
    std::vector<std::int64_t> pairs = pair_counts(node, 2);
    vorn_node_findings f;
    vorn_message why;
    EXPECT_EQ(vorn_counted_node(6, 2, pairs.data(), &control, 1, &f, nullptr, &why), VORN_OK);
    // The table was counted from 6 observations, so a claim of 7 can't match its totals.
    EXPECT_EQ(vorn_counted_node(7, 2, pairs.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
    EXPECT_NE(std::string(why.text).find("add up"), std::string::npos) << why.text;
    // An observation has one code per variable, so two different codes of the same variable can't
    // occur together and their entry must be 0. The change is taken back afterwards, so that each
    // check sees a single fault.
    pairs[1] += 1;  // (variable 1 code 1, variable 1 code 2): off the diagonal
    EXPECT_EQ(vorn_counted_node(6, 2, pairs.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
    pairs[1] -= 1;
    // With missing values: the missing cells take part in every check.
    HostNode holes = node;
    // Observation 4 loses its first variable and observation 3 its second. No row misses both, so
    // the entry for that pair is 0 before it is raised below.
    holes.data[3] = holes.data[8] = std::numeric_limits<double>::quiet_NaN();
    control.missing_values = VORN_MISSING_SURROGATES;
    // With the missing cell there are 3 cells per variable and 6 in all, so entry 2 is the pair of
    // cells 0 and 2, and entry 2 * 6 + 5 the pair of cells 2 and 5. The mirror of the latter would
    // be 5 * 6 + 2.
    std::vector<std::int64_t> missing = pair_counts(holes, 2, true);
    EXPECT_EQ(vorn_counted_node(6, 2, missing.data(), &control, 1, &f, nullptr, &why), VORN_OK) << why.text;
    EXPECT_EQ(vorn_counted_node(5, 2, missing.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
    missing[2] += 1;  // (variable 1 code 1, variable 1 missing): off the diagonal
    EXPECT_EQ(vorn_counted_node(6, 2, missing.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
    missing[2] -= 1;
    missing[2 * 6 + 5] += 1;  // (variable 1 missing, variable 2 missing) without its mirror
    EXPECT_EQ(vorn_counted_node(6, 2, missing.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
    // `pairs` was restored and is valid again, so the refusal that follows comes from the
    // continuous criterion, for which codes' counts are no input.
    control.missing_values = VORN_MISSING_REFUSED;
    control.criterion = VORN_CRITERION_CONTINUOUS;
    control.categories = 0;
    EXPECT_EQ(vorn_counted_node(6, 2, pairs.data(), &control, 1, &f, nullptr, &why), VORN_INVALID_INPUT);
}

// A split's surrogates found one variable at a time (vorn_surrogate_candidate)
// and ranked (vorn_rank_surrogates), against the straightforward surrogate
// search over the whole node: ties, zeros of both signs, codes, factors and
// missing values on the split's variable and the others.
TEST(TreePieces, SurrogatesFoundOneVariableAtATimeAreTheStraightforwardOnes) {
    using vorn::LevelSide;
    using vorn::RowSide;
    using vorn::VariableKind;
    Rng rng(4417);
    std::int32_t compared = 0, subsets = 0, missing_primary = 0;
    for (std::int32_t c = 0; c < 200; ++c) {
        const std::int32_t n = 6 + rng.below(c % 5 == 0 ? 20 : 300), p = 2 + rng.below(4), k = 2 + rng.below(5);
        // A third of the cases has no missing values; in the others each cell is missing with a
        // probability between 0.05 and 0.35.
        const double missing = c % 3 == 0 ? 0.0 : 0.05 + 0.3 * rng.uniform();
        std::vector<VariableKind> kinds(static_cast<std::size_t>(p));
        std::vector<std::int32_t> api_kinds(static_cast<std::size_t>(p)), categories(static_cast<std::size_t>(p));
        std::vector<double> data(static_cast<std::size_t>(n) * static_cast<std::size_t>(p));
        for (std::int32_t v = 0; v < p; ++v) {
            const std::int32_t kind = rng.below(3);
            kinds[v] = kind == 0 ? VariableKind::continuous : kind == 1 ? VariableKind::ordered : VariableKind::unordered;
            api_kinds[v] = kind == 0 ? VORN_VARIABLE_CONTINUOUS : kind == 1 ? VORN_VARIABLE_CODES : VORN_VARIABLE_FACTOR;
            categories[v] = kind == 0 ? 1 : k;
            for (std::int32_t i = 0; i < n; ++i) {
                // Most rows follow a hidden group of the row, so that surrogates agree.
                const std::int32_t group = (i * 7) % 3, drawn = rng.below(10) < 7 ? group : rng.below(3);
                // Continuous values are multiples of 0.5 from -1.5 to 1.5, which gives many ties
                // and zeros. Codes spread the three groups over 1 to k in integer division: 1, 3,
                // 5 for k = 5, but 1, 1, 2 for k = 2.
                double x = kind == 0 ? static_cast<double>(2 * drawn + rng.below(3) - 3) * 0.5
                                     : 1.0 + (drawn * (k - 1)) / 2;
                // Half of the zeros get a minus sign. They compare equal to +0, so they must be
                // treated as ties, while the cutpoints are compared by bits later on.
                if (x == 0.0 && rng.below(2) == 0) x = -0.0;
                if (rng.uniform() < missing) x = std::numeric_limits<double>::quiet_NaN();
                data[static_cast<std::size_t>(v) * n + i] = x;
            }
        }
        const vorn::NodeData node{data.data(), n, p};
        const std::vector<double> weights(static_cast<std::size_t>(p), 1.0);
        const vorn::MixedVariables vars{p, kinds.data(), categories.data(), weights.data()};
        // The primary: a cut at an observed value of its variable, or a subset of its codes.
        vorn::PrimarySplit primary;
        primary.variable = rng.below(p);
        const double *split_column = node.column(primary.variable);
        std::vector<LevelSide> primary_sides(static_cast<std::size_t>(k), LevelSide::right);
        if (kinds[primary.variable] == VariableKind::unordered) {
            primary.subset = true;
            primary.categories = k;
            for (auto &side : primary_sides) side = rng.below(2) == 0 ? LevelSide::left : LevelSide::right;
            primary.sides = primary_sides.data();
        } else {
            primary.last_left = split_column[rng.below(n)];
            // A cut can't be placed at a missing value. The stand-by 0.5 lies inside the
            // continuous values' range and below every code.
            if (std::isnan(primary.last_left)) primary.last_left = 0.5;
        }
        std::vector<std::uint8_t> sides(static_cast<std::size_t>(n));
        // The library sees the primary split only as one side per row, with 0 where its variable
        // is missing. It needs neither the split's variable nor its rule.
        for (std::int32_t i = 0; i < n; ++i) sides[i] = static_cast<std::uint8_t>(primary.side(split_column[i]));
        missing_primary += std::count(sides.begin(), sides.end(), 0) > 0;

        // At most p - 1 surrogates exist, so capacities from 1 to p cover both a list that is cut
        // short and one with room to spare.
        const std::int32_t capacity = 1 + rng.below(p);
        std::vector<vorn::Surrogate> items(static_cast<std::size_t>(capacity));
        std::vector<LevelSide> item_sides(static_cast<std::size_t>(capacity) * k, LevelSide::absent);
        vorn::SurrogateList expected;
        expected.capacity = capacity;
        expected.categories = k;
        expected.items = items.data();
        expected.sides = item_sides.data();
        vorn::testing::reference_surrogates(node, vars, primary, expected);

        std::vector<vorn_surrogate> kept;
        std::vector<std::vector<std::uint8_t>> kept_sides;
        for (std::int32_t v = 0; v < p; ++v) {
            if (v == primary.variable) continue;
            std::int32_t is_kept = -1;
            vorn_surrogate candidate;
            std::vector<std::uint8_t> level_sides(static_cast<std::size_t>(k), 9);
            vorn_message why;
            ASSERT_EQ(vorn_surrogate_candidate(node.column(v), sides.data(), n, api_kinds[v], categories[v], &is_kept,
                                               &candidate, level_sides.data(), &why),
                      VORN_OK)
                << why.text;
            ASSERT_TRUE(is_kept == 0 || is_kept == 1);
            if (is_kept == 0) continue;
            // The call sees a single column and can't know its number, so the caller fills it in
            // before ranking, which needs it to tell candidates apart.
            candidate.variable = v;
            kept.push_back(candidate);
            // Kept in step with `kept`, so the same index from the ranking finds both a candidate
            // and its levels.
            kept_sides.push_back(level_sides);
        }
        // At least one element even when nothing was kept; in that case the ranking isn't called
        // and the count is 0.
        std::vector<std::int32_t> order(std::max<std::size_t>(kept.size(), 1));
        const std::int32_t count =
            kept.empty() ? 0 : vorn_rank_surrogates(kept.data(), static_cast<std::int32_t>(kept.size()), capacity, order.data());
        ASSERT_EQ(count, expected.count) << "case " << c;
        for (std::int32_t s = 0; s < count; ++s) {
            // The ranking moves no candidates; order[s] is the place in `kept` of the s-th best.
            const vorn_surrogate &got = kept[static_cast<std::size_t>(order[s])];
            const vorn::Surrogate &want = expected.items[s];
            EXPECT_EQ(got.variable, want.variable) << "case " << c << " surrogate " << s;
            EXPECT_EQ(got.subset != 0, want.subset);
            EXPECT_EQ(got.agreeing, want.agreeing);
            EXPECT_EQ(got.observed, want.observed);
            EXPECT_EQ(got.primary_left, want.primary_left);
            if (want.subset) {
                ++subsets;
                const std::vector<std::uint8_t> &levels = kept_sides[static_cast<std::size_t>(order[s])];
                // Every level's side is compared, absent ones included, so a level not seen in the
                // node must be marked as such and not merely sent right.
                for (std::int32_t code = 0; code < k; ++code)
                    EXPECT_EQ(levels[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(expected.sides_of(s)[code]))
                        << "case " << c << " level " << code;
                // A subset has no threshold, so both fields must be NaN; only a cut has its
                // threshold, cutpoint and direction compared.
                EXPECT_TRUE(std::isnan(got.threshold) && std::isnan(got.cutpoint));
            } else {
                EXPECT_TRUE(same(got.threshold, want.threshold));
                EXPECT_TRUE(same(got.cutpoint, want.rule.cutpoint));
                EXPECT_EQ(got.inclusive != 0, want.rule.inclusive);
                EXPECT_EQ(got.low_left != 0, want.low_left);
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(subsets, 20);
    EXPECT_GT(missing_primary, 40);
}

TEST(TreePieces, ASurrogateCandidateRefusesWhatIsNoNode) {
    const double values[4] = {1.0, 2.0, 3.0, 4.0};
    // A row's side may be 0, 1 or 2. The 3 in the last place spoils only the calls that read four
    // rows; those that pass 3 as the row count don't reach it.
    const std::uint8_t sides[4] = {1, 1, 2, 3};
    std::int32_t kept = 0;
    vorn_surrogate candidate;
    std::uint8_t levels[4];
    vorn_message why;
    EXPECT_EQ(vorn_surrogate_candidate(values, sides, 4, VORN_VARIABLE_CONTINUOUS, 1, &kept, &candidate, nullptr, &why),
              VORN_INVALID_INPUT);
    EXPECT_NE(std::string(why.text).find("primary side"), std::string::npos) << why.text;
    EXPECT_EQ(vorn_surrogate_candidate(values, sides, 0, VORN_VARIABLE_CONTINUOUS, 1, &kept, &candidate, nullptr, &why),
              VORN_INVALID_INPUT);
    // A factor's answer needs somewhere to put its levels, so a null array is refused for it,
    // while the continuous calls above may pass one. The next call differs only in giving the
    // array.
    EXPECT_EQ(vorn_surrogate_candidate(values, sides, 3, VORN_VARIABLE_FACTOR, 4, &kept, &candidate, nullptr, &why),
              VORN_INVALID_INPUT);
    EXPECT_EQ(vorn_surrogate_candidate(values, sides, 3, VORN_VARIABLE_FACTOR, 4, &kept, &candidate, levels, &why),
              VORN_OK);
    EXPECT_EQ(kept, 0);  // three rows cannot send two each way
    // A factor's codes index its tallies; other values must be finite.
    const std::uint8_t two_ways[6] = {1, 1, 1, 2, 2, 2};
    struct Hostile {
        int32_t kind;
        double value;
    };
    // With 4 categories, codes must be 1 to 4: 0 and 5 lie just outside, and 1e300 and 4.5e9 don't
    // fit in 32 bits, so they must be refused before any conversion to an index. For the other
    // kinds it is the infinities that are refused.
    for (const Hostile h : {Hostile{VORN_VARIABLE_FACTOR, 0.0}, Hostile{VORN_VARIABLE_FACTOR, 5.0},
                            Hostile{VORN_VARIABLE_FACTOR, -3.0}, Hostile{VORN_VARIABLE_FACTOR, 1e300},
                            Hostile{VORN_VARIABLE_FACTOR_PREFIXES, 4.5e9}, Hostile{VORN_VARIABLE_CONTINUOUS, INFINITY},
                            Hostile{VORN_VARIABLE_CODES, -INFINITY}}) {
        // The value under test stands third, and the message must name it by that number, counted
        // from 1.
        const double column[6] = {1.0, 2.0, h.value, 3.0, 4.0, 4.0};
        EXPECT_EQ(vorn_surrogate_candidate(column, two_ways, 6, h.kind, 4, &kept, &candidate, levels, &why),
                  VORN_INVALID_INPUT)
            << h.value;
        EXPECT_NE(std::string(why.text).find("value 3 of the variable"), std::string::npos) << why.text;
    }
    // NaN is the one value that isn't finite and is still accepted, as a missing value. The
    // remaining five rows follow the primary split exactly, code 1 twice to one side and code 4
    // three times to the other, so the candidate is kept.
    const double with_missing[6] = {1.0, 1.0, NAN, 4.0, 4.0, 4.0};
    EXPECT_EQ(vorn_surrogate_candidate(with_missing, two_ways, 6, VORN_VARIABLE_FACTOR, 4, &kept, &candidate, levels,
                                       &why),
              VORN_OK);
    EXPECT_EQ(kept, 1);
    // Both entries carry the same first field, 1, and differ only in a later one. A variable can
    // be a candidate once, so nothing is ranked and the count is 0.
    const vorn_surrogate twice[2] = {{1, 0, 0, 0, 0, 0, 5, 0, 0}, {1, 0, 0, 0, 0, 0, 6, 0, 0}};
    std::int32_t order[2];
    EXPECT_EQ(vorn_rank_surrogates(twice, 2, 2, order), 0);
    // The largest 32-bit number in the first field is refused in the same way, with a count of 0.
    const vorn_surrogate far[1] = {{INT32_MAX, 0, 0, 0, 0, 0, 5, 0, 0}};
    EXPECT_EQ(vorn_rank_surrogates(far, 1, 1, order), 0);
}

}  // namespace
