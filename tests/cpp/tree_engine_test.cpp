// The tree engine against a straightforward grower: every node's
// observations gathered in the data's order and searched by the
// straightforward search with the engine's smallest child (with smallest
// child 2, also the library's split of that node), the children being the
// partition its answer implies. Both grow by the same rules; every node's
// bits and every observation's leaf must agree, for every thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/reference_search.hpp"
#include "split_families.hpp"
#include "tree/tree_engine.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;
using vorn::tree::GrownTree;
using vorn::tree::GrowStatus;
using vorn::tree::TreeControl;
using vorn::tree::TreeNode;

// The grower the engine must reproduce: one node at a time, depth first.
class StraightforwardGrower {
public:
    StraightforwardGrower(const HostNode &data, const TreeControl &control) : data_(data), control_(control) {}

    GrownTree grow() {
        tree_.leaf_of.assign(static_cast<std::size_t>(data_.n), -1);
        std::vector<std::int32_t> all(static_cast<std::size_t>(data_.n));
        for (std::int32_t i = 0; i < data_.n; ++i) all[i] = i;
        grow_node(all, 0, -1);
        return tree_;
    }

private:
    HostNode gather(const std::vector<std::int32_t> &rows) const {
        HostNode node = vorn::testing::empty_node(static_cast<std::int32_t>(rows.size()), data_.p);
        for (std::int32_t r = 0; r < node.n; ++r)
            for (std::int32_t v = 0; v < data_.p; ++v) node.at(r, v) = data_.data[rows[r] + static_cast<std::size_t>(v) * data_.n];
        return node;
    }

    std::int32_t grow_node(const std::vector<std::int32_t> &rows, std::int32_t depth, std::int32_t parent) {
        const auto id = static_cast<std::int32_t>(tree_.nodes.size());
        tree_.nodes.emplace_back();
        HostNode node = gather(rows);
        TreeNode out;
        out.n = node.n;
        out.depth = depth;
        out.parent = parent;
        std::int32_t n = node.n, p = node.p, kind = control_.kind, one = 1;
        critR(node.data.data(), &n, &p, &kind, &one, &out.criterion);
        critR(node.data.data(), &n, &p, &kind, &n, &out.node_criterion);
        if (parent < 0) root_total_ = out.criterion;
        const bool root = parent < 0;
        const std::int32_t smallest = std::max(4, 2 * control_.min_size);
        const bool search = depth < control_.max_depth &&
                            (root ? n >= 3 : n >= smallest && root_total_ > 0.0) &&
                            std::isfinite(out.node_criterion);
        bool split_here = false;
        vorn::SplitAnswer answer;
        if (search) {
            answer = vorn::reference_split(node.data.data(), n, p, kind, control_.min_size);
            if (control_.min_size == 2) {
                double threshold = 0, criterion = 0;
                std::int32_t variable = 0;
                split(node.data.data(), &n, &p, &kind, &threshold, &variable, &criterion);
                EXPECT_EQ(variable, answer.variable);
                EXPECT_EQ(bits(threshold), bits(answer.threshold));
                EXPECT_EQ(bits(criterion), bits(answer.criterion));
            }
            out.variable = answer.variable;
            out.threshold = answer.threshold;
            out.split_criterion = answer.criterion;
            out.left_size = answer.left;
            const double decrease = n * (out.node_criterion - answer.criterion);
            split_here = answer.left > 0 && n >= smallest && root_total_ > 0.0 &&
                         !(decrease < control_.min_decrease * root_total_);
        }
        if (split_here) {
            // The L smallest values of the split variable go left.
            const double *column = node.data.data() + static_cast<std::size_t>(answer.variable - 1) * n;
            std::vector<double> sorted(column, column + n);
            std::sort(sorted.begin(), sorted.end());
            const double last_left = sorted[answer.left - 1];
            std::vector<std::int32_t> left, right;
            for (std::int32_t r = 0; r < n; ++r) (column[r] <= last_left ? left : right).push_back(rows[r]);
            EXPECT_EQ(static_cast<std::int32_t>(left.size()), answer.left);
            out.left = grow_node(left, depth + 1, id);
            out.right = grow_node(right, depth + 1, id);
        } else {
            for (const std::int32_t row : rows) tree_.leaf_of[row] = id;
        }
        tree_.nodes[id] = out;
        return id;
    }

    const HostNode &data_;
    TreeControl control_;
    GrownTree tree_;
    double root_total_ = 0.0;
};

// Compares node by node; reports the first difference.
bool same_tree(const GrownTree &a, const GrownTree &b, const std::string &label) {
    if (a.nodes.size() != b.nodes.size()) {
        ADD_FAILURE() << label << ": " << a.nodes.size() << " nodes against " << b.nodes.size();
        return false;
    }
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const TreeNode &x = a.nodes[i], &y = b.nodes[i];
        const bool same = x.n == y.n && x.depth == y.depth && x.parent == y.parent && x.left == y.left &&
                          x.right == y.right && bits(x.criterion) == bits(y.criterion) &&
                          bits(x.node_criterion) == bits(y.node_criterion) &&
                          (x.left < 0 || (x.variable == y.variable && bits(x.threshold) == bits(y.threshold) &&
                                          bits(x.split_criterion) == bits(y.split_criterion) &&
                                          x.left_size == y.left_size));
        if (!same) {
            ADD_FAILURE() << label << ": node " << i << " differs (n " << x.n << "/" << y.n << ", variable "
                          << x.variable << "/" << y.variable << ", threshold " << x.threshold << "/"
                          << y.threshold << ", split criterion " << x.split_criterion << "/"
                          << y.split_criterion << ")";
            return false;
        }
    }
    if (a.leaf_of != b.leaf_of) {
        ADD_FAILURE() << label << ": leaves of the observations differ";
        return false;
    }
    return true;
}

bool finite(const HostNode &node) {
    return std::all_of(node.data.begin(), node.data.end(), [](double x) { return std::isfinite(x); });
}

bool agrees(const HostNode &node, TreeControl control, const std::string &label) {
    const GrownTree expected = StraightforwardGrower(node, control).grow();
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        GrownTree tree;
        std::string message;
        const GrowStatus status = vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message);
        if (status != GrowStatus::grown) {
            ADD_FAILURE() << label << ": not grown: " << message;
            return false;
        }
        if (!same_tree(tree, expected, label + " threads " + std::to_string(threads))) return false;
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
