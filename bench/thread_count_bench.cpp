// The tree engine's time by thread count, through its C interface: whether
// asking for more threads than the work can use ever costs time. For each
// size, the calls with 1 thread, 2 threads and every available processor are
// interleaved (so that a change in the machine's load hits them alike) and
// each count's median time is reported beside its ratio to one thread.
//   thread_count_bench [SECONDS_PER_SIZE] [DEPTH]
// R's defaults otherwise: min_size 5, min_decrease 0.01; normal data.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "large_node_data.hpp"
#include "vorn/tree.h"

namespace {

double grow_seconds(const std::vector<double> &data, std::int32_t n, std::int32_t p, std::int32_t depth,
                    std::int32_t threads) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.min_size = 5;
    control.max_depth = depth;
    control.min_decrease = 0.01;
    control.threads = threads;
    vorn_tree *tree = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const vorn_status status = vorn_tree_grow(data.data(), n, p, &control, &tree, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vorn_tree_free(tree);
    if (status != VORN_OK) {
        std::fprintf(stderr, "not grown: %s\n", vorn_status_name(status));
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char **argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 3.0;
    const auto depth = static_cast<std::int32_t>(argc > 2 ? std::atol(argv[2]) : 4);
    const std::int32_t all = vorn_available_processors();
    const std::vector<std::int32_t> counts = all > 2 ? std::vector<std::int32_t>{1, 2, all}
                                                     : std::vector<std::int32_t>{1, 2};
    std::printf("depth %d, min_size 5, min_decrease 0.01, normal data; %d processors available\n", depth, all);
    std::printf("%8s %4s", "n", "p");
    for (const std::int32_t t : counts) std::printf("  %9s %-6s", "threads", std::to_string(t).c_str());
    std::printf("\n");
    for (const std::int32_t n : {200, 2000, 20000})
        for (const std::int32_t p : {5, 50}) {
            const std::vector<double> data = vorn::bench::large_node(vorn::bench::LargeFamily::normal, n, p);
            for (const std::int32_t t : counts) grow_seconds(data, n, p, depth, t);  // warm up
            std::vector<std::vector<double>> times(counts.size());
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget ||
                   times[0].size() < 5)
                for (std::size_t c = 0; c < counts.size(); ++c)
                    times[c].push_back(grow_seconds(data, n, p, depth, counts[c]));
            const double one = median(times[0]);
            std::printf("%8d %4d", n, p);
            for (std::size_t c = 0; c < counts.size(); ++c) {
                const double m = median(times[c]);
                std::printf("  %8.3f ms %5.2fx", m * 1e3, m / one);
            }
            std::printf("   (%zu calls each)\n", times[0].size());
        }
    return 0;
}
