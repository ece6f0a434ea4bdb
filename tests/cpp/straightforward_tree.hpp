// The tree the engine must grow, grown the straightforward way: every
// node's observations gathered in the data's order and searched by the
// straightforward search with the engine's smallest child, the children being
// the partition its answer implies, by the engine's stopping rules. With
// factor splits the node's search is the straightforward search over cuts
// and subsets (straightforward_subsets.hpp). Shared by the differential test
// and the fuzz harness.
#ifndef VORN_TESTS_STRAIGHTFORWARD_TREE_HPP
#define VORN_TESTS_STRAIGHTFORWARD_TREE_HPP

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "split/reference_search.hpp"
#include "split_families.hpp"
#include "straightforward_subsets.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"

namespace vorn::testing {

// Called for every searched node with its observations and the answer.
using NodeObserver = std::function<void(const HostNode &, std::int32_t kind, const SplitAnswer &)>;

// Growth is depth first and leaves partition the rows, so the nodes come out in preorder and each
// observation ends in one leaf. An instance grows one tree: grow_node appends to tree_.nodes, and
// nothing clears it.
class StraightforwardGrower {
public:
    // The data is held by reference and must outlive the grower; the control is copied.
    StraightforwardGrower(const HostNode &data, const vorn::tree::TreeControl &control,
                          NodeObserver observe = nullptr)
        : data_(data), control_(control), observe_(std::move(observe)) {}

    vorn::tree::GrownTree grow() {
        tree_.leaf_of.assign(static_cast<std::size_t>(data_.n), -1);
        std::vector<std::int32_t> all(static_cast<std::size_t>(data_.n));
        for (std::int32_t i = 0; i < data_.n; ++i) all[i] = i;
        grow_node(all, 0, -1);
        return tree_;
    }

private:
    // Row r of the gathered node is row rows[r] of the data, which is how grow_node turns a
    // position in a node's column back into an observation.
    HostNode gather(const std::vector<std::int32_t> &rows) const {
        HostNode node = empty_node(static_cast<std::int32_t>(rows.size()), data_.p);
        // Columns lie one after another: with 10 observations, row 3 of variable 2 is element 23.
        // The cast keeps the product out of 32-bit arithmetic.
        for (std::int32_t r = 0; r < node.n; ++r)
            for (std::int32_t v = 0; v < data_.p; ++v) node.at(r, v) = data_.data[rows[r] + static_cast<std::size_t>(v) * data_.n];
        return node;
    }

