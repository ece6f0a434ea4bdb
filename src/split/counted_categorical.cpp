// Categorical criterion scored from category counts.
//
// A child's categorical criterion depends only on how many of its N
// observations carry each code of each variable: the share of a code carried
// m times is the double reached by m additions of w = 1.0 / N to 0.0, the same
// whatever the order of the observations. So one table of those repeated sums
// per child size, and per-variable counts kept along the split variable's
// ascending order, give every cut's literal criterion with the literal
// operations (the 1e-5 share threshold, the cell order, the negation, the
// product by N before the division by n), in O(n + p k) per cut instead of
// O(p n), and with no reordering of the table.
//
// A split variable with many runs (a code with many categories) has too many
// cuts for that: each would cost O(n + p k). There a sweep of the positions
// keeps both children's tallies (count_bound.hpp) and gives every admissible
// cut an interval that holds its literal criterion; the lowest upper end U
// (and g) bounds the best. A second sweep scores literally, as above, only
// the cuts whose lower end is at most U: every cut that can be the strict
// minimum, or equal it, is among them, so the first strict minimum in
// position order is the same cut with the same bits.
#include "split/counted_categorical.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "criterion/categorical_child.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"
#include "split/cut_rule.hpp"

namespace vorn {

namespace {

// The entropies of one child's counts (p k cells), its shares in a table.
double child_entropy_sum(const std::int32_t *counts, std::int32_t p, std::int32_t k, const double *shares) {
    return entropy_sum(p, [&](std::int32_t v, double &terms) {
        const std::int32_t *cells = counts + static_cast<std::size_t>(v) * k;
        for (std::int32_t c = 0; c < k; ++c) add_entropy_term(terms, shares[cells[c]]);
    });
}

// One split variable's own search, as the straightforward one: best from g,
// strict improvement, the default cut L = 2.
struct VariableSweep {
    const CodedNode &node;
    CountScratch &s;
    std::int32_t smallest_child;
    double best;
    std::int32_t chosen_left = 2;
    std::int64_t scored = 0, admissible = 0;

    // The left child's counts are in s.left.
    void score(std::int32_t left) {
        const std::int32_t n = node.n, p = node.p, k = node.k;
        const std::size_t cells = node.cells();
        ++scored;
        for (std::size_t c = 0; c < cells; ++c) s.right[c] = node.totals[c] - s.left[c];
        fill_shares(s.left_shares.get(), left);
        fill_shares(s.right_shares.get(), n - left);
        const double left_crit =
            categorical_child_criterion(left, child_entropy_sum(s.left.get(), p, k, s.left_shares.get()), n);
        const double right_crit =
            categorical_child_criterion(n - left, child_entropy_sum(s.right.get(), p, k, s.right_shares.get()), n);
        const double c = left_crit + right_crit;
        if (improves(best, c)) {
            best = c;
            chosen_left = left;
        }
    }

    // Few runs: the runs' counts added up from the left, a cut after each.
    void by_runs(std::int32_t runs) {
        const std::size_t cells = node.cells();
        count_runs(node, s, runs);
        for (std::int32_t run = 0; run + 1 < runs; ++run) {
            const std::int32_t *counts = s.run_counts.get() + static_cast<std::size_t>(run) * cells;
            for (std::size_t c = 0; c < cells; ++c) s.left[c] += counts[c];
            const std::int32_t left = s.run_end[run];
            if (admissible_cut(left, node.n, smallest_child, s.sorted[left - 1], s.sorted[left]))
                score(left);
        }
    }

    // Many runs: one observation's codes added at a time.
    void by_positions() {
        const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
        for (std::int32_t position = 0; position <= node.n - 3; ++position) {
            const std::int32_t *row = node.codes + static_cast<std::size_t>(s.order[position]) * columns;
            for (std::size_t v = 0; v < columns; ++v) ++s.left[v * k + row[v]];
            const std::int32_t left = position + 1;
            if (admissible_cut(left, node.n, smallest_child, s.sorted[left - 1], s.sorted[left]))
                score(left);
        }
    }

