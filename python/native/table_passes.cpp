/*
 * Transposes tables and gathers each leaf's counts, means and squared deviations, splitting the
 * work into items that write separate parts of the output, so the result does not depend on the
 * number of threads. Transposition takes a block of rows per item, the moment passes one variable,
 * read in row order. leaf_moments clears its outputs and does the whole job in one call. In
 * pieces, the caller starts from zeroed arrays, runs add_leaf_sums over all pieces, then
 * leaf_means once, then add_leaf_squares over the same pieces.
 */
#include "table_passes.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vorn::python {

namespace {

// Runs work(item) for items 0..items-1 on up to `threads` threads, the
// calling thread among them; each item is independent of the others.
template <typename Work>
void each_item(std::int64_t items, int threads, Work work) {
    // Eight threads and three items give three workers; no items still give one, the calling
    // thread, whose loop ends at once.
    const int workers = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, items)));
    // The atomic increment hands each index to exactly one thread, so a slow item does not hold up
    // the rest.
    std::atomic<std::int64_t> next{0};
    const auto run = [&] {
        for (std::int64_t item = next++; item < items; item = next++) work(item);
    };
    std::vector<std::thread> started;
    // An exception leaving here would destroy threads that are still joinable, which terminates
    // the process.
    try {
        for (int w = 1; w < workers; ++w) started.emplace_back(run);
    } catch (...) {
        // A thread that cannot be started leaves its share to the others.
    }
    run();
    // The threads use next and work by reference, so they must end before this frame does.
    for (std::thread &t : started) t.join();
}

constexpr std::int64_t block = 64;

}  // namespace

void transpose_rows(const double *in, std::int64_t n, std::int64_t p, double *out, int threads) {
    // Blocks of 64 rows by 64 columns keep both sides' lines in cache.
    const std::int64_t row_blocks = (n + block - 1) / block;
    each_item(row_blocks, threads, [&](std::int64_t b) {
        // With n = 130 there are three blocks, and the last covers rows 128 and 129. Blocks share
        // no row, so no two threads write the same element.
        const std::int64_t first = b * block, last = std::min(n, first + block);
        for (std::int64_t c0 = 0; c0 < p; c0 += block) {
            const std::int64_t c1 = std::min(p, c0 + block);
            for (std::int64_t i = first; i < last; ++i)
                for (std::int64_t j = c0; j < c1; ++j) out[i + j * n] = in[i * p + j];
        }
    });
}

void add_leaf_sums(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf, std::int32_t leaves,
                   std::int64_t *count, double *sums, int threads) {
    for (std::int64_t i = 0; i < n; ++i) ++count[leaf[i]];
    each_item(p, threads, [&](std::int64_t j) {
        const double *x = data + j * n;
        double *mu = sums + j * leaves;
        for (std::int64_t i = 0; i < n; ++i) mu[leaf[i]] += x[i];
    });
}

void leaf_means(const std::int64_t *count, std::int32_t leaves, std::int64_t p, double *sums) {
    for (std::int64_t j = 0; j < p; ++j)
        for (std::int32_t l = 0; l < leaves; ++l) {
            double &mu = sums[j * leaves + l];
            // The sums turn into means in place, so a second call would divide again. An empty
            // leaf gets 0.0 instead of 0/0.
            mu = count[l] > 0 ? mu / static_cast<double>(count[l]) : 0.0;
        }
}

void add_leaf_squares(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf,
                      std::int32_t leaves, const double *mean, double *m2, int threads) {
    each_item(p, threads, [&](std::int64_t j) {
        const double *x = data + j * n, *mu = mean + j * leaves;
        double *squares = m2 + j * leaves;
        for (std::int64_t i = 0; i < n; ++i) {
            // The mean must already be that of all pieces; a mean of this piece alone would give
            // other deviations.
            const double d = x[i] - mu[leaf[i]];
            squares[leaf[i]] += d * d;
        }
    });
}

void leaf_moments(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf,
                  std::int32_t leaves, std::int64_t *count, std::int64_t *observed, double *mean, double *m2,
                  int threads) {
    std::fill(count, count + leaves, 0);
    for (std::int64_t i = 0; i < n; ++i) ++count[leaf[i]];
    each_item(p, threads, [&](std::int64_t j) {
        const double *x = data + j * n;
        double *mu = mean + j * leaves, *squares = m2 + j * leaves;
        std::int64_t *seen = observed + j * leaves;
        std::fill(mu, mu + leaves, 0.0);
        std::fill(squares, squares + leaves, 0.0);
        std::fill(seen, seen + leaves, 0);
        for (std::int64_t i = 0; i < n; ++i)
            if (!std::isnan(x[i])) {
                mu[leaf[i]] += x[i];
                ++seen[leaf[i]];
            }
        // A leaf holding 1, NaN and 3 has count 3 but seen 2, hence mean 2 and squares 2.
        for (std::int32_t l = 0; l < leaves; ++l) mu[l] = seen[l] > 0 ? mu[l] / static_cast<double>(seen[l]) : 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = x[i] - mu[leaf[i]];
            if (!std::isnan(d)) squares[leaf[i]] += d * d;
        }
    });
}

}  // namespace vorn::python
