// The production split of one large node against the straightforward search
// restricted to the filter's candidates, bit for bit:
//   restricted_reference_check N P FAMILY THREADS [NEAREST]
// FAMILY is normal, offset, tied or outlier_runs (large_node_data.hpp).
//
// The straightforward search scores every admissible cut with two crit
// calls over all variables in the index sort's order of the split variable,
// then keeps the first strict minimum within each variable and across
// variables, both from g. Here every cut the filter keeps (every cut with
// lo <= U, U = min(g, every hi)) is scored that way, with indexx and crit
// directly, and the same two strict stages run over those cuts alone. Each
// cut left out has c >= lo > U >= the smallest criterion, so it can never be
// the first strict minimum, nor displace one: over the candidates the two
// stages take the same cut, with the same bits, as over all cuts. What that
// rests on, lo <= c for every cut, is checked here on every candidate and on
// the NEAREST (default 5) cuts of each variable left out, those whose lo lies
// just above U: each must have lo <= c and c > U.
//
// Prints the answers, the counts and the number of mismatches and of
// containment failures; exits 1 on any.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/one_based.hpp"
#include "foundation/worker_threads.hpp"
#include "large_node_data.hpp"
#include "split/continuous_workspace.hpp"
#include "split/cut_filter.hpp"
#include "split/cut_rule.hpp"
#include "split/search_dispatch.hpp"
#include "vorn.h"