    // One sweep of the positions with both children's tallies: calls
    // interval(left, its interval) at every admissible cut, the left
    // child's counts in s.left.
    template <typename AtCut>
    void tallied_sweep(AtCut at_cut) {
        const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
        const CountShape shape{node.n, node.p, node.k};
        std::memset(s.left.get(), 0, node.cells() * sizeof(std::int32_t));
        s.left_tally.clear();
        s.right_tally.clear();
        s.right_tally.size = node.n;
        for (std::size_t c = 0; c < node.cells(); ++c)
            if (node.totals[c] != 0) s.right_tally.change(0, node.totals[c], s.logs);
        // A batch of positions is a unit of work, where a long sweep can be stopped.
        for (std::int32_t position = 0; position <= node.n - 3; ++position) {
            const std::int32_t *row = node.codes + static_cast<std::size_t>(s.order[position]) * columns;
            for (std::size_t v = 0; v < columns; ++v) {
                const std::size_t cell = v * k + static_cast<std::size_t>(row[v]);
                const std::int32_t m = ++s.left[cell], rest = node.totals[cell] - m;
                s.left_tally.change(m - 1, m, s.logs);
                s.right_tally.change(rest + 1, rest, s.logs);
            }
            ++s.left_tally.size;
            --s.right_tally.size;
            const std::int32_t left = position + 1;
            if (admissible_cut(left, node.n, smallest_child, s.sorted[left - 1], s.sorted[left]))
                at_cut(left, split_interval(child_interval(s.left_tally, shape, s.logs),
                                            child_interval(s.right_tally, shape, s.logs)));
        }
    }

    // Many runs: the intervals, then the literal criterion of the cuts that
    // can still be the best (see the head of this file).
    void filtered() {
        s.logs.reach(node.n);
        double limit = best;
        tallied_sweep([&](std::int32_t, const Interval &i) {
            ++admissible;
            limit = std::min(limit, i.high);
        });
        tallied_sweep([&](std::int32_t left, const Interval &i) {
            if (i.low <= limit) score(left);
        });
    }
};

// Up to this many runs every cut is scored literally; beyond, the filter
// (or every cut literally, when the filter's memory cannot be had).
constexpr std::int32_t literal_runs = 16;

void search_variable(std::int32_t j, std::int32_t worker, double g, VariableOrders &orders,
                     const CategoricalWorkspace &memory, std::int32_t smallest_child,
                     std::atomic<std::int64_t> &scored, std::atomic<std::int64_t> &admissible) {
    if (memory.skipped && memory.skipped[j]) {
        memory.best[j] = g;
        memory.lefts[j] = 0;
        memory.thresholds[j] = 0.0;
        return;
    }
    CountScratch &s = memory.workers[worker];
    const CodedNode &node = memory.node;
    orders.ascending(j, worker, s.order.get(), s.sorted.get());
    std::memset(s.left.get(), 0, node.cells() * sizeof(std::int32_t));
    VariableSweep sweep{node, s, smallest_child, g};
    const std::int32_t runs = find_runs(node.n, s);
    const bool filtered = runs > literal_runs && s.filter_ready(node.p);
    if (filtered) sweep.filtered();
    else if (runs_fit(node, s, runs)) sweep.by_runs(runs);
    else sweep.by_positions();
    memory.best[j] = sweep.best;
    memory.lefts[j] = sweep.chosen_left;
    memory.thresholds[j] = cut_threshold(s.sorted[sweep.chosen_left - 1], s.sorted[sweep.chosen_left]);
    scored += sweep.scored;
    admissible += filtered ? sweep.admissible : sweep.scored;
}

}  // namespace

bool counted_categorical_bests(const NodeData &data, double g, VariableOrders &orders,
                               const CategoricalWorkspace &memory, std::int32_t smallest_child, SearchStats &stats) {
    CodedNode node = memory.node;
    if (!node.read(data)) return false;
    std::atomic<std::int64_t> scored{0}, admissible{0};
    if (!share_work(static_cast<std::size_t>(data.p), memory.team, [&](std::size_t j, std::int32_t worker) {
            search_variable(static_cast<std::int32_t>(j), worker, g, orders, memory, smallest_child, scored,
                            admissible);
        }))
        return false;
    stats.admissible_cuts += admissible.load();
    stats.candidates = stats.admissible_cuts;
    stats.exact_evaluations = scored.load();
    return true;
}

}  // namespace vorn
