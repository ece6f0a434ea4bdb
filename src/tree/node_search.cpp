#include "tree/node_search.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "criterion/node_criterion.hpp"
#include "foundation/worker_threads.hpp"
#include "split/continuous_workspace.hpp"
#include "split/counted_categorical.hpp"
#include "split/filtered_continuous.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "split/cut_rule.hpp"
#include "vorn.h"

namespace vorn::tree {

namespace {

std::size_t at(std::int32_t i, std::size_t width) { return static_cast<std::size_t>(i) * width; }

// The fast search over the node: declined where the data lie beyond the
// continuous filter's overflow guard or a code lies outside 1..k.
FastOutcome fast_search(const NodeData &values, TreeMemory &memory, NodeRange node, double g,
                        const TreeControl &control, std::int32_t first_worker, Workers workers,
                        SplitAnswer &answer) {
    PresortedOrders orders(memory, node, values);
    NodeScratch &own = memory.nodes[first_worker];
    SearchStats stats;
    if (control.kind == 0) {
        ContinuousWorkspace work;
        const auto width = static_cast<std::size_t>(row_width(values.p));
        work.shifted = shifted_node_view(values.n, values.p, memory.cells.get() + at(node.begin, width),
                                         own.lane_totals.get(), own.centres.get());
        work.table = own.table.get();
        work.index = memory.index.get() + node.begin;
        work.passes = &memory.passes[first_worker];
        work.workers = workers;
        return filtered_continuous_split(values, g, orders, work, control.min_size, answer, stats);
    }
    CategoricalWorkspace work;
    work.node = CodedNode{values.n, values.p, control.kind,
                          memory.codes.get() + at(node.begin, static_cast<std::size_t>(values.p)),
                          own.totals.get()};
    work.workers = &memory.counts[first_worker];
    work.team = workers;
    work.best = own.best.get();
    work.thresholds = own.thresholds.get();
    work.lefts = own.lefts.get();
    work.index = memory.index.get() + node.begin;
    work.skipped = memory.subsets ? memory.subset_variable.get() : nullptr;
    return counted_categorical_split(values, g, orders, work, control.min_size, answer, stats)
               ? FastOutcome::answered
               : FastOutcome::declined;
}

// The subset variables' best subsets, on the node's workers, against the cut
// search's per-variable bests (g for a subset variable), reduced in variable
// order: a subset that wins replaces the cut search's answer. When neither
// wins, the answer gets its default threshold here.
void search_subsets(TreeMemory &memory, NodeRange node, const NodeData &values, double g,
                    const TreeControl &control, std::int32_t first_worker, Workers workers,
                    SplitAnswer &answer, NodeFindings &findings) {
    const std::int32_t n = values.n;
    NodeScratch &own = memory.nodes[first_worker];
    const CodedNode coded{n, memory.p, control.kind, memory.codes.get() + at(node.begin, static_cast<std::size_t>(memory.p)),
                          own.totals.get()};
    const auto k = static_cast<std::size_t>(control.kind);
    search_subset_variables(coded, g, control.min_size, memory.subset_modes.get(), workers,
                            memory.subsets.get() + first_worker, own.subset_tasks.get(), own.subset_best.get(),
                            own.subset_sides.get());
    if (workers.stopped()) return;
    std::int32_t chosen = -1;
    double running = g;
    for (std::int32_t j = 0; j < memory.p; ++j) {
        const double c = memory.subset_variable[j] ? own.subset_best[j].criterion : own.best[j];
        if (improves(running, c)) {
            chosen = j;
            running = c;
        }
    }
    if (chosen < 0) {
        answer.threshold = default_threshold(values.column(0), n, memory.index.get() + node.begin);
        return;
    }
    if (!memory.subset_variable[chosen]) return;
    const SubsetSplit &best = own.subset_best[chosen];
    answer.variable = chosen + 1;
    answer.criterion = best.criterion;
    answer.left = best.left_size;
    answer.threshold = std::numeric_limits<double>::quiet_NaN();
    const LevelSide *sides = own.subset_sides.get() + static_cast<std::size_t>(chosen) * k;
    std::copy(sides, sides + k, findings.sides.begin());
    findings.subset = true;
}

// The rule that sends exactly the cut's left child left: a < b are the values
// at the cut, t the midpoint threshold, which may round to either of them.
void cut_rule(double a, double b, double t, NodeFindings &findings) {
    if (a < t && t < b) {
        findings.cutpoint = t;
        findings.inclusive = false;
    } else if (t == b) {
        findings.cutpoint = b;
        findings.inclusive = false;
    } else {
        findings.cutpoint = a;
        findings.inclusive = true;
    }
}

void find_cut_rule(const TreeMemory &memory, NodeRange node, const NodeData &values, NodeFindings &findings) {
    const std::int32_t j = findings.answer.variable - 1, left = findings.answer.left;
    const std::uint32_t *order = memory.sorted_rows.get() + at(j, static_cast<std::size_t>(memory.n)) + node.begin;
    const double *column = values.column(j);
    cut_rule(column[memory.local_of[order[left - 1]]], column[memory.local_of[order[left]]],
             findings.answer.threshold, findings);
}

}  // namespace

Status search_node(const double *data, TreeMemory &memory, NodeRange node, const TreeControl &control, bool search,
                   std::int32_t first_worker, Workers workers, NodeFindings &findings) {
    const NodeData values = gather_node(data, memory, node, workers);
    // The variables' terms on every worker, added up in crit's order.
    double *terms = memory.nodes[first_worker].terms.get();
    share_work(static_cast<std::size_t>(values.p), workers, [&](std::size_t v, std::int32_t w) {
        terms[v] = criterion_term(values.column(static_cast<std::int32_t>(v)), 1, values.n, control.kind,
                                  memory.nodes[first_worker + w].cells.get());
    });
    if (workers.stopped()) return Status::cancelled;
    findings.criterion = criterion_from_terms(terms, 1, values.n, values.p, control.kind, 1);
    findings.node_criterion = findings.criterion / static_cast<double>(values.n);
    findings.searched = search;
    if (!search) return Status::ok;

    SplitAnswer answer;
    const FastOutcome outcome =
        values.n > 3 ? fast_search(values, memory, node, findings.node_criterion, control, first_worker, workers, answer)
                     : FastOutcome::declined;
    const bool fast = outcome == FastOutcome::answered;
    if (workers.stopped()) return Status::cancelled;
    if (!fast) {
        // The straightforward search, however long it takes, where the fast
        // one cannot show its answer would be the same; where the fast one
        // lacked memory, only on a node it answers in about a second.
        const double work = static_cast<double>(values.n) * values.n * values.p * values.p;
        if (outcome == FastOutcome::out_of_memory && work > largest_fallback_work) return Status::out_of_memory;
        answer = reference_split(values.columns, values.n, values.p, control.kind, control.min_size,
                                 workers.cancellation());
        if (answer.refused()) return answer.status;
    }
    findings.subset = false;
    if (fast && memory.subsets)
        search_subsets(memory, node, values, findings.node_criterion, control, first_worker, workers, answer,
                       findings);
    if (workers.stopped()) return Status::cancelled;
    findings.answer = answer;
    if (findings.subset) {
        findings.cutpoint = answer.threshold;
        findings.inclusive = false;
    } else if (answer.left > 0) {
        find_cut_rule(memory, node, values, findings);
    }
    return Status::ok;
}

}  // namespace vorn::tree
