// The continuous split's verification phase at large n, the per-candidate
// literal evaluation against the batched one, on the same filtered
// candidates in one process:
//   verification_bench N P THREADS [REPEATS] [BUDGET_SECONDS]
// Normal data. Prints the sort of the p columns with std::sort, the whole
// split (its filter and its batched verification), the verification alone
// by both methods, and the candidates and exact evaluations of each. The
// per-candidate method (one pair of crit calls per candidate, candidates in
// increasing L, in rounds of one or two per worker, as the verification did
// before the batches) runs until BUDGET_SECONDS (default 120); past that its
// time is extrapolated from the evaluations it did, to the count it would
// make, which is known exactly by replaying its choices on every
// candidate's literal criterion.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "large_node_data.hpp"
#include "split/batched_split_criteria.hpp"
#include "split/candidate_verification.hpp"
#include "split/continuous_workspace.hpp"
#include "split/cut_filter.hpp"
#include "split/search_dispatch.hpp"
#include "foundation/worker_threads.hpp"
#include "vorn.h"

namespace {

using clock_type = std::chrono::steady_clock;
double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double sort_columns(const std::vector<double> &data, std::int32_t n, std::int32_t p) {
    std::vector<double> column(static_cast<std::size_t>(n));
    const auto start = clock_type::now();
    for (std::int32_t v = 0; v < p; ++v) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(v) * n, n, column.begin());
        std::sort(column.begin(), column.end());
    }
    return seconds_since(start);
}

// The filter's lists, copied so that each verification gets them afresh.
struct Lists {
    std::unique_ptr<vorn::VariableCandidates[]> by_variable;
    std::int32_t p = 0;
    Lists(const vorn::VariableCandidates *from, std::int32_t variables) : by_variable(new vorn::VariableCandidates[variables]), p(variables) {
        for (std::int32_t j = 0; j < p; ++j) {
            by_variable[j].variable = from[j].variable;
            by_variable[j].lowest = from[j].lowest;
            for (std::size_t k = 0; k < from[j].cuts.size; ++k) by_variable[j].cuts.push(from[j].cuts[k]);
        }
    }
};

void lay_table(const vorn::NodeData &node, const vorn::ContinuousWorkspace &work) {
    const auto rows = static_cast<std::size_t>(node.n);
    vorn::share_work(static_cast<std::size_t>(node.p), work.workers, [&](std::size_t v, std::int32_t) {
        double *row = work.shifted.rows + v * rows;
        const double *column = node.column(static_cast<std::int32_t>(v));
        for (std::size_t r = 0; r < rows; ++r) row[r] = column[work.index[r]];
        work.table[v] = row;
    });
}

// Variables in the order both verifications take them.
std::vector<vorn::VariableCandidates *> queue_of(Lists &lists) {
    std::vector<vorn::VariableCandidates *> queue;
    for (std::int32_t j = 0; j < lists.p; ++j)
        if (lists.by_variable[j].cuts.size > 0) queue.push_back(&lists.by_variable[j]);
    std::sort(queue.begin(), queue.end(), [](const vorn::VariableCandidates *a, const vorn::VariableCandidates *b) {
        return a->lowest < b->lowest || (a->lowest == b->lowest && a->variable < b->variable);
    });
    return queue;
}

struct PerCandidate {
    double seconds = 0;
    long evaluated = 0;   // done within the budget
    long would = 0;       // the count it makes when run to the end
    bool finished = true;
};

// The per-candidate verification; `c` (one vector per variable, by L) holds
// every candidate's literal criterion, for replaying its choices past the budget.
PerCandidate per_candidate(const vorn::NodeData &node, double ceiling, vorn::VariableOrders &orders,
                           const vorn::ContinuousWorkspace &work, Lists lists,
                           const std::vector<std::vector<double>> &c, double budget) {
    PerCandidate out;
    const std::size_t round = work.workers.count <= 1 ? 1 : 2 * static_cast<std::size_t>(work.workers.count);
    double best = ceiling, replay = ceiling;
    const auto start = clock_type::now();
    for (vorn::VariableCandidates *list : queue_of(lists)) {
        if (list->lowest > replay) break;
        const bool timing = out.finished;
        if (timing) {
            vorn::index_sort_order(node, list->variable, orders, work.index, work.passes[0].sorted.get());
            lay_table(node, work);
        }
        std::size_t next = 0;
        std::vector<std::int32_t> lefts(round);
        std::vector<double> results(round);
        while (next < list->cuts.size) {
            std::size_t count = 0;
            for (; next < list->cuts.size && count < round; ++next)
                if (list->cuts[next].lo <= replay) lefts[count++] = list->cuts[next].left;
            if (out.finished) {
                vorn::share_work(count, work.workers, [&](std::size_t i, std::int32_t) {
                    results[i] = crit(work.table, 1, lefts[i], node.p, 0, node.n) +
                                 crit(work.table, lefts[i] + 1, node.n, node.p, 0, node.n);
                });
                out.evaluated += static_cast<long>(count);
                for (std::size_t i = 0; i < count; ++i) best = std::min(best, results[i]);
                out.seconds = seconds_since(start);
                out.finished = out.seconds < budget;
            }
            out.would += static_cast<long>(count);
            for (std::size_t i = 0; i < count; ++i) replay = std::min(replay, c[static_cast<std::size_t>(list->variable)][static_cast<std::size_t>(lefts[i])]);
        }
    }
    if (out.finished && best != replay) std::printf("REPLAY DIFFERS: %a against %a\n", best, replay);
    if (!out.finished) out.seconds *= static_cast<double>(out.would) / static_cast<double>(out.evaluated);
    return out;
}

