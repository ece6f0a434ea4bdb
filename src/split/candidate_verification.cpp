#include "split/candidate_verification.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/one_based.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "ordering/index_sort.hpp"
#include "split/batched_split_criteria.hpp"
#include "split/cut_rule.hpp"

namespace vorn {

namespace {

// Candidates scored together in the first batch of a variable; each later
// batch is twice the one before, up to the largest. The first is small so
// that the running smallest criterion falls soon; the later ones share the
// passes over the table among more candidates.
std::size_t first_batch(Workers workers) { return 16 * static_cast<std::size_t>(workers.count); }
std::size_t largest_batch(Workers workers) { return 64 * static_cast<std::size_t>(workers.count); }

// Every variable of the node in the index sort's order of variable j, into
// the shifted table's cells.
bool lay_sorted_table(const NodeData &node, const ContinuousWorkspace &work) {
    const auto rows = static_cast<std::size_t>(node.n);
    double *cells = work.shifted.rows;
    return share_work(static_cast<std::size_t>(node.p), work.workers, [&](std::size_t v, std::int32_t) {
        double *row = cells + v * rows;
        const double *column = node.column(static_cast<std::int32_t>(v));
        for (std::size_t r = 0; r < rows; ++r) {
#if defined(__GNUC__)
            if (r + prefetch_distance < rows) __builtin_prefetch(column + work.index[r + prefetch_distance]);
#endif
            row[r] = column[work.index[r]];
        }
        work.table[v] = row;
    });
}

// One variable's candidates with lo <= best, scored with the literal
// arithmetic in batches, the smallest lo first; best falls to the smallest
// criterion after each batch (in filter units, as lo). Along that order lo
// only grows, so the first candidate with lo > best ends the variable. A cut
// that attains the smallest criterion M* has lo <= M* <= best throughout and
// is scored.
bool verify_variable(const NodeData &node, const ContinuousWorkspace &work, const FilterUnits &units,
                     VariableCandidates &list, double &best, GrowingArray<ScoredCut> &scored) {
    GrowingArray<Candidate> &cuts = list.cuts;
    std::sort(cuts.items, cuts.items + cuts.size, [](const Candidate &a, const Candidate &b) {
        return a.lo < b.lo || (a.lo == b.lo && a.left < b.left);
    });
    const std::size_t largest = std::min(largest_batch(work.workers), cuts.size);
    ScratchBlock<std::int32_t> lefts;
    ScratchBlock<double> criteria;
    if (!lefts.allocate(largest) || !criteria.allocate(largest)) return false;
    const double *split_row = work.table[list.variable];
    std::size_t next = 0, batch = std::min(first_batch(work.workers), largest);
    while (next < cuts.size && cuts[next].lo <= best) {
        std::size_t count = 0;
        for (; next < cuts.size && count < batch && cuts[next].lo <= best; ++next) lefts[count++] = cuts[next].left;
        std::sort(lefts.get(), lefts.get() + count);
        if (!batched_split_criteria(work.table, node.n, node.p, lefts.get(), count, work.workers, criteria.get()))
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t left = lefts[i];
            scored.push({list.variable, left, criteria[i], cut_threshold(split_row[left - 1], split_row[left])});
            const double in_units = units.criterion(criteria[i]);
            if (in_units < best) best = in_units;
        }
        batch = std::min(2 * batch, largest);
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
    index_sort(static_cast<std::uint32_t>(n), one_based(node.column(j)), one_based(index));
    for (std::int32_t r = 0; r < n; ++r) --index[r];
}

bool verify_candidates(const NodeData &node, double ceiling, const FilterUnits &units, VariableOrders &orders,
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
        VariableCandidates &list = *queue[q];
        if (list.lowest > best) break;
        index_sort_order(node, list.variable, orders, work.index, work.passes[0].sorted.get());
        if (!lay_sorted_table(node, work) || !verify_variable(node, work, units, list, best, scored)) return false;
    }
    return true;
}

}  // namespace vorn
