// Filtering is shared among the workers by batches of split variables; each
// worker's batch passes run in its own memory. The ceiling U is shared, so a
// worker passes over cuts another worker's hi already rules out; which cuts
// are kept along the way depends on the timing, but every list is trimmed
// with the final U = min(g, every hi), which does not, and a cut visited under
// a larger ceiling is kept whenever its lo <= U.
#include "split/cut_filter.hpp"

#include <algorithm>
#include <atomic>

#include "foundation/worker_threads.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

namespace {

// Lowers the shared ceiling to u unless it already lies at or below it.
void lower_ceiling(std::atomic<double> &ceiling, double u) {
    double seen = ceiling.load();
    while (u < seen && !ceiling.compare_exchange_weak(seen, u)) {
    }
}

// One batch of split variables first..first+count-1 through the passes of
// one worker. Built also for wider vector units where the processor has
// them: the approximation's sums are written with explicit accumulators, so
// their order, and every result, is the same on either path.
VORN_VECTOR_CLONES
void filter_batch(const ShiftedNode &node, VariableOrders &orders, PassMemory &memory,
                  std::int32_t worker, std::int32_t first, std::int32_t count,
                  std::int32_t smallest_child, VariableCandidates *by_variable,
                  std::atomic<double> &ceiling, std::atomic<std::int64_t> &admissible,
                  Cancellation *cancellation) {
    const PassScratch scratch{node.n, &memory};
    if (!prepare_batch(node, orders, scratch, worker, first, count, cancellation)) return;
    for (std::int32_t k = 0; k < count; ++k) {
        if (k > 0 && stop_requested(cancellation)) return;
        VariableCandidates &list = by_variable[first + k];
        list.variable = first + k;
        double u = ceiling.load();
        admissible += visit_cuts(node, scratch, k, smallest_child, &u, [&](const CutEstimate &cut) {
            if (cut.hi < u) u = cut.hi;
            if (cut.lo <= u) list.cuts.push({cut.left, cut.lo});
        });
        lower_ceiling(ceiling, u);
    }
}

// Keeps the cuts with lo <= u, in increasing L (they came in decreasing L).
void trim(VariableCandidates &list, double u) {
    GrowingArray<Candidate> &cuts = list.cuts;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cuts.size; ++i)
        if (cuts[i].lo <= u) cuts[kept++] = cuts[i];
    cuts.size = kept;
    std::reverse(cuts.items, cuts.items + kept);
    list.lowest = u;
    for (std::size_t i = 0; i < kept; ++i) list.lowest = std::min(list.lowest, cuts[i].lo);
}

}  // namespace

bool prepare_batch(const ShiftedNode &node, VariableOrders &orders, const PassScratch &scratch,
                   std::int32_t worker, std::int32_t first, std::int32_t count, Cancellation *cancellation) {
    for (std::int32_t k = 0; k < count; ++k) {
        if (k > 0 && stop_requested(cancellation)) return false;
        orders.ascending(first + k, worker, scratch.order(k), scratch.sorted(k));
    }
    return panel_passes(node, scratch, count, cancellation);
}

bool filter_cuts(const ShiftedNode &node, double g, VariableOrders &orders,
                 const ContinuousWorkspace &work, std::int32_t smallest_child,
                 VariableCandidates *by_variable, double &ceiling, SearchStats &stats) {
    const std::int32_t p = node.p, batch = work.passes[0].batch;
    std::atomic<double> shared{g};
    std::atomic<std::int64_t> admissible{0};
    const auto batches = static_cast<std::size_t>((p + batch - 1) / batch);
    if (!share_work(batches, work.workers, [&](std::size_t item, std::int32_t worker) {
            const std::int32_t first = static_cast<std::int32_t>(item) * batch;
            filter_batch(node, orders, work.passes[worker], worker, first, std::min(batch, p - first),
                         smallest_child, by_variable, shared, admissible, work.workers.cancellation());
        }) ||
        work.workers.stopped())
        return false;
    ceiling = shared.load();
    stats.admissible_cuts += admissible.load();
    for (std::int32_t j = 0; j < p; ++j) {
        if (by_variable[j].cuts.failed) return false;
        trim(by_variable[j], ceiling);
    }
    return true;
}

}  // namespace vorn
