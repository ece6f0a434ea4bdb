// The mutual information matrix: im against the step-by-step reference, on
// uniform random codes. Arguments: p, n, k.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mutual_information/mutual_information.hpp"
#include "mutual_information/reference_mutual_information.hpp"
#include "vorn.h"

namespace {

// The fixed seed gives each benchmark with the same n, p and k the same codes, so their times
// compare like with like. Codes run from 1 to k inclusive and are stored as doubles. The size is
// widened before the multiplication, so n * p isn't formed in 32 bits.
std::vector<double> random_codes(std::int32_t n, std::int32_t p, std::int32_t k) {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int32_t> code(1, k);
    std::vector<double> data(std::size_t(n) * p);
    for (double &value : data) value = code(random);
    return data;
}

// Runs one way of computing the matrix on uniform random codes.
template <typename Compute>
void run(benchmark::State &state, Compute compute) {
    const auto p = static_cast<std::int32_t>(state.range(0));
    const auto n = static_cast<std::int32_t>(state.range(1));
    const auto k = static_cast<std::int32_t>(state.range(2));
    const auto data = random_codes(n, p, k);
    std::vector<double> result(std::size_t(p) * p);
    // Data and result are allocated before this loop, so only compute is timed. Each iteration
    // overwrites the same matrix.
    for (auto _ : state) {
        compute(data.data(), p, n, k, result.data());
        // Nothing reads the matrix afterwards; these two calls make its writes count as used, so
        // the optimizer can't drop the work.
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    // Pairs computed per second, the diagonal included.
    state.counters["pairs"] = benchmark::Counter(double(p) * (p + 1) / 2 * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_im(benchmark::State &state) {
    // im takes its sizes by pointer, so the lambda passes the addresses of its own by-value
    // parameters.
    run(state, [](const double *data, std::int32_t p, std::int32_t n, std::int32_t k,
                  double *result) { im(data, &p, &n, &k, result); });
}
void BM_reference(benchmark::State &state) {
    run(state, [](const double *data, std::int32_t p, std::int32_t n, std::int32_t k,
                  double *result) { vorn::reference_im(data, &p, &n, &k, result); });
}
// im with one way of counting forced for every pair, to show what each costs.
template <vorn::JointCounting counting>
void BM_im_forced(benchmark::State &state) {
    run(state, [](const double *data, std::int32_t p, std::int32_t n, std::int32_t k,
                  double *result) { vorn::mutual_information(data, p, n, k, result, counting); });
}

// Each list is p, n, k, the order in which run reads the ranges. With p = 50 an iteration covers
// 50 * 51 / 2 = 1275 pairs, with p = 10 only 55.
void shapes(benchmark::internal::Benchmark *bench) {
    bench->Args({50, 10000, 5})->Args({50, 10000, 2})->Args({50, 10000, 50})
        ->Args({10, 100000, 5})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_im)->Apply(shapes);
BENCHMARK(BM_reference)->Apply(shapes);
// The forced variants use the first size in shapes, so their times can be set against BM_im at
// that size.
BENCHMARK(BM_im_forced<vorn::JointCounting::indicator_masks>)->Args({50, 10000, 5})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_im_forced<vorn::JointCounting::table>)->Args({50, 10000, 5})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_im_forced<vorn::JointCounting::sorted_keys>)->Args({50, 10000, 5})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
