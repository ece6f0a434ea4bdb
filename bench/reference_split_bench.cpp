// One call of the straightforward best-split search on random continuous
// nodes, directly and through the host entry point. Its cost grows as
// p^2 * n^2: this is the baseline that faster searches are measured against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "split/reference_search.hpp"
#include "vorn.h"

namespace {

std::vector<double> random_node(std::int32_t n, std::int32_t p, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> data(static_cast<std::size_t>(n) * p);
    for (double &x : data) x = normal(rng);
    return data;
}

// The host entry point, through whichever search it dispatches to.
void BM_SplitEntryPoint(benchmark::State &state) {
    std::int32_t n = static_cast<std::int32_t>(state.range(0));
    std::int32_t p = static_cast<std::int32_t>(state.range(1));
    std::int32_t kind = 0;
    const std::vector<double> data = random_node(n, p, 2026);
    double threshold = 0.0, criterion = 0.0;
    std::int32_t variable = 0;
    for (auto _ : state) {
        split(data.data(), &n, &p, &kind, &threshold, &variable, &criterion);
        benchmark::DoNotOptimize(criterion);
    }
    state.counters["variable"] = variable;
}

// The reference search itself, independent of which search split dispatches to.
void BM_ReferenceSearch(benchmark::State &state) {
    const std::int32_t n = static_cast<std::int32_t>(state.range(0));
    const std::int32_t p = static_cast<std::int32_t>(state.range(1));
    const std::vector<double> data = random_node(n, p, 2026);
    for (auto _ : state) {
        vorn::SplitAnswer answer = vorn::reference_split(data.data(), n, p, 0);
        benchmark::DoNotOptimize(answer);
    }
}

BENCHMARK(BM_SplitEntryPoint)->Args({2000, 10})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceSearch)
    ->Args({500, 10})
    ->Args({1000, 10})
    ->Args({2000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
