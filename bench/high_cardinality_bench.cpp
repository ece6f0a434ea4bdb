// A tree of categorical data with one factor of many levels: the engine's
// time and the tree's fingerprint (a hash of every node's split: variable,
// criterion bits, left size, left levels), so that two builds can be shown
// to grow the same tree bit for bit.
//
//   high_cardinality_bench N LEVELS P DEPTH THREADS [subset|ordered|cut] [REPEATS]
//
// The data: variable 1 takes LEVELS levels, uniformly; each level belongs
// to one of five latent classes, and variables 2..P take four categories
// with class-specific probabilities, so that the factor's levels differ and
// splits by them pay. k = LEVELS. `subset` splits variable 1 by subsets of
// its levels (the ordered prefixes above 16 levels) and the others
// exhaustively; `ordered` every variable by prefixes; `cut` every variable
// along its codes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "seeded_rng.hpp"
#include "tree/tree_engine.hpp"

namespace {

std::vector<double> factor_data(std::int32_t n, std::int32_t levels, std::int32_t p) {
    constexpr std::int32_t classes = 5, categories = 4;
    vorn::testing::Rng rng{20260518};
    std::vector<std::int32_t> class_of(static_cast<std::size_t>(levels));
    for (auto &z : class_of) z = rng.below(classes);
    std::vector<double> cumulative(static_cast<std::size_t>(classes) * p * categories);
    for (std::size_t cv = 0; cv < static_cast<std::size_t>(classes) * p; ++cv) {
        double total = 0.0;
        for (std::int32_t c = 0; c < categories; ++c) {
            const double u = rng.uniform();
            total += u * u * u;
            cumulative[cv * categories + c] = total;
        }
        for (std::int32_t c = 0; c < categories; ++c) cumulative[cv * categories + c] /= total;
    }
    std::vector<double> data(static_cast<std::size_t>(n) * p);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t level = rng.below(levels);
        data[static_cast<std::size_t>(i)] = level + 1;
        const auto z = static_cast<std::size_t>(class_of[static_cast<std::size_t>(level)]);
        for (std::int32_t v = 1; v < p; ++v) {
            const double *table = cumulative.data() + (z * p + v) * categories;
            const auto c = std::upper_bound(table, table + categories - 1, rng.uniform()) - table;
            data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n] = static_cast<double>(c + 1);
        }
    }
    return data;
}

std::uint64_t fingerprint(const vorn::tree::GrownTree &tree) {
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&](std::uint64_t x) {
        for (int b = 0; b < 8; ++b) {
            h ^= (x >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    for (const auto &node : tree.nodes) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &node.split_criterion, sizeof bits);
        mix(static_cast<std::uint64_t>(node.n));
        mix(static_cast<std::uint64_t>(node.variable));
        mix(bits);
        mix(static_cast<std::uint64_t>(node.left_size));
        for (const std::int32_t level : node.left_levels) mix(static_cast<std::uint64_t>(level));
    }
    return h;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: high_cardinality_bench N LEVELS P DEPTH THREADS [subset|ordered|cut] [REPEATS]\n");
        return 2;
    }
    const auto n = static_cast<std::int32_t>(std::atol(argv[1]));
    const auto levels = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto p = static_cast<std::int32_t>(std::atol(argv[3]));
    const std::string how = argc > 6 ? argv[6] : "subset";
    const std::int32_t repeats = argc > 7 ? std::atoi(argv[7]) : 1;
    const std::vector<double> data = factor_data(n, levels, p);
    vorn::tree::TreeControl control;
    control.kind = levels;
    control.max_depth = static_cast<std::int32_t>(std::atol(argv[4]));
    control.threads = static_cast<std::int32_t>(std::atol(argv[5]));
    control.min_size = 5;
    const vorn::tree::FactorSplit split = how == "cut"       ? vorn::tree::FactorSplit::cut
                                          : how == "ordered" ? vorn::tree::FactorSplit::ordered
                                                             : vorn::tree::FactorSplit::subset;
    control.factor_splits.assign(static_cast<std::size_t>(p), split);
    std::vector<double> seconds;
    vorn::tree::GrownTree tree;
    for (std::int32_t r = 0; r < repeats; ++r) {
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        if (vorn::tree::grow_tree(data.data(), n, p, control, tree, message) != vorn::Status::ok) {
            std::fprintf(stderr, "not grown: %s\n", message.c_str());
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("n=%d levels=%d p=%d depth=%d threads=%d %s: median %.3f s (min %.3f, max %.3f, %d runs), "
                "%zu nodes, root variable %d, fingerprint %016llx\n",
                n, levels, p, control.max_depth, control.threads, how.c_str(), seconds[seconds.size() / 2],
                seconds.front(), seconds.back(), repeats, tree.nodes.size(), tree.nodes[0].variable,
                static_cast<unsigned long long>(fingerprint(tree)));
    return 0;
}
