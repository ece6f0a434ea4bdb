// The tree engine's time and peak memory on normal data, and the library's
// split of the root beside it, each configuration in a process of its own so
// that the peak resident size is that configuration's:
//   tree_bench tree N P DEPTH THREADS [MIN_SIZE]
//   tree_bench split N P THREADS [SEED]
// Prints one line: seconds, nodes, leaves, peak resident MB, data MB; for a
// split also a later call's seconds in the same process and the seconds of
// std::sort of the columns. SEED 0 (the default) is large_node's seed; 1 is
// split_bench's (n 131 + p).
//   tree_bench levels N P DEPTH THREADS [REPEATS]
// The time of each level of the tree against the bytes its filter moves and
// the triad bandwidth measured in the same run (memory_bandwidth.hpp): trees
// of depth 0..DEPTH grown in one process after a first, cold one, each the
// median of REPEATS (default 3); a level's time is the difference between
// the trees that search it and those that do not.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "large_node_data.hpp"
#include "memory_bandwidth.hpp"
#include "split/search_dispatch.hpp"
#include "split/shifted_node.hpp"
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

// std::sort of each column, one after another, on one thread.
double sort_seconds(const std::vector<double> &data, std::int32_t n, std::int32_t p) {
    std::vector<double> column(static_cast<std::size_t>(n));
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t v = 0; v < p; ++v) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(v) * n, n, column.begin());
        std::sort(column.begin(), column.end());
    }
    return seconds_since(start);
}

vorn::tree::TreeControl tree_control(std::int32_t depth, std::int32_t threads, std::int32_t min_size) {
    vorn::tree::TreeControl control;
    control.max_depth = depth;
    control.threads = threads;
    control.min_size = min_size;
    return control;
}

double grow_seconds(const std::vector<double> &data, std::int32_t n, std::int32_t p,
                    const vorn::tree::TreeControl &control, vorn::tree::GrownTree &tree) {
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    if (vorn::tree::grow_tree(data.data(), n, p, control, tree, message) != vorn::Status::ok) {
        std::fprintf(stderr, "not grown: %s\n", message.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

// Per level: the time, the bytes of one pass of every row (p doubles) per
// split variable, the bytes the filter's passes move (rows of row_width(p)
// doubles, the order and the sorted values), and the time those bytes take
// at the triad bandwidth.
int levels(const std::vector<double> &data, std::int32_t n, std::int32_t p, std::int32_t depth, std::int32_t threads,
           int repeats) {
    const double triad = vorn::bench::triad_bandwidth(threads);
    const std::int32_t width = vorn::row_width(p);
    const double gather = vorn::bench::row_gather_bandwidth(threads, width);
    vorn::tree::GrownTree tree;
    const double cold = grow_seconds(data, n, p, tree_control(1, threads, 5), tree);
    std::vector<double> seconds(static_cast<std::size_t>(depth) + 1);
    for (std::int32_t d = 0; d <= depth; ++d) {
        std::vector<double> runs;
        for (int r = 0; r < repeats; ++r) runs.push_back(grow_seconds(data, n, p, tree_control(d, threads, 5), tree));
        std::sort(runs.begin(), runs.end());
        seconds[static_cast<std::size_t>(d)] = runs[runs.size() / 2];
    }
    std::printf("n=%d p=%d threads=%d: triad %.1f GB/s, rows of %d doubles gathered at %.1f GB/s; "
                "depth-1 tree %.3f s cold (first in the process), %.3f s warm; presort and root criterion %.3f s\n",
                n, p, threads, triad / 1e9, width, gather / 1e9, cold, seconds.size() > 1 ? seconds[1] : 0.0,
                seconds[0]);
    std::printf("%5s %6s %10s %9s %14s %14s %12s %12s %8s\n", "level", "nodes", "n", "time s", "row bytes GB",
                "filter GB", "triad s", "time/triad", "GB/s");
    for (std::int32_t d = 0; d < depth; ++d) {
        std::int64_t nodes = 0, observations = 0;
        for (const auto &node : tree.nodes)
            if (node.depth == d) ++nodes, observations += node.n;
        const double row_bytes = static_cast<double>(observations) * p * 8.0 * p;
        const double filter_bytes = static_cast<double>(observations) * p * (8.0 * width + 12.0);
        const double time = seconds[static_cast<std::size_t>(d) + 1] - seconds[static_cast<std::size_t>(d)];
        std::printf("%5d %6lld %10lld %9.3f %14.2f %14.2f %12.3f %12.2f %8.1f\n", d, static_cast<long long>(nodes),
                    static_cast<long long>(observations), time, row_bytes / 1e9, filter_bytes / 1e9, row_bytes / triad,
                    time / (row_bytes / triad), filter_bytes / time / 1e9);
    }
    std::printf("whole tree of depth %d: %.3f s\n", depth, seconds[static_cast<std::size_t>(depth)]);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tree_bench tree N P DEPTH THREADS [MIN_SIZE] | split N P THREADS [SEED] | "
                             "levels N P DEPTH THREADS [REPEATS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto n = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto p = static_cast<std::int32_t>(std::atol(argv[3]));
    const bool split_seed = mode == "split" && argc > 5 && std::atoi(argv[5]) == 1;
    const std::vector<double> data =
        split_seed ? vorn::bench::large_node(vorn::bench::LargeFamily::normal, n, p,
                                             static_cast<std::uint64_t>(n) * 131 + static_cast<std::uint64_t>(p))
                   : vorn::bench::large_node(vorn::bench::LargeFamily::normal, n, p);
    if (mode == "levels") {
        if (argc < 6) return 2;
        return levels(data, n, p, static_cast<std::int32_t>(std::atol(argv[4])),
                      static_cast<std::int32_t>(std::atol(argv[5])), argc > 6 ? std::atoi(argv[6]) : 3);
    }
    const double data_mb = static_cast<double>(data.size()) * 8.0 / (1024.0 * 1024.0);
    const double before_mb = peak_megabytes();
    const auto start = std::chrono::steady_clock::now();
    if (mode == "split") {
        vorn::SearchOptions options;
        options.threads = static_cast<std::int32_t>(std::atol(argv[4]));
        vorn::SearchStats stats;
        const vorn::SplitAnswer answer = vorn::fast_split(data.data(), n, p, 0, &stats, options);
        const double first = seconds_since(start);
        const double peak = peak_megabytes();
        // A later call in the same process, and the sort of the columns.
        const auto again = std::chrono::steady_clock::now();
        (void)vorn::fast_split(data.data(), n, p, 0, nullptr, options);
        const double later = seconds_since(again);
        const double sort = sort_seconds(data, n, p);
        std::printf("split n=%d p=%d threads=%d seed %d: %.3f s (a later call %.3f s), std::sort of the columns "
                    "%.3f s (%.2f, %.2f), variable %d threshold %a criterion %a, candidates %lld exact %lld, "
                    "peak %.0f MB (data %.0f MB, before %.0f MB)\n",
                    n, p, options.threads, split_seed ? 1 : 0, first, later, sort, first / sort, later / sort,
                    answer.variable, answer.threshold, answer.criterion, static_cast<long long>(stats.candidates),
                    static_cast<long long>(stats.exact_evaluations), peak, data_mb, before_mb);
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
