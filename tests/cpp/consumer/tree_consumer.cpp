// Grows the tree of two well-separated groups through the installed engine:
// one split, between the groups, and each observation in its group's leaf.
#include <cstdio>
#include <string>

#include "tree_engine.hpp"

int main() {
    const double data[8] = {1.0, 1.1, 0.9, 1.2, 9.0, 9.1, 8.9, 9.2};
    vorn::tree::TreeControl control;
    control.max_depth = 1;
    vorn::tree::GrownTree tree;
    std::string message;
    if (vorn::tree::grow_tree(data, 8, 1, control, tree, message) != vorn::tree::GrowStatus::grown) {
        std::fprintf(stderr, "not grown: %s\n", message.c_str());
        return 1;
    }
    if (tree.nodes.size() != 3 || tree.nodes[0].left_size != 4 || tree.nodes[0].threshold != 5.05) return 2;
    for (int i = 0; i < 8; ++i)
        if (tree.leaf_of[i] != (i < 4 ? 1 : 2)) return 3;
    return 0;
}
