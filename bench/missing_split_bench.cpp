// One node of a simulated mixed table with cells missing at random: the fast
// search with missing values (its split, then its surrogates) against the
// fast search of the same table complete, in the same run.
//
//   missing_split_bench [N NUMERIC FACTORS LEVELS RATE REPEATS THREADS]   default 100000 10 10 8 0.1 5 1
//
// The data: latent_class_table.hpp, then each cell missing with probability
// RATE (numeric 0 gives an all-factor table, factors 0 an all-numeric one).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "latent_class_table.hpp"
#include "foundation/worker_threads.hpp"
#include "split/missing_split.hpp"
#include "split/mixed_search.hpp"
#include "split/search_dispatch.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Seconds over the repeated runs; low and high are the fastest and the slowest.
struct Timing {
    double median = 0.0, low = 0.0, high = 0.0;
};

// Times each call of run on its own and sorts the times. The median is the element at size / 2, so
// 5 runs give the third smallest and 4 runs the upper of the middle two. repeats must be at least
// 1, since an empty list has no median, front or back. Whatever run assigns through its captures
// is left from the last repeat.
template <typename Run>
Timing time_runs(std::int32_t repeats, Run &&run) {
    std::vector<double> times;
    for (std::int32_t r = 0; r < repeats; ++r) {
        const auto start = clock_type::now();
        run();
        times.push_back(seconds_since(start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

}  // namespace

// Builds the complete table, masks a copy of it, then times three searches in turn: the complete
// table, the split alone with missing cells, and the split with its surrogates. All three share
// the pool, the variable description and the sides buffer, so they must run one after another.
int main(int argc, char **argv) {
    const std::int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::int32_t numeric = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::int32_t factors = argc > 3 ? std::atoi(argv[3]) : 10;
    const std::int32_t levels = argc > 4 ? std::atoi(argv[4]) : 8;
    const double rate = argc > 5 ? std::atof(argv[5]) : 0.1;
    const std::int32_t repeats = argc > 6 ? std::atoi(argv[6]) : 5;
    const std::int32_t threads = argc > 7 ? std::atoi(argv[7]) : 1;
    const vorn::bench::Table complete = vorn::bench::latent_class_table(n, numeric, factors, levels);
    vorn::bench::Table masked = complete;
    vorn::testing::Rng rng{20270304};
    // One number is drawn per cell whatever the rate, so with the same table size a higher rate
    // keeps the cells already masked and adds more: a draw of 0.07 masks its cell at rate 0.1 and
    // at 0.2.
    for (double &x : masked.data)
        if (rng.uniform() < rate) x = std::numeric_limits<double>::quiet_NaN();
    // The description, weights included, comes from the complete table and serves the masked one
    // too, so the searches weigh the variables alike. It points into complete, which has to stay
    // alive and unchanged.
    const vorn::MixedVariables vars = complete.vars();
    const vorn::NodeData whole{complete.data.data(), n, complete.p}, gaps{masked.data.data(), n, masked.p};
    // One entry per level, and at least one even when LEVELS is 0, as it may be for an all-numeric
    // table.
    std::vector<vorn::LevelSide> sides(static_cast<std::size_t>(std::max(levels, 1)));
    // The call's pool, granting workers by work as every search does.
    vorn::WorkerPool pool(threads);
    vorn::MixedSearchOptions options;
    options.workers = vorn::Workers(&pool, pool.size());

    vorn::SearchStats complete_stats, missing_stats;
    vorn::MixedAnswer complete_answer, primary, answer;
    const Timing complete_time =
        time_runs(repeats, [&] { complete_answer = vorn::mixed_split(whole, vars, options, nullptr, sides.data(), &complete_stats); });
    // The flag is set on a copy, so the options of the complete search stay as they were.
    vorn::MixedSearchOptions with_missing = options;
    with_missing.missing = true;
    const Timing primary_time =
        time_runs(repeats, [&] { primary = vorn::mixed_split(gaps, vars, with_missing, nullptr, sides.data(), &missing_stats); });
    std::vector<vorn::Surrogate> items(vorn::default_max_surrogates);
    // Room for one side per level for each surrogate the list can hold. The list only points into
    // items and surrogate_sides, so neither vector may be resized while it is in use.
    std::vector<vorn::LevelSide> surrogate_sides(items.size() * sides.size());
    vorn::SurrogateList list;
    list.capacity = vorn::default_max_surrogates;
    list.categories = static_cast<std::int32_t>(sides.size());
    list.items = items.data();
    list.sides = surrogate_sides.data();
    // This time covers the split and its surrogates together, so the ratio printed below is the
    // cost of the whole answer against the complete table's split.
    const Timing missing_time =
        time_runs(repeats, [&] { answer = vorn::missing_split(gaps, vars, options, nullptr, sides.data(), list); });

    std::printf("node n=%d, %d numeric + %d factors of %d levels, %.0f %% of cells missing, %d thread(s), %d runs\n", n,
                numeric, factors, levels, 100 * rate, threads, repeats);
    std::printf("  complete table:          median %.3f s (%.3f..%.3f)%s, %lld scored literally\n", complete_time.median,
                complete_time.low, complete_time.high, complete_stats.fast_path ? "" : " [straightforward]",
                static_cast<long long>(complete_stats.exact_evaluations));
    if (factors == 0) {
        // An all-numeric table's own search, the continuous filter.
        vorn::SearchOptions continuous;
        // This search takes a thread count of its own instead of the pool's workers. Its answer is
        // dropped, as only the time is reported.
        continuous.threads = threads;
        const Timing own = time_runs(repeats, [&] { vorn::fast_split(complete.data.data(), n, complete.p, 0, nullptr, continuous); });
        std::printf("  complete table, continuous search: median %.3f s (%.3f..%.3f)\n", own.median, own.low, own.high);
    }
    std::printf("  with missing, split:     median %.3f s (%.3f..%.3f)%s, %lld scored literally\n", primary_time.median,
                primary_time.low, primary_time.high, missing_stats.fast_path ? "" : " [straightforward]",
                static_cast<long long>(missing_stats.exact_evaluations));
    std::printf("  with missing, surrogates too: median %.3f s (%.3f..%.3f); %.2fx the complete table\n",
                missing_time.median, missing_time.low, missing_time.high, missing_time.median / complete_time.median);
    std::printf("  answer: variable %d%s, left %d of %d observed; %d surrogates", answer.split.variable,
                answer.subset ? " (subset)" : "", answer.split.left, list.left + list.right, list.count);
    // Surrogate variables are stored counting from 0 and printed from 1, so a stored 0 prints as
    // 1. With no surrogates the line ends after the count.
    for (std::int32_t s = 0; s < list.count; ++s)
        std::printf("%s %d (%d of %d)", s == 0 ? ":" : ",", items[s].variable + 1, items[s].agreeing, items[s].observed);
    std::printf("\n");
    return 0;
}
