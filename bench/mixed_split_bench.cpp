// One node of a simulated mixed table: the fast mixed search, repeated, and
// the straightforward search's cost by a model from its own literal
// evaluations at the same size (every admissible candidate scored with two
// full evaluations of the mixed criterion, one per child); at n <= 3000 the
// straightforward search also runs in full, to check the model.
//
//   mixed_split_bench [N NUMERIC FACTORS LEVELS REPEATS THREADS]   default 100000 10 10 8 5 1
//
// The data: latent_class_table.hpp.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "foundation/one_based.hpp"
#include "latent_class_table.hpp"
#include "split/mixed_reference_search.hpp"
#include "foundation/worker_threads.hpp"
#include "split/mixed_search.hpp"
#include "vorn.h"

namespace {

using clock_type = std::chrono::steady_clock;
using vorn::bench::Table;
using vorn::bench::latent_class_table;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The straightforward search's cost of one candidate at this size: both
// children's mixed criterion over every variable, timed on a few cuts of the
// first variable in its index sort's order.
double literal_candidate_seconds(const Table &t) {
    const std::int32_t n = t.n;
    std::vector<std::uint32_t> order(static_cast<std::size_t>(n));
    indexx(static_cast<std::uint32_t>(n), vorn::one_based(t.data.data()), vorn::one_based(order.data()));
    std::vector<double> sorted(t.data.size());
    std::vector<const double *> rows;
    for (std::int32_t v = 0; v < t.p; ++v) {
        for (std::int32_t r = 0; r < n; ++r)
            sorted[static_cast<std::size_t>(r) + static_cast<std::size_t>(v) * n] =
                t.data[order[r] - 1 + static_cast<std::size_t>(v) * n];
        rows.push_back(sorted.data() + static_cast<std::size_t>(v) * n);
    }
    std::vector<double> cells(64), terms(static_cast<std::size_t>(t.p));
    const vorn::MixedVariables vars = t.vars();
    constexpr int cuts = 20;
    double sink = 0.0;
    const auto start = clock_type::now();
    for (int c = 1; c <= cuts; ++c) {
        const std::int32_t left = c * (n / (cuts + 1));
        sink += vorn::mixed_node_criterion(rows.data(), 1, left, vars, n, cells.data(), terms.data()) +
                vorn::mixed_node_criterion(rows.data(), left + 1, n, vars, n, cells.data(), terms.data());
    }
    const double each = seconds_since(start) / cuts;
    if (sink == 1234.5) std::printf(" ");
    return each;
}

}  // namespace

int main(int argc, char **argv) {
    const std::int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::int32_t numeric = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::int32_t factors = argc > 3 ? std::atoi(argv[3]) : 10;
    const std::int32_t levels = argc > 4 ? std::atoi(argv[4]) : 8;
    const std::int32_t repeats = argc > 5 ? std::atoi(argv[5]) : 5;
    const std::int32_t threads = argc > 6 ? std::atoi(argv[6]) : 1;
    const Table t = latent_class_table(n, numeric, factors, levels);
    const vorn::MixedVariables vars = t.vars();
    const vorn::NodeData data{t.data.data(), n, t.p};
    std::vector<vorn::LevelSide> sides(static_cast<std::size_t>(levels));
    // The call's pool, granting workers by work as every search does.
    vorn::WorkerPool pool(threads);
    vorn::MixedSearchOptions options;
    options.workers = vorn::Workers(&pool, pool.size());

    std::vector<double> times;
    vorn::SearchStats stats;
    vorn::MixedAnswer answer;
    for (std::int32_t r = 0; r < repeats; ++r) {
        const auto start = clock_type::now();
        answer = vorn::mixed_split(data, vars, options, nullptr, sides.data(), &stats);
        times.push_back(seconds_since(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("mixed node n=%d, %d numeric + %d factors of %d levels, %d thread(s), %d runs\n", n, numeric, factors,
                levels, threads, repeats);
    std::printf("  fast search: median %.3f s (min %.3f, max %.3f)%s\n", times[times.size() / 2], times.front(),
                times.back(), stats.fast_path ? "" : " [answered by the straightforward search]");
    std::printf("  answer: variable %d%s, criterion %.17g, left %d\n", answer.split.variable, answer.subset ? " (subset)" : "",
                answer.split.criterion, answer.split.left);
    std::printf("  admissible candidates %lld, kept by the filter %lld, scored literally %lld\n",
                static_cast<long long>(stats.admissible_cuts), static_cast<long long>(stats.candidates),
                static_cast<long long>(stats.exact_evaluations));
    const double each = literal_candidate_seconds(t);
    const double model = each * static_cast<double>(stats.admissible_cuts);
    std::printf("  straightforward search (model): %.3g s per candidate x %lld candidates = %.0f s (%.1f h), %.0fx the fast search\n",
                each, static_cast<long long>(stats.admissible_cuts), model, model / 3600.0, model / times[times.size() / 2]);
    if (n <= 3000) {
        const auto start = clock_type::now();
        const vorn::MixedAnswer reference = vorn::mixed_reference_split(data, vars, 2, nullptr, sides.data());
        std::printf("  straightforward search (run): %.3g s, %s answer\n", seconds_since(start),
                    reference.split.variable == answer.split.variable &&
                            reference.split.criterion == answer.split.criterion
                        ? "the same"
                        : "a different");
    }
    return 0;
}
