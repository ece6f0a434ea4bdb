// What this machine's memory moves, measured in the run that reports a
// search's traffic beside it: a STREAM-like triad a[i] = b[i] + s c[i] over
// arrays far larger than the caches, and a gather of rows of doubles in a
// random order, each on a given number of threads started and joined here.
#ifndef VORN_BENCH_MEMORY_BANDWIDTH_HPP
#define VORN_BENCH_MEMORY_BANDWIDTH_HPP

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/scratch_block.hpp"
#include "seeded_rng.hpp"

namespace vorn::bench {

// Runs work(worker) on `threads` threads, the calling one among them.
template <typename Work>
void on_threads(int threads, Work &&work) {
    std::vector<std::thread> started;
    for (int w = 1; w < threads; ++w) started.emplace_back(work, w);
    work(0);
    for (std::thread &t : started) t.join();
}

// Bytes per second of the triad at its best of `repeats` runs, counting
// 24 bytes per element as STREAM does (two reads, one write). Each thread
// first touches the part of the arrays it later works on.
inline double triad_bandwidth(int threads, std::size_t elements = std::size_t{1} << 25, int repeats = 5) {
    std::vector<double> a(elements), b(elements), c(elements);
    const auto part = [&](int w, std::size_t &first, std::size_t &last) {
        first = elements / static_cast<std::size_t>(threads) * static_cast<std::size_t>(w);
        last = w + 1 == threads ? elements : first + elements / static_cast<std::size_t>(threads);
    };
    on_threads(threads, [&](int w) {
        std::size_t first, last;
        part(w, first, last);
        for (std::size_t i = first; i < last; ++i) a[i] = 0.0, b[i] = 1.0, c[i] = 2.0;
    });
    double best = 0.0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        on_threads(threads, [&](int w) {
            std::size_t first, last;
            part(w, first, last);
            const double s = 3.0;
            for (std::size_t i = first; i < last; ++i) a[i] = b[i] + s * c[i];
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 24.0 * static_cast<double>(elements) / seconds);
    }
    volatile double sink = a[elements / 2];
    (void)sink;
    return best;
}

// Bytes per second of reading rows of `width` doubles (a multiple of four)
// in a random order (the filter's access pattern), the rows' bytes counted,
// at the best of `repeats` runs over a table of `rows` rows, on huge pages
// where the system grants them, as the filter's table is.
inline double row_gather_bandwidth(int threads, std::int32_t width, std::size_t rows = std::size_t{1} << 22,
                                   int repeats = 3) {
    const auto w = static_cast<std::size_t>(width);
    vorn::ScratchBlock<double> block;
    if (!block.allocate_paged(rows * w)) return 0.0;
    double *const table = block.get();
    on_threads(threads, [&](int t) {
        const std::size_t first = rows / static_cast<std::size_t>(threads) * static_cast<std::size_t>(t);
        const std::size_t last = t + 1 == threads ? rows : first + rows / static_cast<std::size_t>(threads);
        std::fill(table + first * w, table + last * w, 1.0);
    });
    std::vector<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<std::uint32_t>(i);
    vorn::testing::Rng rng{77};
    for (std::size_t i = rows - 1; i > 0; --i) std::swap(order[i], order[rng.next() % (i + 1)]);
    std::vector<double> sums(static_cast<std::size_t>(threads));
    double best = 0.0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        on_threads(threads, [&](int t) {
            const std::size_t first = rows / static_cast<std::size_t>(threads) * static_cast<std::size_t>(t);
            const std::size_t last = t + 1 == threads ? rows : first + rows / static_cast<std::size_t>(threads);
            // Eight running sums, so that the additions do not wait on one another.
            double s[8] = {};
            for (std::size_t k = first; k < last; ++k) {
#if defined(__GNUC__)
                if (k + 16 < last)
                    for (std::size_t v = 0; v < w; v += 8) __builtin_prefetch(table + order[k + 16] * w + v);
#endif
                const double *row = table + order[k] * w;
                for (std::size_t v = 0; v + 4 <= w; v += 4)
                    for (std::size_t l = 0; l < 4; ++l) s[(v / 4) % 2 * 4 + l] += row[v + l];
            }
            sums[static_cast<std::size_t>(t)] = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7];
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 8.0 * static_cast<double>(rows * w) / seconds);
    }
    return best;
}

}  // namespace vorn::bench

#endif
