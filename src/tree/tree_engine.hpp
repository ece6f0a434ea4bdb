// The tree engine: a whole divisive clustering tree grown in one call, each
// node split exactly as the library's best-split search splits that node's
// observations, on as many threads as the caller gives, with the same tree
// for every thread count.
//
// A node's split is the straightforward search's answer over the node's own
// observations (in the data's order) with one admissibility rule more: each
// child keeps at least min_size observations. With min_size = 2 it is the
// library's split of that node, bit for bit.
//
// Under the categorical criterion a variable may instead be split by subsets
// of its levels (an unordered factor): every partition of the levels present
// at the node into two non-empty sets is a candidate, scored with the same
// literal criterion of both children, up to 16 levels present; above that
// only the prefixes of one ordering of the levels are tried, which is not
// exhaustive. Candidates are met in (variable, candidate) order, the cuts of
// a variable by left size, its subsets in a canonical order (the side with
// the lowest present level is the left one, ranked by the binary number of
// the other levels it holds), and the first strict minimum below the node
// criterion wins.
//
// Under the mixed criterion (criterion/mixed_criterion.hpp) each variable has
// its kind (continuous, codes cut along their order, an unordered factor),
// its categories and its weight; a node's split is the straightforward mixed
// search's answer over its observations, with the same rules.
//
// With missing values (TreeControl::nan, split/missing_values.hpp), NaN
// values are missing: every criterion takes each variable's terms over its
// observed values, a candidate is scored over the rows observed on its
// variable, and a split's rows missing its variable are sent by its
// surrogates, else to its blind side. A table of one kind is then grown as a
// mixed table of that kind with weights 1, bit for bit the same criterion.
//
// The node search is the split door's (split/node_search.hpp); the engine
// keeps the orders, the partitions and the tree.
//
// This is the engine's C++ side inside the library; its public face is the
// C interface of include/vorn/tree.h (tree_interface.cpp).
#ifndef VORN_TREE_TREE_ENGINE_HPP
#define VORN_TREE_TREE_ENGINE_HPP

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/missing_values.hpp"
#include "vorn/tree.h"

