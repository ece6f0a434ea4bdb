// Filtering is shared among the workers by split variable; each worker's
// pass runs in its own memory. The ceiling U is shared, so a worker passes
// over cuts another worker's hi already rules out; which cuts are kept along
// the way depends on the timing, but every list is trimmed with the final
// U = min(g, the seed cut's hi, every hi), which does not, and a cut visited
// under a larger ceiling is kept whenever its lo <= U. The seed's hi, like
// every hi, is at least the literal criterion of an admissible cut, so U
// stays at least the minimum.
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

// One split variable through the pass of one worker, its sums in vectors of
// type Vec.
template <typename Vec>
void filter_variable(const ShiftedNode &node, VariableOrders &orders, PassMemory &memory, std::int32_t worker,
                     std::int32_t j, std::int32_t smallest_child, VariableCandidates &list,
                     std::atomic<double> &ceiling, std::atomic<std::int64_t> &admissible,
                     Cancellation *cancellation) {
    if (stop_requested(cancellation)) return;
    prepare_variable(orders, memory, worker, j);
    list.variable = j;
    double u = ceiling.load();
    admissible += visit_cuts<Vec>(node, memory, smallest_child, &u, [&](const CutEstimate &cut) {
        if (cut.hi < u) u = cut.hi;
        if (cut.lo <= u) list.cuts.push({cut.left, cut.lo});
    });
    lower_ceiling(ceiling, u);
}

// The pass built for each instruction set (vector_clones.hpp); the
// approximation's sums are written with explicit vectors, so their order,
// and every result, is the same on every path.
VORN_VECTOR_CLONES
void filter_variable_narrow(const ShiftedNode &node, VariableOrders &orders, PassMemory &memory, std::int32_t worker,
                            std::int32_t j, std::int32_t smallest_child, VariableCandidates &list,
                            std::atomic<double> &ceiling, std::atomic<std::int64_t> &admissible,
                            Cancellation *cancellation) {
    filter_variable<lanes4>(node, orders, memory, worker, j, smallest_child, list, ceiling, admissible,
                                 cancellation);
}

#if VORN_WIDE_VECTORS
VORN_WIDE_TARGET
void filter_variable_wide(const ShiftedNode &node, VariableOrders &orders, PassMemory &memory, std::int32_t worker,
                          std::int32_t j, std::int32_t smallest_child, VariableCandidates &list,
                          std::atomic<double> &ceiling, std::atomic<std::int64_t> &admissible,
                          Cancellation *cancellation) {
    filter_variable<lanes8>(node, orders, memory, worker, j, smallest_child, list, ceiling, admissible, cancellation);
}
#endif

// Keeps the cuts with lo <= u, in increasing L.
void trim(VariableCandidates &list, double u) {
    GrowingArray<Candidate> &cuts = list.cuts;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cuts.size; ++i)
        if (cuts[i].lo <= u) cuts[kept++] = cuts[i];
    cuts.size = kept;
    list.lowest = u;
    for (std::size_t i = 0; i < kept; ++i) list.lowest = std::min(list.lowest, cuts[i].lo);
}

}  // namespace

void prepare_variable(VariableOrders &orders, PassMemory &memory, std::int32_t worker, std::int32_t j) {
    orders.ascending(j, worker, memory.order.get(), memory.sorted.get());
}

bool filter_cuts(const ShiftedNode &node, double g, VariableOrders &orders,
                 const ContinuousWorkspace &work, std::int32_t smallest_child,
                 VariableCandidates *by_variable, double &ceiling, SearchStats &stats) {
    const std::int32_t p = node.p;
    // The seed cut (shifted_node.hpp), where admissible, bounds the minimum
    // from the start, so that no worker's first split variable forms the
    // bound of every cut above it: U = min(g, the seed's hi, every hi).
    const bool seeded = node.seed_left >= smallest_child && node.seed_left <= node.n - smallest_child;
    std::atomic<double> shared{seeded ? std::min(g, node.seed_hi) : g};
    std::atomic<std::int64_t> admissible{0};
    [[maybe_unused]] const bool wide = wide_vectors_available();
    if (!share_work(static_cast<std::size_t>(p), work.workers, [&](std::size_t item, std::int32_t worker) {
            const auto j = static_cast<std::int32_t>(item);
            PassMemory &memory = work.passes[worker];
            Cancellation *cancellation = work.workers.cancellation();
#if VORN_WIDE_VECTORS
            if (wide) {
                filter_variable_wide(node, orders, memory, worker, j, smallest_child, by_variable[j], shared,
                                     admissible, cancellation);
                return;
            }
#endif
            filter_variable_narrow(node, orders, memory, worker, j, smallest_child, by_variable[j], shared,
                                   admissible, cancellation);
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