namespace {

using clock_type = std::chrono::steady_clock;
double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// All variables in the index sort's order of variable j.
struct SortedTable {
    std::vector<double> cells;
    std::vector<double *> rows;
};

SortedTable index_sorted(const vorn::NodeData &node, std::int32_t j) {
    const auto n = static_cast<std::size_t>(node.n);
    std::vector<std::uint32_t> index(n);
    indexx(static_cast<std::uint32_t>(n), vorn::one_based(node.column(j)), vorn::one_based(index.data()));
    SortedTable t;
    t.cells.resize(n * static_cast<std::size_t>(node.p));
    for (std::int32_t v = 0; v < node.p; ++v) {
        double *row = t.cells.data() + static_cast<std::size_t>(v) * n;
        const double *column = node.column(v);
        for (std::size_t r = 0; r < n; ++r) row[r] = column[index[r] - 1];
    }
    for (std::int32_t v = 0; v < node.p; ++v) t.rows.push_back(t.cells.data() + static_cast<std::size_t>(v) * n);
    return t;
}

// The literal criterion of each cut in `lefts`, one pair of crit calls each,
// the cuts shared among the threads.
std::vector<double> literal_criteria(const SortedTable &t, const vorn::NodeData &node,
                                     const std::vector<std::int32_t> &lefts, std::int32_t threads) {
    std::vector<double> c(lefts.size());
    vorn::share_work(lefts.size(), threads, [&](std::size_t k, std::int32_t) {
        const std::int32_t L = lefts[k];
        double *const *rows = t.rows.data();
        c[k] = crit(rows, 1, L, node.p, 0, node.n) + crit(rows, L + 1, node.n, node.p, 0, node.n);
    });
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    vorn::bench::LargeFamily family;
    if (argc < 5 || !vorn::bench::family_from_name(argv[3], family)) {
        std::fprintf(stderr, "usage: restricted_reference_check N P normal|offset|tied|outlier_runs THREADS [NEAREST]\n");
        return 2;
    }
    const auto n = static_cast<std::int32_t>(std::atol(argv[1]));
    const auto p = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto threads = static_cast<std::int32_t>(std::atol(argv[4]));
    const std::size_t nearest = argc > 5 ? static_cast<std::size_t>(std::atol(argv[5])) : 5;
    const std::vector<double> data = vorn::bench::large_node(family, n, p);
    const vorn::NodeData node{data.data(), n, p};
    const auto start = clock_type::now();

    vorn::SearchStats stats;
    vorn::SearchOptions options;
    options.threads = threads;
    const vorn::SplitAnswer fast = vorn::fast_split(data.data(), n, p, 0, &stats, options);
    const double fast_seconds = seconds_since(start);
    if (!stats.fast_path) {
        std::printf("%s n=%d p=%d: not answered by the fast search\n", argv[3], n, p);
        return 1;
    }

    // The filter on its own: every cut's estimate, for the candidates (lo <= U)
    // and the cuts left out nearest to U.
    vorn::ContinuousMemory memory;
    vorn::SortedOrders orders(node);
    if (!memory.allocate(n, p, 1) || !orders.allocate(1)) return 1;
    const vorn::ContinuousWorkspace work = memory.workspace();
    vorn::ShiftedNode shifted = work.shifted;
    if (vorn::fill_shifted_node(data.data(), shifted, 1) != vorn::ShiftOutcome::filled) return 1;
    std::vector<double *> host_rows(static_cast<std::size_t>(p));
    for (std::int32_t v = 0; v < p; ++v) host_rows[static_cast<std::size_t>(v)] = const_cast<double *>(node.column(v));
    const double g = crit(host_rows.data(), 1, n, p, 0, n);
    struct Estimate {
        std::int32_t left;
        double lo, hi;
    };
    const auto scan = [&](std::int32_t j, auto &&visit) {
        vorn::prepare_variable(orders, work.passes[0], 0, j);
        vorn::visit_cuts(shifted, work.passes[0], vorn::host_smallest_child, nullptr, visit);
    };
    // U first; then each variable's cuts with lo <= U and its nearest left out.
    double ceiling = g;
    for (std::int32_t j = 0; j < p; ++j)
        scan(j, [&](const vorn::CutEstimate &cut) { ceiling = std::min(ceiling, cut.hi); });
    std::vector<std::vector<Estimate>> kept_by(static_cast<std::size_t>(p)), outside_by(static_cast<std::size_t>(p));
    const auto by_lo = [](const Estimate &a, const Estimate &b) { return a.lo < b.lo; };
    for (std::int32_t j = 0; j < p; ++j) {
        std::vector<Estimate> &kept = kept_by[static_cast<std::size_t>(j)];
        std::vector<Estimate> &outside = outside_by[static_cast<std::size_t>(j)];
        scan(j, [&](const vorn::CutEstimate &cut) {
            if (cut.lo <= ceiling) {
                kept.push_back({cut.left, cut.lo, cut.hi});
            } else if (nearest > 0 && (outside.size() < nearest || cut.lo < outside.front().lo)) {
                // A heap of the nearest left out, the farthest on top.
                if (outside.size() == nearest) {
                    std::pop_heap(outside.begin(), outside.end(), by_lo);
                    outside.pop_back();
                }
                outside.push_back({cut.left, cut.lo, cut.hi});
                std::push_heap(outside.begin(), outside.end(), by_lo);
            }
        });
    }

    long candidates = 0, checked_outside = 0, containment_failures = 0;
    // The two strict stages over the candidates, variable by variable.
    double running = g;
    std::int32_t taken_variable = 0, taken_left = 0;
    double taken_threshold = 0.0;
    for (std::int32_t j = 0; j < p; ++j) {
        std::vector<Estimate> &kept = kept_by[static_cast<std::size_t>(j)];
        const std::vector<Estimate> &outside = outside_by[static_cast<std::size_t>(j)];
        std::sort(kept.begin(), kept.end(), [](const Estimate &a, const Estimate &b) { return a.left < b.left; });
        std::vector<std::int32_t> lefts;
        candidates += static_cast<long>(kept.size());
        if (kept.empty() && outside.empty()) continue;
        for (const Estimate &e : kept) lefts.push_back(e.left);
        for (const Estimate &e : outside) lefts.push_back(e.left);
        const SortedTable table = index_sorted(node, j);
        const std::vector<double> c = literal_criteria(table, node, lefts, threads);
        double best = g;
        std::int32_t best_left = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (!(kept[k].lo <= c[k] && c[k] <= kept[k].hi)) {
                ++containment_failures;
                std::printf("variable %d L=%d: c=%a outside [%a, %a]\n", j + 1, kept[k].left, c[k], kept[k].lo, kept[k].hi);
            }
            if (vorn::improves(best, c[k])) best = c[k], best_left = kept[k].left;
        }
        for (std::size_t k = 0; k < outside.size(); ++k) {
            const double value = c[kept.size() + k];
            ++checked_outside;
            if (!(outside[k].lo <= value && value > ceiling)) {
                ++containment_failures;
                std::printf("variable %d L=%d left out: c=%a, lo=%a, U=%a\n", j + 1, outside[k].left, value,
                            outside[k].lo, ceiling);
            }
        }
        if (best_left != 0 && vorn::improves(running, best)) {
            running = best;
            taken_variable = j + 1;
            taken_left = best_left;
            const double *x = table.rows[static_cast<std::size_t>(j)];
            taken_threshold = vorn::cut_threshold(x[best_left - 1], x[best_left]);
        }
    }
    bool agree;
    if (taken_variable != 0) {
        agree = fast.variable == taken_variable && same_bits(fast.criterion, running) &&
                same_bits(fast.threshold, taken_threshold);
    } else {
        // No cut taken: variable 1, g and the default threshold from variable 1's index-sort order.
        const SortedTable table = index_sorted(node, 0);
        const double *x = table.rows[0];
        taken_threshold = vorn::cut_threshold(x[1], x[2]);
        agree = fast.variable == 1 && same_bits(fast.criterion, g) && same_bits(fast.threshold, taken_threshold);
    }
    std::printf("%s n=%d p=%d threads=%d: fast %.2f s (variable %d, threshold %a, criterion %a), "
                "restricted straightforward (variable %d, threshold %a, criterion %a): %s | "
                "candidates %ld (fast search's count %lld, exact %lld), nearest left out checked %ld, "
                "containment failures %ld | %.1f s in all\n",
                argv[3], n, p, threads, fast_seconds, fast.variable, fast.threshold, fast.criterion,
                taken_variable != 0 ? taken_variable : 1, taken_threshold, taken_variable != 0 ? running : g,
                agree ? "same bits" : "MISMATCH", candidates, static_cast<long long>(stats.candidates),
                static_cast<long long>(stats.exact_evaluations), checked_outside, containment_failures,
                seconds_since(start));
    return agree && containment_failures == 0 && candidates == stats.candidates ? 0 : 1;
}
