#include "split/candidate_verification.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/one_based.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/cut_rule.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// Candidates scored together, two per worker when there are several, before
// the running smallest criterion is lowered.
std::size_t round_size(std::int32_t workers) {
    return workers <= 1 ? 1 : 2 * static_cast<std::size_t>(workers);
}

// Every variable of the node in the index sort's order of variable j, into
// the shifted table's cells.
void lay_sorted_table(const NodeData &node, const ContinuousWorkspace &work) {
    const auto rows = static_cast<std::size_t>(node.n);
    double *cells = work.shifted.y;
    share_work(static_cast<std::size_t>(node.p), work.workers, [&](std::size_t v, std::int32_t) {
        double *row = cells + v * rows;
        const double *column = node.column(static_cast<std::int32_t>(v));
        for (std::size_t r = 0; r < rows; ++r) row[r] = column[work.index[r]];
        work.table[v] = row;
    });
}

// The literal split criterion: crit of the left child, then of the right.
ScoredCut score(const NodeData &node, const ContinuousWorkspace &work, std::int32_t j,
                std::int32_t left) {
    const std::int32_t n = node.n, p = node.p;
    const double c = crit(work.table, 1, left, p, 0, n) + crit(work.table, left + 1, n, p, 0, n);
    const double *split_row = work.table[j];
    return {j, left, c, cut_threshold(split_row[left - 1], split_row[left])};
}

// One variable's candidates with lo <= best, scored in rounds; best falls to
// the smallest criterion after each round.
bool verify_variable(const NodeData &node, const ContinuousWorkspace &work,
                     const VariableCandidates &list, double &best, GrowingArray<ScoredCut> &scored) {
    const std::size_t round = round_size(work.workers);
    ScratchBlock<std::int32_t> lefts;
    ScratchBlock<ScoredCut> results;
    if (!lefts.allocate(round) || !results.allocate(round)) return false;
    std::size_t next = 0;
    while (next < list.cuts.size) {
        std::size_t count = 0;
        for (; next < list.cuts.size && count < round; ++next)
            if (list.cuts[next].lo <= best) lefts[count++] = list.cuts[next].left;
        share_work(count, work.workers, [&](std::size_t i, std::int32_t) {
            results[i] = score(node, work, list.variable, lefts[i]);
        });
        for (std::size_t i = 0; i < count; ++i) {
            scored.push(results[i]);
            if (results[i].criterion < best) best = results[i].criterion;
        }
    }
    return !scored.failed;
}

}  // namespace

void index_sort_order(const NodeData &node, std::int32_t j, VariableOrders &orders,
                      std::uint32_t *index, double *sorted) {
    const std::int32_t n = node.n;
    orders.ascending(j, 0, index, sorted);
    bool distinct = true;
    for (std::int32_t r = 1; r < n && distinct; ++r) distinct = sorted[r - 1] < sorted[r];
    if (distinct) return;
    indexx(static_cast<std::uint32_t>(n), one_based(node.column(j)), one_based(index));
    for (std::int32_t r = 0; r < n; ++r) --index[r];
}

bool verify_candidates(const NodeData &node, double ceiling, VariableOrders &orders,
                       const ContinuousWorkspace &work, VariableCandidates *by_variable,
                       GrowingArray<ScoredCut> &scored) {
    ScratchBlock<VariableCandidates *> queue;
    if (!queue.allocate(static_cast<std::size_t>(node.p))) return false;
    std::size_t waiting = 0;
    for (std::int32_t j = 0; j < node.p; ++j)
        if (by_variable[j].cuts.size > 0) queue[waiting++] = &by_variable[j];
    std::sort(queue.get(), queue.get() + waiting, [](const VariableCandidates *a, const VariableCandidates *b) {
        return a->lowest < b->lowest || (a->lowest == b->lowest && a->variable < b->variable);
    });
    double best = ceiling;
    for (std::size_t q = 0; q < waiting; ++q) {
        const VariableCandidates &list = *queue[q];
        if (list.lowest > best) break;
        index_sort_order(node, list.variable, orders, work.index, work.passes[0].sorted.get());
        lay_sorted_table(node, work);
        if (!verify_variable(node, work, list, best, scored)) return false;
    }
    return true;
}

}  // namespace vorn
