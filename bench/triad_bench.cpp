// Memory bandwidth of this machine at each thread count: a STREAM-like
// triad (24 bytes per element) and a gather of rows of 12 and 52 doubles in
// a random order (the continuous filter's rows at p = 10 and p = 50), in
// GB/s. The machine may be shared: run it beside the measurements it
// serves, as tree_bench's `levels` mode does.
//   triad_bench [THREADS...]   (default 1 2 4 8 15)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "memory_bandwidth.hpp"

int main(int argc, char **argv) {
    std::vector<int> thread_counts;
    for (int i = 1; i < argc; ++i) thread_counts.push_back(std::atoi(argv[i]));
    if (thread_counts.empty()) thread_counts = {1, 2, 4, 8, 15};
    std::printf("%7s %12s %18s %18s\n", "threads", "triad GB/s", "rows of 12 GB/s", "rows of 52 GB/s");
    for (const int threads : thread_counts) {
        const double triad = vorn::bench::triad_bandwidth(threads);
        const double narrow = vorn::bench::row_gather_bandwidth(threads, 12);
        const double wide = vorn::bench::row_gather_bandwidth(threads, 52, std::size_t{1} << 20);
        std::printf("%7d %12.1f %18.1f %18.1f\n", threads, triad / 1e9, narrow / 1e9, wide / 1e9);
        std::fflush(stdout);
    }
    return 0;
}
