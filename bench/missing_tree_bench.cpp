// A tree of normal values with cells missing at random, routed by surrogate
// splits, beside the tree of the same values complete, in the same run,
// through the engine's C interface:
//   missing_tree_bench N P RATE DEPTH THREADS [REPEATS [WHICH]]
// WHICH is both (default: the two grown in turn, REPEATS times each),
// missing or complete; with one of them only that table is made, so the
// peak resident memory printed at the end is that tree's with its data. Values are N(0, 1), each cell missing with
// probability RATE (seeded); min_size 5; the missing tree keeps the default
// 5 surrogates. Prints the median seconds of each and their ratio.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "seeded_rng.hpp"
#include "vorn/tree.h"

namespace {

std::vector<double> normal_table(std::int32_t n, std::int32_t p, double rate) {
    vorn::testing::Rng rng{20270501};
    std::vector<double> data(static_cast<std::size_t>(n) * static_cast<std::size_t>(p));
    for (double &x : data) x = rng.normal();
    if (rate > 0.0) {
        vorn::testing::Rng mask{20270502};
        for (double &x : data)
            if (mask.uniform() < rate) x = std::nan("");
    }
    return data;
}

double grow_seconds(const std::vector<double> &data, std::int32_t n, std::int32_t p, bool missing, std::int32_t depth,
                    std::int32_t threads, std::int32_t &nodes, std::int64_t &surrogates) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.missing_values = missing ? VORN_MISSING_SURROGATES : VORN_MISSING_REFUSED;
    control.max_depth = depth;
    control.min_size = 5;
    control.threads = threads;
    vorn_tree *tree = nullptr;
    vorn_message message;
    const auto start = std::chrono::steady_clock::now();
    if (vorn_tree_grow(data.data(), n, p, &control, &tree, &message) != VORN_OK) {
        std::fprintf(stderr, "not grown: %s\n", message.text);
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nodes = vorn_tree_node_count(tree);
    surrogates = vorn_tree_surrogate_count(tree);
    vorn_tree_free(tree);
    return seconds;
}

double median_seconds(const std::vector<double> &data, std::int32_t n, std::int32_t p, bool missing,
                      std::int32_t depth, std::int32_t threads, std::int32_t repeats, std::int32_t &nodes,
                      std::int64_t &surrogates) {
    std::vector<double> times;
    for (std::int32_t r = 0; r < repeats; ++r)
        times.push_back(grow_seconds(data, n, p, missing, depth, threads, nodes, surrogates));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: missing_tree_bench N P RATE DEPTH THREADS [REPEATS [both|missing|complete]]\n");
        return 2;
    }
    const std::int32_t n = std::atoi(argv[1]), p = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const std::int32_t depth = std::atoi(argv[4]), threads = std::atoi(argv[5]);
    const std::int32_t repeats = argc > 6 ? std::atoi(argv[6]) : 3;
    const char *which = argc > 7 ? argv[7] : "both";
    const bool with_missing = std::strcmp(which, "complete") != 0, with_complete = std::strcmp(which, "missing") != 0;
    std::int32_t nodes = 0, complete_nodes = 0;
    std::int64_t surrogates = 0, none = 0;
    double m = 0.0, c = 0.0;
    if (with_missing && with_complete) {
        // Both in turn, so that a change in the machine's load falls on both.
        const std::vector<double> masked = normal_table(n, p, rate), complete = normal_table(n, p, 0.0);
        std::vector<double> times_m, times_c;
        for (std::int32_t r = 0; r < repeats; ++r) {
            times_m.push_back(grow_seconds(masked, n, p, true, depth, threads, nodes, surrogates));
            times_c.push_back(grow_seconds(complete, n, p, false, depth, threads, complete_nodes, none));
        }
        std::sort(times_m.begin(), times_m.end());
        std::sort(times_c.begin(), times_c.end());
        m = times_m[times_m.size() / 2];
        c = times_c[times_c.size() / 2];
    } else if (with_missing) {
        const std::vector<double> data = normal_table(n, p, rate);
        m = median_seconds(data, n, p, true, depth, threads, repeats, nodes, surrogates);
    } else {
        const std::vector<double> data = normal_table(n, p, 0.0);
        c = median_seconds(data, n, p, false, depth, threads, repeats, complete_nodes, none);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double data_mb = 8.0 * n * static_cast<double>(p) / 1e6;
    std::printf("n=%d p=%d, %.0f %% missing, depth %d, %d threads, median of %d:", n, p, 100.0 * rate, depth, threads,
                repeats);
    if (with_missing) std::printf(" missing %.3f s (%d nodes, %lld surrogates)", m, nodes, static_cast<long long>(surrogates));
    if (with_complete) std::printf(" complete %.3f s (%d nodes)", c, complete_nodes);
    if (with_missing && with_complete) std::printf(", ratio %.2f", m / c);
    std::printf("; peak RSS %.0f MB, data %.0f MB (%.2f data tables)\n", usage.ru_maxrss / 1e3, data_mb,
                usage.ru_maxrss / 1e3 / data_mb);
    return 0;
}