// Every candidate's literal criterion, by the batched method.
std::vector<std::vector<double>> every_criterion(const vorn::NodeData &node, vorn::VariableOrders &orders,
                                                 const vorn::ContinuousWorkspace &work, const Lists &lists) {
    std::vector<std::vector<double>> c(static_cast<std::size_t>(node.p));
    for (std::int32_t j = 0; j < node.p; ++j) {
        const vorn::VariableCandidates &list = lists.by_variable[j];
        if (list.cuts.size == 0) continue;
        c[static_cast<std::size_t>(j)].assign(static_cast<std::size_t>(node.n), NAN);
        vorn::index_sort_order(node, j, orders, work.index, work.passes[0].sorted.get());
        lay_table(node, work);
        std::vector<std::int32_t> lefts;
        for (std::size_t k = 0; k < list.cuts.size; ++k) lefts.push_back(list.cuts[k].left);
        std::vector<double> values(lefts.size());
        vorn::batched_split_criteria(work.table, node.n, node.p, lefts.data(), lefts.size(), work.workers, values.data());
        for (std::size_t k = 0; k < lefts.size(); ++k) c[static_cast<std::size_t>(j)][static_cast<std::size_t>(lefts[k])] = values[k];
    }
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: verification_bench N P THREADS [REPEATS] [BUDGET_SECONDS]\n");
        return 2;
    }
    const auto n = static_cast<std::int32_t>(std::atol(argv[1]));
    const auto p = static_cast<std::int32_t>(std::atol(argv[2]));
    const auto threads = static_cast<std::int32_t>(std::atol(argv[3]));
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 1;
    const double budget = argc > 5 ? std::atof(argv[5]) : 120.0;
    const std::vector<double> data = vorn::bench::large_node(vorn::bench::LargeFamily::normal, n, p);
    const vorn::NodeData node{data.data(), n, p};

    for (int r = 0; r < repeats; ++r) {
        const double sort = sort_columns(data, n, p);
        vorn::SearchStats stats;
        vorn::SearchOptions options;
        options.threads = threads;
        auto start = clock_type::now();
        const vorn::SplitAnswer answer = vorn::fast_split(data.data(), n, p, 0, &stats, options);
        const double split = seconds_since(start);

        vorn::ContinuousMemory memory;
        vorn::SortedOrders orders(node);
        if (!memory.allocate(n, p, threads) || !orders.allocate(threads)) return 1;
        const vorn::ContinuousWorkspace work = memory.workspace();
        vorn::ShiftedNode shifted = work.shifted;
        start = clock_type::now();
        vorn::fill_shifted_node(data.data(), shifted, threads);
        std::unique_ptr<vorn::VariableCandidates[]> filtered(new vorn::VariableCandidates[p]);
        double ceiling = 0.0;
        vorn::SearchStats filter_stats;
        // g, the node criterion over the host's order, as the search forms it.
        std::vector<double *> columns(static_cast<std::size_t>(p));
        for (std::int32_t v = 0; v < p; ++v) columns[static_cast<std::size_t>(v)] = const_cast<double *>(node.column(v));
        const double g = crit(columns.data(), 1, n, p, 0, n);
        vorn::filter_cuts(shifted, g, orders, work, vorn::host_smallest_child, filtered.get(), ceiling, filter_stats);
        const double filter = seconds_since(start);
        const Lists lists(filtered.get(), p);
        long candidates = 0;
        for (std::int32_t j = 0; j < p; ++j) candidates += static_cast<long>(lists.by_variable[j].cuts.size);

        Lists batched_lists(filtered.get(), p);
        vorn::GrowingArray<vorn::ScoredCut> scored;
        start = clock_type::now();
        vorn::verify_candidates(node, ceiling, shifted.units, orders, work, batched_lists.by_variable.get(), scored);
        const double batched = seconds_since(start);

        const std::vector<std::vector<double>> c = every_criterion(node, orders, work, lists);
        const PerCandidate old = per_candidate(node, ceiling, orders, work, Lists(filtered.get(), p), c, budget);
        std::printf("n=%d p=%d threads=%d: sort %.3f s | split %.3f s (%.2f x sort), candidates %lld exact %lld | "
                    "filter %.3f s | verification: batched %.3f s (%zu exact), per-candidate %.3f s (%ld exact%s) "
                    "| split before ~ %.3f s (%.2f x sort)\n",
                    n, p, threads, sort, split, split / sort, static_cast<long long>(stats.candidates),
                    static_cast<long long>(stats.exact_evaluations), filter, batched, scored.size, old.seconds,
                    old.would, old.finished ? "" : ", extrapolated", split - batched + old.seconds,
                    (split - batched + old.seconds) / sort);
        std::fflush(stdout);
    }
    return 0;
}