    std::int32_t grow_node(const std::vector<std::int32_t> &rows, std::int32_t depth, std::int32_t parent) {
        // The slot is taken before the children are grown, so a parent's id is below its
        // children's. The node is filled in a local and stored last, because the recursion can
        // reallocate the vector and leave a reference into it dangling.
        const auto id = static_cast<std::int32_t>(tree_.nodes.size());
        tree_.nodes.emplace_back();
        HostNode node = gather(rows);
        vorn::tree::TreeNode out;
        out.n = node.n;
        out.depth = depth;
        out.parent = parent;
        std::int32_t n = node.n, p = node.p, kind = control_.kind, one = 1;
        // The two calls differ only in the fifth argument, 1 and then n. The root's first value
        // scales the stopping rule; the second is what a split's criterion is subtracted from.
        critR(node.data.data(), &n, &p, &kind, &one, &out.criterion);
        critR(node.data.data(), &n, &p, &kind, &n, &out.node_criterion);
        if (parent < 0) root_total_ = out.criterion;
        const bool root = parent < 0;
        // A min_size of 1 gives 4 and one of 7 gives 14, the fewest observations a node may split
        // with.
        const std::int32_t smallest = std::max(4, 2 * control_.min_size);
        // The root is searched from 3 observations and whatever its total, so it can record a best
        // split and still stay a leaf under the stricter test below.
        const bool search = depth < control_.max_depth &&
                            (root ? n >= 3 : n >= smallest && root_total_ > 0.0) &&
                            std::isfinite(out.node_criterion);
        bool split_here = false;
        SplitAnswer answer;
        if (search && !control_.factor_splits.empty()) {
            // Subset splits: the straightforward search over cuts and subsets.
            std::vector<FactorSearch> search;
            for (const vorn::tree::FactorSplit f : control_.factor_splits)
                search.push_back(f == vorn::tree::FactorSplit::cut       ? FactorSearch::cut
                                 : f == vorn::tree::FactorSplit::ordered ? FactorSearch::ordered
                                                                         : FactorSearch::subset);
            const FactorAnswer found = straightforward_factor_split(node, kind, control_.min_size, search);
            // The factor search counts variables from zero, the tree from one. A negative variable
            // means no split was found, which a left size of 0 passes on to the stopping rules.
            answer.variable = found.variable + 1;
            answer.criterion = found.criterion;
            answer.left = found.variable < 0 ? 0 : found.left_size;
            answer.threshold = found.threshold;
            out.left_levels = found.left_levels;
        } else if (search) {
            answer = reference_split(node.data.data(), n, p, kind, control_.min_size);
            if (observe_) observe_(node, kind, answer);
        }
        if (search) {
            out.variable = answer.variable;
            out.threshold = answer.threshold;
            out.split_criterion = answer.criterion;
            out.left_size = answer.left;
            // With n 10, node criterion 0.5 and split criterion 0.4 the decrease is 1.0; against
            // min_decrease 0.01 and a root total of 20 it needs 0.2, so the node splits. The
            // negated comparison also lets through a decrease equal to the bound.
            const double decrease = n * (out.node_criterion - answer.criterion);
            split_here = answer.left > 0 && n >= smallest && root_total_ > 0.0 &&
                         !(decrease < control_.min_decrease * root_total_);
        }
        // Listed levels decide the sides by membership; an answer without them is parted by its
        // left size.
        if (split_here && !out.left_levels.empty()) {
            const double *column = node.data.data() + static_cast<std::size_t>(answer.variable - 1) * n;
            std::vector<std::int32_t> left, right;
            for (std::int32_t r = 0; r < n; ++r) {
                const auto code = static_cast<std::int32_t>(column[r]);
                const bool goes_left = std::find(out.left_levels.begin(), out.left_levels.end(), code) != out.left_levels.end();
                (goes_left ? left : right).push_back(rows[r]);
            }
            // Left before right is part of the numbering: the left child is id + 1, and its whole
            // subtree precedes the right child.
            out.left = grow_node(left, depth + 1, id);
            out.right = grow_node(right, depth + 1, id);
        } else if (split_here) {
            // The L smallest values of the split variable go left.
            const double *column = node.data.data() + static_cast<std::size_t>(answer.variable - 1) * n;
            // Values 3, 1, 2, 2 with a left size of 3 sort to 1, 2, 2, 3, so the last left value
            // is 2 and three rows go left. Ties with that value all go left. Sorting a copy leaves
            // the column aligned with rows.
            std::vector<double> sorted(column, column + n);
            std::sort(sorted.begin(), sorted.end());
            const double last_left = sorted[answer.left - 1];
            std::vector<std::int32_t> left, right;
            for (std::int32_t r = 0; r < n; ++r) (column[r] <= last_left ? left : right).push_back(rows[r]);
            out.left = grow_node(left, depth + 1, id);
            out.right = grow_node(right, depth + 1, id);
        } else {
            for (const std::int32_t row : rows) tree_.leaf_of[row] = id;
        }
        tree_.nodes[id] = out;
        return id;
    }

    const HostNode &data_;
    vorn::tree::TreeControl control_;
    NodeObserver observe_;
    vorn::tree::GrownTree tree_;
    // Set by the root before any child is grown, then read by every node's stopping rule.
    double root_total_ = 0.0;
};

// Empty when the two trees agree node for node, bit for bit, and in every
// observation's leaf; otherwise the first difference.
inline std::string tree_difference(const vorn::tree::GrownTree &a, const vorn::tree::GrownTree &b) {
    // Comparing bits tells 0.0 from -0.0 and accepts two NaNs of the same pattern, neither of
    // which == would do.
    const auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
    char text[320];
    if (a.nodes.size() != b.nodes.size()) {
        std::snprintf(text, sizeof text, "%zu nodes against %zu", a.nodes.size(), b.nodes.size());
        return text;
    }
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const vorn::tree::TreeNode &x = a.nodes[i], &y = b.nodes[i];
        // The split fields count only where the node has children, since a leaf may carry the
        // answer of a search that did not lead to a split.
        const bool equal = x.n == y.n && x.depth == y.depth && x.parent == y.parent && x.left == y.left &&
                           x.right == y.right && same(x.criterion, y.criterion) &&
                           same(x.node_criterion, y.node_criterion) &&
                           (x.left < 0 || (x.variable == y.variable && same(x.threshold, y.threshold) &&
                                           same(x.split_criterion, y.split_criterion) &&
                                           x.left_size == y.left_size && x.left_levels == y.left_levels));
        if (!equal) {
            std::snprintf(text, sizeof text,
                          "node %zu differs (n %d/%d, variable %d/%d, threshold %a/%a, split criterion %a/%a)", i,
                          x.n, y.n, x.variable, y.variable, x.threshold, y.threshold, x.split_criterion,
                          y.split_criterion);
            return text;
        }
    }
    if (a.leaf_of != b.leaf_of) return "the leaves of the observations differ";
    return "";
}

}  // namespace vorn::testing

#endif
