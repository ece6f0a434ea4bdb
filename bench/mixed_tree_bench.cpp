// A tree of a simulated mixed table through the engine's C interface, beside
// the tree of an all-numeric table of the same size in the same run:
//   mixed_tree_bench N NUMERIC FACTORS LEVELS DEPTH THREADS [REPEATS]
// The data: five latent classes; a numeric variable is its class's mean plus
// N(0, 1); a factor (unordered, split by subsets) takes its class's level
// with probability 1/2 and a uniform level otherwise. Numeric and factor
// columns alternate; the mixed tree takes the default weights. The numeric
// table has NUMERIC + FACTORS columns of the same kind of data. Prints the
// median seconds of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "seeded_rng.hpp"
#include "vorn/tree.h"

namespace {

struct Table {
    std::int32_t n = 0, p = 0;
    std::vector<double> data;
    std::vector<std::int32_t> kinds, categories;
};

Table simulated(std::int32_t n, std::int32_t numeric, std::int32_t factors, std::int32_t levels) {
    vorn::testing::Rng rng{20270301};
    Table t;
    t.n = n;
    t.p = numeric + factors;
    for (std::int32_t v = 0; v < t.p; ++v) {
        const bool factor = (v % 2 == 1 && v / 2 < factors) || v / 2 >= numeric;
        t.kinds.push_back(factor && levels > 0 ? VORN_VARIABLE_FACTOR : VORN_VARIABLE_CONTINUOUS);
        t.categories.push_back(factor && levels > 0 ? levels : 0);
    }
    std::vector<double> means(static_cast<std::size_t>(5 * t.p));
    for (double &m : means) m = 2.0 * rng.normal();
    t.data.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(t.p));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t z = rng.below(5);
        for (std::int32_t v = 0; v < t.p; ++v) {
            double &x = t.data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * static_cast<std::size_t>(n)];
            if (t.kinds[v] == VORN_VARIABLE_CONTINUOUS) x = means[static_cast<std::size_t>(z * t.p + v)] + rng.normal();
            else x = 1.0 + (rng.below(2) == 0 ? z % levels : rng.below(levels));
        }
    }
    return t;
}

double grow_seconds(const Table &t, bool mixed, std::int32_t depth, std::int32_t threads, std::int32_t &nodes) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    if (mixed) {
        control.criterion = VORN_CRITERION_MIXED;
        control.variable_kinds = t.kinds.data();
        control.variable_categories = t.categories.data();
    }
    control.max_depth = depth;
    control.min_size = 5;
    control.threads = threads;
    vorn_tree *tree = nullptr;
    vorn_message message;
    const auto start = std::chrono::steady_clock::now();
    if (vorn_tree_grow(t.data.data(), t.n, t.p, &control, &tree, &message) != VORN_OK) {
        std::fprintf(stderr, "not grown: %s\n", message.text);
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nodes = vorn_tree_node_count(tree);
    vorn_tree_free(tree);
    return seconds;
}

double median_seconds(const Table &t, bool mixed, std::int32_t depth, std::int32_t threads, std::int32_t repeats,
                      std::int32_t &nodes) {
    std::vector<double> times;
    for (std::int32_t r = 0; r < repeats; ++r) times.push_back(grow_seconds(t, mixed, depth, threads, nodes));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: mixed_tree_bench N NUMERIC FACTORS LEVELS DEPTH THREADS [REPEATS]\n");
        return 2;
    }
    const std::int32_t n = std::atoi(argv[1]), numeric = std::atoi(argv[2]), factors = std::atoi(argv[3]);
    const std::int32_t levels = std::atoi(argv[4]), depth = std::atoi(argv[5]), threads = std::atoi(argv[6]);
    const std::int32_t repeats = argc > 7 ? std::atoi(argv[7]) : 3;
    const Table mixed = simulated(n, numeric, factors, levels), numeric_only = simulated(n, numeric, factors, 0);
    std::int32_t mixed_nodes = 0, numeric_nodes = 0;
    const double m = median_seconds(mixed, true, depth, threads, repeats, mixed_nodes);
    const double c = median_seconds(numeric_only, false, depth, threads, repeats, numeric_nodes);
    std::printf("n=%d, %d numeric + %d factors of %d levels, depth %d, %d threads, median of %d: mixed %.3f s "
                "(%d nodes), all numeric %.3f s (%d nodes), ratio %.2f\n",
                n, numeric, factors, levels, depth, threads, repeats, m, mixed_nodes, c, numeric_nodes, m / c);
    return 0;
}
