// Which nodes the engine searches and which it splits: the rules of a tree's
// growth, in one place for the engine and for a host that grows a tree's top
// levels itself (vorn/pieces.h) and hands its smaller nodes to the engine.
#ifndef VORN_TREE_GROWTH_RULES_HPP
#define VORN_TREE_GROWTH_RULES_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tree/tree_engine.hpp"

namespace vorn::tree {

// A node of `size` observations at `depth`; `root_total` is the tree root's
// criterion (divisor 1). The root is searched whenever it has a cut to search
// (the answer of a tree of depth one is the library's split of the data);
// other nodes only where a split could be taken.
inline bool may_search_node(const TreeControl &control, bool tree_root, std::int32_t size, std::int32_t depth,
                            double root_total) {
    if (depth >= control.max_depth) return false;
    if (tree_root) return size >= 3;
    return size >= std::max(4, 2 * control.min_size) && root_total > 0.0;
}

// What a node's split removes from the total criterion (divisor 1).
inline double split_decrease(std::int32_t size, double node_criterion, double split_criterion) {
    return static_cast<double>(size) * (node_criterion - split_criterion);
}

// A searched node is split when its search found a cut (left > 0) that lowers
// its finite criterion by at least the smallest decrease, both children
// holding the smallest size or more.
inline bool splittable_node(const TreeControl &control, std::int32_t size, std::int32_t depth, double root_total,
                            bool searched, std::int32_t left, double node_criterion, double split_criterion) {
    if (!searched || left <= 0 || depth >= control.max_depth) return false;
    if (!std::isfinite(node_criterion)) return false;
    if (size < std::max(4, 2 * control.min_size) || !(root_total > 0.0)) return false;
    return !(split_decrease(size, node_criterion, split_criterion) < control.min_decrease * root_total);
}

}  // namespace vorn::tree

#endif