namespace vorn::tree {

// How a variable of categorical data is split.
enum class FactorSplit : std::uint8_t {
    cut = 0,      // along the codes, as the library's split
    subset = 1,   // every subset up to 16 levels present, the ordered prefixes above
    ordered = 2,  // the ordered prefixes only
};

struct TreeControl {
    std::int32_t kind = 0;          // 0: continuous criterion; k > 0: categorical, k categories;
                                    // not read under the mixed criterion (variable_kinds below)
    std::int32_t min_size = 2;      // smallest child, at least 2
    std::int32_t max_depth = 4;     // the root has depth 0
    double min_decrease = 0.0;      // a split must lower the criterion (divisor 1) by this
                                    // fraction of the root's at least
    std::int32_t max_leaves = 0;    // 0: no limit; otherwise grown best-first to at most this
    std::int32_t threads = 1;       // at most; the tree is the same for every count
    // Empty (every variable cut) or one entry per variable; anything but
    // `cut` needs the categorical criterion, or under the mixed criterion an
    // unordered factor (`ordered`: split by the prefixes of its level
    // ordering only).
    std::vector<FactorSplit> factor_splits;
    // The mixed criterion: one kind per variable; empty for the continuous
    // and categorical criteria (then `kind` says which). Each categorical
    // variable's categories (>= 1; anything for a continuous one) and every
    // variable's weight (>= 0, finite), or no weights for the default ones
    // (default_variable_weights: each variable the same share at the root).
    std::vector<VariableKind> variable_kinds;
    std::vector<std::int32_t> variable_categories;
    std::vector<double> variable_weights;
    bool mixed() const { return !variable_kinds.empty(); }
    // NaN values: invalid input, or missing values placed by surrogate
    // splits, at most max_surrogates (>= 0) of them per split.
    NanValues nan = NanValues::not_missing;
    std::int32_t max_surrogates = default_max_surrogates;
    bool missing() const { return nan == NanValues::missing; }
    // The host's hooks, called on the calling thread only: the cancellation
    // check between units of work (at most every 10 ms), the progress report
    // at most every progress_interval seconds. Either may be null.
    vorn_cancel_check cancelled = nullptr;
    vorn_progress_report progress = nullptr;
    void *host = nullptr;
    double progress_interval = 0.25;
    // Work each worker beyond the first must have (worker_threads.hpp);
    // 0 grants every thread (the tests' threaded runs on small data).
    double worker_work = default_worker_work;
    // How often the host's hooks may be asked; the tests ask at every poll.
    std::chrono::steady_clock::duration check_interval = Cancellation::check_interval;
    // A subtree of a larger tree (vorn_tree_control's subtree fields): the
    // root is that tree's node at depth subtree_depth, searched and split as
    // an inner node, and min_decrease refers to tree_root_criterion.
    bool subtree = false;
    std::int32_t subtree_depth = 0;
    double tree_root_criterion = 0.0;
};

struct TreeNode {
    std::int32_t n = 0;             // observations
    std::int32_t depth = 0;
    std::int32_t parent = -1;       // 0-based node numbers in preorder; -1 for the root
    std::int32_t left = -1, right = -1;  // children; -1 for a leaf
    double criterion = 0.0;         // node criterion with divisor 1
    double node_criterion = 0.0;    // with divisor n
    // For a split node: the library's answer and the cut it stands for.
    std::int32_t variable = 0;      // 1-based; 0 for a leaf
    double threshold = 0.0;
    double split_criterion = 0.0;
    std::int32_t left_size = 0;     // observations sent left
    // The rule: value < cutpoint goes left, or value <= cutpoint when inclusive. It
    // sends exactly the node's left child left, also where the midpoint threshold
    // rounds to one of the two values at the cut.
    double cutpoint = 0.0;
    bool inclusive = false;
    // A subset split: the codes (1..k, ascending) that go left; every other
    // code goes right, codes absent from the node included. Threshold and
    // cutpoint are then NaN. Empty for a cut.
    std::vector<std::int32_t> left_levels;
    // With missing values, a split node's surrogates in rank order, each
    // subset surrogate's level sides (one per category of its variable; an
    // absent level cannot place a row), the split variable's observed rows
    // by side (left_size of them went left) and the blind side, where the
    // rows that no surrogate can place go. A row goes by the split where its
    // variable is observed, else by the first surrogate that can place it.
    std::vector<Surrogate> surrogates;
    std::vector<std::vector<LevelSide>> surrogate_sides;
    std::int32_t observed_left = 0, observed_right = 0;
    RowSide blind = RowSide::left;
};

struct GrownTree {
    std::vector<TreeNode> nodes;          // preorder: a node, its left subtree, its right subtree
    std::vector<std::int32_t> leaf_of;    // n: each observation's leaf (0-based node number)
    // The mixed criterion's weights as used (the defaults where none were
    // given); empty for the other criteria, whose weights are all 1.
    std::vector<double> variable_weights;
};

// Grows the tree of the n x p column-major data matrix (observation i of
// variable v at i + v n). Invalid input (n < 1, p < 1, n p beyond 2^31 - 1,
// min_size < 2, max_depth < 0, max_leaves < 0, threads < 1, min_decrease
// not in [0, 1], a continuous value that is NaN (unless missing) or infinite,
// a code that is neither missing nor truncates to 1..k of its variable,
// kinds, weights or max_surrogates out of their range)
// is refused before any other work, with a message; memory that cannot be had, a node too large
// for the straightforward search or the host's request to stop end the call
// with everything released. Unless ok, `tree` is left empty.
Status grow_tree(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, GrownTree &tree,
                 std::string &message);

}  // namespace vorn::tree

#endif
