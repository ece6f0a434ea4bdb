// One node of a simulated mixed table: the fast mixed search, repeated, and
// the straightforward search's cost by a model from its own literal
// evaluations at the same size (every admissible candidate scored with two
// full evaluations of the mixed criterion, one per child); at n <= 3000 the
// straightforward search also runs in full, to check the model.
//
//   mixed_split_bench [N NUMERIC FACTORS LEVELS REPEATS THREADS]   default 100000 10 10 8 5 1
//
// The data: five latent classes; each numeric variable is its class's mean
// plus N(0, 1), each factor (unordered, split by subsets) draws its level
// from its class's own distribution. Columns alternate numeric and factor;
// the weights are the default ones (1 / each variable's term at the root).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "foundation/one_based.hpp"
#include "seeded_rng.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "vorn.h"

namespace {

using clock_type = std::chrono::steady_clock;
using vorn::VariableKind;

struct Table {
    std::int32_t n = 0, p = 0;
    std::vector<double> data;
    std::vector<VariableKind> kinds;
    std::vector<std::int32_t> categories;
    std::vector<double> weights;
    vorn::MixedVariables vars() const { return {p, kinds.data(), categories.data(), weights.data()}; }
};

Table latent_class_table(std::int32_t n, std::int32_t numeric, std::int32_t factors, std::int32_t levels) {
    constexpr std::int32_t classes = 5;
    vorn::testing::Rng rng{20270103};
    Table t;
    t.n = n;
    t.p = numeric + factors;
    for (std::int32_t v = 0; v < t.p; ++v) {
        const bool factor = (v % 2 == 1 && v / 2 < factors) || v / 2 >= numeric;
        t.kinds.push_back(factor ? VariableKind::unordered : VariableKind::continuous);
        t.categories.push_back(factor ? levels : 0);
    }
    std::vector<double> means(static_cast<std::size_t>(classes) * t.p), cumulative(means.size() * levels);
    for (double &m : means) m = 2.0 * rng.normal();
    for (std::size_t cv = 0; cv < means.size(); ++cv) {
        double total = 0.0;
        for (std::int32_t c = 0; c < levels; ++c) {
            const double u = rng.uniform();
            total += u * u * u;
            cumulative[cv * levels + c] = total;
        }
        for (std::int32_t c = 0; c < levels; ++c) cumulative[cv * levels + c] /= total;
    }
    t.data.resize(static_cast<std::size_t>(n) * t.p);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto z = static_cast<std::size_t>(rng.next() % classes);
        for (std::int32_t v = 0; v < t.p; ++v) {
            double &x = t.data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n];
            if (t.kinds[v] == VariableKind::continuous) {
                x = means[z * t.p + v] + rng.normal();
                continue;
            }
            const double *table = cumulative.data() + (z * t.p + v) * levels;
            x = static_cast<double>(std::upper_bound(table, table + levels - 1, rng.uniform()) - table + 1);
        }
    }
    std::vector<double> cells(static_cast<std::size_t>(levels));
    t.weights.assign(static_cast<std::size_t>(t.p), 1.0);
    const vorn::MixedVariables vars = t.vars();
    std::vector<double> weights(static_cast<std::size_t>(t.p));
    vorn::default_variable_weights(t.data.data(), n, vars, weights.data(), cells.data());
    t.weights = weights;
    return t;
}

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
    vorn::MixedSearchOptions options;
    options.threads = threads;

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
