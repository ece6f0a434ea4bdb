// The tree engine's time and peak memory on normal data, and the library's
// split of the root beside it, each configuration in a process of its own so
// that the peak resident size is that configuration's:
//   tree_bench tree N P DEPTH THREADS [MIN_SIZE]
//   tree_bench split N P THREADS
// Prints one line: seconds, nodes, leaves, peak resident MB, data MB.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "large_node_data.hpp"
#include "split/search_dispatch.hpp"
#include "tree/tree_engine.hpp"

namespace {

double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tree_bench tree N P DEPTH THREADS [MIN_SIZE] | split N P THREADS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto n = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto p = static_cast<std::int32_t>(std::atol(argv[3]));
    const std::vector<double> data = vorn::bench::large_node(vorn::bench::LargeFamily::normal, n, p);
    const double data_mb = static_cast<double>(data.size()) * 8.0 / (1024.0 * 1024.0);
    const double before_mb = peak_megabytes();
    const auto start = std::chrono::steady_clock::now();
    if (mode == "split") {
        vorn::SearchOptions options;
        options.threads = static_cast<std::int32_t>(std::atol(argv[4]));
        vorn::SearchStats stats;
        const vorn::SplitAnswer answer = vorn::fast_split(data.data(), n, p, 0, &stats, options);
        std::printf("split n=%d p=%d threads=%d: %.3f s, variable %d threshold %a criterion %a, "
                    "candidates %lld exact %lld, peak %.0f MB (data %.0f MB, before %.0f MB)\n",
                    n, p, options.threads, seconds_since(start), answer.variable, answer.threshold,
                    answer.criterion, static_cast<long long>(stats.candidates),
                    static_cast<long long>(stats.exact_evaluations), peak_megabytes(), data_mb, before_mb);
        return 0;
    }
    vorn::tree::TreeControl control;
    control.max_depth = static_cast<std::int32_t>(std::atol(argv[4]));
    control.threads = argc > 5 ? static_cast<std::int32_t>(std::atol(argv[5])) : 1;
    control.min_size = argc > 6 ? static_cast<std::int32_t>(std::atol(argv[6])) : 5;
    vorn::tree::GrownTree tree;
    std::string message;
    if (vorn::tree::grow_tree(data.data(), n, p, control, tree, message) != vorn::Status::ok) {
        std::fprintf(stderr, "not grown: %s\n", message.c_str());
        return 1;
    }
    const double elapsed = seconds_since(start);
    std::size_t leaves = 0;
    for (const auto &node : tree.nodes) leaves += node.left < 0;
    std::printf("tree n=%d p=%d depth=%d threads=%d min_size=%d: %.3f s, %zu nodes, %zu leaves, "
                "root variable %d criterion %a, peak %.0f MB (data %.0f MB, before %.0f MB)\n",
                n, p, control.max_depth, control.threads, control.min_size, elapsed, tree.nodes.size(),
                leaves, tree.nodes[0].variable, tree.nodes[0].split_criterion, peak_megabytes(), data_mb,
                before_mb);
    return 0;
}
