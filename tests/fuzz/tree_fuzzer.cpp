// The tree engine against the straightforward grower, bit for bit, node for
// node and leaf for leaf, on one and on three threads, with or without
// subset splits or ordered prefixes of categorical variables, and for mixed
// tables (kinds, categories and weights from the input, or the default
// weights) against the straightforward mixed grower, with NaN values missing
// (cells made missing by the input, up to 6 surrogates, given weights)
// against the straightforward grower with surrogate routing; input the
// engine refuses (an infinite value, a NaN unless missing, a code outside its
// variable's categories) must be refused with a reason and an empty tree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "straightforward_missing.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_tree.hpp"
#include "tree/tree_engine.hpp"

namespace {

using vorn::fuzz::fail;
using vorn::fuzz::FuzzInput;

// Small enough that the straightforward grower, whose every node costs
// (m p)^2, stays fast.
constexpr std::int32_t most_observations = 60;
constexpr std::int32_t most_variables = 5;

struct Case {
    vorn::testing::HostNode node;
    vorn::tree::TreeControl control;
    bool valid = true;
    bool mixed = false, missing = false;
    vorn::testing::MixedTable table;  // a mixed case's, for its grower
};

// A mixed table: each variable's kind and categories, weights from the
// input or the engine's defaults, and values that may lie outside a
// variable's kind.
void read_mixed(FuzzInput &in, Case &c) {
    const std::int32_t n = c.node.n, p = c.node.p;
    c.mixed = true;
    c.control.kind = 0;
    vorn::testing::MixedTable &t = c.table;
    c.missing = in.byte() >= 160;
    const std::uint8_t missing_share = c.missing ? in.byte() : 0;
    // With missing values the weights are given: the grower's defaults are
    // taken over every value.
    const bool defaults = !c.missing && in.byte() < 128;
    for (std::int32_t v = 0; v < p; ++v) {
        const auto kind = static_cast<vorn::VariableKind>(in.integer(0, 2));
        t.kinds.push_back(kind);
        t.categories.push_back(kind == vorn::VariableKind::continuous ? 0 : in.integer(1, 20));
        t.weights.push_back(defaults ? 1.0 : 0.25 * in.integer(0, 12));
    }
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i) {
            double &x = c.node.at(i, v);
            const bool categorical = vorn::is_categorical(t.kinds[v]);
            x = categorical ? in.code(t.categories[v]) : in.value();
            if (c.missing && in.byte() < missing_share) x = std::nan("");
            const bool absent = c.missing && std::isnan(x);
            c.valid = c.valid && (absent || (categorical ? x >= 1.0 && x < t.categories[v] + 1.0 : std::isfinite(x)));
        }
    t.node = c.node;
    if (c.missing) {
        c.control.nan = vorn::NanValues::missing;
        c.control.max_surrogates = in.integer(0, 6);
    }
    c.control.variable_kinds = t.kinds;
    c.control.variable_categories = t.categories;
    if (!defaults) c.control.variable_weights = t.weights;
    else if (c.valid) vorn::testing::fill_default_weights(t);
}

Case read_case(FuzzInput &in) {
    Case c;
    const std::int32_t n = in.integer(1, most_observations), p = in.integer(1, most_variables);
    c.node = vorn::testing::empty_node(n, p);
    c.control.kind = in.byte() < 160 ? 0 : in.integer(1, 6);
    c.control.min_size = in.integer(2, 6);
    c.control.max_depth = in.integer(0, 5);
    c.control.min_decrease = in.byte() < 128 ? 0.0 : 0.01 * in.integer(0, 20);
    c.control.max_leaves = in.byte() < 192 ? 0 : in.integer(1, 8);
    if (c.control.kind == 0 && in.byte() >= 200) {
        read_mixed(in, c);
        return c;
    }
    const double beyond = c.control.kind + 1.0;
    for (double &x : c.node.data) {
        x = c.control.kind == 0 ? in.value() : in.code(c.control.kind);
        c.valid = c.valid && (c.control.kind == 0 ? std::isfinite(x) : x >= 1.0 && x < beyond);
    }
    // Categorical data: each variable cut, split by subsets of its levels or
    // by the ordered prefixes (input that ends here keeps every variable cut).
    if (c.control.kind > 0 && in.byte() >= 128)
        for (std::int32_t v = 0; v < p; ++v) {
            const std::uint8_t how = in.byte();
            c.control.factor_splits.push_back(how < 96    ? vorn::tree::FactorSplit::cut
                                              : how < 200 ? vorn::tree::FactorSplit::subset
                                                          : vorn::tree::FactorSplit::ordered);
        }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    Case c = read_case(in);
    c.control.worker_work = 0.0;  // the threaded paths on small data too
    for (const std::int32_t threads : {1, 3}) {
        c.control.threads = threads;
        vorn::tree::GrownTree tree;
        std::string message;
        const vorn::Status status =
            vorn::tree::grow_tree(c.node.data.data(), c.node.n, c.node.p, c.control, tree, message);
        if (!c.valid) {
            if (status != vorn::Status::invalid_input || message.empty() || !tree.nodes.empty())
                fail("input outside the engine's range was not refused");
            continue;
        }
        if (status != vorn::Status::ok) fail("not grown: %s", message.c_str());
        // Best-first growth picks among the evaluated leaves, which the
        // depth-first grower does not model: such trees are checked for
        // their leaf count and their leaves alone.
        if (c.control.max_leaves > 0) {
            std::int32_t leaves = 0;
            for (const auto &node : tree.nodes) leaves += node.left < 0;
            if (leaves > c.control.max_leaves) fail("%d leaves, at most %d asked", leaves, c.control.max_leaves);
            continue;
        }
        if (c.missing) {
            const vorn::testing::MissingTree expected =
                vorn::testing::StraightforwardMissingGrower(c.table, c.control, c.control.max_surrogates).grow();
            const std::string difference = vorn::testing::tree_difference(tree, expected.tree);
            if (!difference.empty()) fail("threads %d, missing values: %s", threads, difference.c_str());
            for (std::size_t i = 0; i < tree.nodes.size(); ++i)
                if (tree.nodes[i].left >= 0 &&
                    static_cast<std::int32_t>(tree.nodes[i].surrogates.size()) != expected.splits[i].count)
                    fail("threads %d: node %zu has %zu surrogates, the grower %d", threads, i,
                         tree.nodes[i].surrogates.size(), expected.splits[i].count);
            continue;
        }
        const vorn::tree::GrownTree expected = c.mixed ? vorn::testing::StraightforwardMixedGrower(c.table, c.control).grow()
                                                       : vorn::testing::StraightforwardGrower(c.node, c.control).grow();
        const std::string difference = vorn::testing::tree_difference(tree, expected);
        if (!difference.empty()) fail("threads %d: %s", threads, difference.c_str());
    }
    return 0;
}
