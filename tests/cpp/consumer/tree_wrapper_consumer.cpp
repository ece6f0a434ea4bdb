// The installed engine through its header-only C++ wrapper: the same tree as
// the C consumer's, a refusal thrown as vorn::TreeError with its status.
#include <cstdio>
#include <string>

#include "vorn/tree.hpp"

int main() {
    const double data[8] = {1.0, 1.1, 0.9, 1.2, 9.0, 9.1, 8.9, 9.2};
    vorn::TreeOptions options;
    options.max_depth = 1;
    const vorn::Tree tree = vorn::Tree::grow(data, 8, 1, options);
    if (tree.node_count() != 3 || tree.left_sizes()[0] != 4 || tree.thresholds()[0] != 5.05 ||
        !tree.left_levels(0).empty() || tree.leaf_of().size() != 8)
        return 2;
    for (int i = 0; i < 8; ++i)
        if (tree.leaf_of()[i] != (i < 4 ? 1 : 2)) return 3;
    options.cancel_check = [] { return true; };
    try {
        vorn::Tree::grow(data, 8, 1, options);
        return 4;
    } catch (const vorn::TreeError &e) {
        if (e.status() != VORN_CANCELLED) return 5;
        std::printf("stopped: %s\n", e.what());
    }
    return 0;
}
