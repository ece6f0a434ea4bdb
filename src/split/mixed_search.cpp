// The fast mixed search: filter, then literal verification.
//
// Why the answer is the straightforward search's: every candidate's interval
// holds its literal criterion c, so U = min(g, every hi) is at least the
// minimum M* of g and all c. A candidate with c = M* has lo <= M* <= U and is
// kept; one left out has c >= lo > U >= M* and cannot tie it. The
// verification scores kept candidates while their lo does not exceed the
// smallest criterion found so far (which never falls below M*), so every
// candidate attaining M* is scored; the strict sweep over the scored ones in
// (variable, rank) order from g then picks the first attaining M*, as the
// straightforward search's strict comparisons do. Ties are common (identical
// columns, mirror images, symmetric levels), hence lo <= U and not lo < U.
// None of this depends on which worker filtered or scored which candidate:
// the shared ceiling only lets a worker drop candidates early, and every list
// is trimmed with the final U, which does not depend on the timing.
#include "split/mixed_search.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/worker_threads.hpp"
#include "split/candidate_verification.hpp"
#include "split/cut_rule.hpp"
#include "split/mixed_cut_filter.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_subset_filter.hpp"
#include "split/mixed_verification.hpp"
#include "split/search_dispatch.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

namespace {

// Candidates scored together in a variable's first batch; each later batch
// twice the one before, up to the largest.
constexpr std::size_t first_batch = 16;

void lower_ceiling(std::atomic<double> &ceiling, double u) {
    double seen = ceiling.load();
    while (u < seen && !ceiling.compare_exchange_weak(seen, u)) {
    }
}

// Keeps the candidates with lo <= u; the list's lowest lo.
void trim(MixedCandidates &list, double u) {
    GrowingArray<MixedCandidate> &items = list.items;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size; ++i)
        if (items[i].lo <= u) items[kept++] = items[i];
    items.size = kept;
    list.lowest = u;
    for (std::size_t i = 0; i < kept; ++i) list.lowest = std::min(list.lowest, items[i].lo);
}

// The prefix ordering of every unordered factor above 16 levels present,
// asked for on the calling thread (an ordering need not be safe to call from
// several). False when one is needed and none is given.
bool order_prefixes(const MixedNode &node, MixedSearchMemory &memory, const PrefixOrdering *ordering) {
    const MixedVariables &vars = *node.vars;
    for (std::int32_t j = 0; j < vars.p; ++j) {
        MixedCandidates &list = memory.list(j);
        list.order = nullptr;
        if (vars.kinds[j] != VariableKind::unordered) continue;
        list.levels = memory.levels_of(j);
        const std::int32_t present = present_levels(node, j, list.levels);
        if (present <= largest_exhaustive_subset_levels) continue;
        if (ordering == nullptr) return false;
        list.order = memory.order_of(j);
        ordering->order(j, list.levels, present, list.order);
    }
    return true;
}

// Every variable's candidates through the filter; false when a list cannot
// grow.
bool filter_candidates(const MixedNode &node, double g, VariableOrders &orders, MixedSearchMemory &memory,
                       std::int32_t workers, const MixedSearchOptions &options, double &ceiling, SearchStats &stats) {
    const MixedVariables &vars = *node.vars;
    std::atomic<double> shared{g};
    std::atomic<std::int64_t> admissible{0};
    std::atomic<bool> missing{false};
    const double work = static_cast<double>(node.n) * vars.p * (vars.p + 1);
    share_work(static_cast<std::size_t>(vars.p), workers_for(work, workers, options), [&](std::size_t item, std::int32_t w) {
        const auto j = static_cast<std::int32_t>(item);
        MixedCandidates &list = memory.list(j);
        list.variable = j;
        list.items.size = 0;
        list.items.failed = false;
        list.present = 0;
        double u = shared.load();
        const auto keep = [&](const MixedEstimate &e) {
            if (e.hi < u) u = e.hi;
            if (e.lo <= u) list.items.push({e.rank, e.lo});
        };
        std::int64_t count;
        if (vars.kinds[j] == VariableKind::unordered) {
            count = visit_mixed_subsets(node, j, list.order, memory.worker(w), options.smallest_child, list.levels,
                                        list.present, keep);
        } else {
            count = visit_mixed_cuts(node, j, orders, w, memory.worker(w), options.smallest_child, &u, keep);
        }
        if (count < 0) missing = true;
        else admissible += count;
        lower_ceiling(shared, u);
    });
    ceiling = shared.load();
    stats.admissible_cuts += admissible.load();
    if (missing.load()) return false;
    for (std::int32_t j = 0; j < vars.p; ++j) {
        if (memory.list(j).items.failed) return false;
        trim(memory.list(j), ceiling);
        stats.candidates += static_cast<std::int64_t>(memory.list(j).items.size);
    }
    return true;
}

// One variable's kept candidates with lo <= best, scored with the literal
// arithmetic, the smallest lo first; best falls to the smallest criterion.
bool verify_variable(const NodeData &data, const MixedVariables &vars, VariableOrders &orders,
                     MixedSearchMemory &memory, std::int32_t workers, const MixedSearchOptions &options,
                     MixedCandidates &list, double &best,
                     GrowingArray<ScoredCut> &scored) {
    GrowingArray<MixedCandidate> &items = list.items;
    LevelSide *sides = memory.sides();
    std::sort(items.items, items.items + items.size, [](const MixedCandidate &a, const MixedCandidate &b) {
        return a.lo < b.lo || (a.lo == b.lo && a.rank < b.rank);
    });
    const std::int32_t j = list.variable, n = data.n;
    if (vars.kinds[j] == VariableKind::unordered) {
        for (std::size_t next = 0; next < items.size && items[next].lo <= best; ++next) {
            subset_sides(data.column(j), n, vars.categories[j], list.levels, list.present, list.order,
                         items[next].rank, sides);
            const double c = literal_subset_criterion(data, vars, j, sides, memory, workers, options);
            scored.push({j, static_cast<std::int32_t>(items[next].rank), c, std::numeric_limits<double>::quiet_NaN()});
            if (c < best) best = c;
        }
        return !scored.failed;
    }
    index_sort_order(data, j, orders, memory.index(), memory.sorted());
    const double *sorted = memory.sorted();
    std::int32_t lefts[MixedSearchMemory::largest_batch];
    double criteria[MixedSearchMemory::largest_batch];
    std::size_t next = 0, batch = first_batch;
    while (next < items.size && items[next].lo <= best) {
        std::size_t count = 0;
        for (; next < items.size && count < batch && items[next].lo <= best; ++next)
            lefts[count++] = static_cast<std::int32_t>(items[next].rank);
        std::sort(lefts, lefts + count);
        literal_cut_criteria(data, vars, memory.index(), lefts, count, memory, workers, options, criteria);
        for (std::size_t c = 0; c < count; ++c) {
            scored.push({j, lefts[c], criteria[c], cut_threshold(sorted[lefts[c] - 1], sorted[lefts[c]])});
            if (criteria[c] < best) best = criteria[c];
        }
        batch = std::min(2 * batch, MixedSearchMemory::largest_batch);
    }
    return !scored.failed;
}

// The variables with kept candidates by their lowest lo; each scored while
// its lowest lo does not exceed the smallest criterion found.
bool verify_candidates(const NodeData &data, const MixedVariables &vars, double ceiling, VariableOrders &orders,
                       MixedSearchMemory &memory, std::int32_t workers, const MixedSearchOptions &options,
                       GrowingArray<ScoredCut> &scored) {
    ScratchBlock<MixedCandidates *> queue;
    if (!queue.allocate(static_cast<std::size_t>(vars.p))) return false;
    std::size_t waiting = 0;
    for (std::int32_t j = 0; j < vars.p; ++j)
        if (memory.list(j).items.size > 0) queue[waiting++] = &memory.list(j);
    std::sort(queue.get(), queue.get() + waiting, [](const MixedCandidates *a, const MixedCandidates *b) {
        return a->lowest < b->lowest || (a->lowest == b->lowest && a->variable < b->variable);
    });
    double best = ceiling;
    for (std::size_t q = 0; q < waiting; ++q) {
        if (queue[q]->lowest > best) break;
        if (!verify_variable(data, vars, orders, memory, workers, options, *queue[q], best, scored)) return false;
    }
    return true;
}

}  // namespace

std::int32_t workers_for(double work, std::int32_t workers, const MixedSearchOptions &options) {
    const double worth = std::floor(work / options.work_per_worker);
    return worth >= static_cast<double>(workers) ? workers : std::max(1, static_cast<std::int32_t>(worth));
}

bool MixedSearchMemory::allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers) {
    n_ = n;
    workers_ = std::max(workers, 1);
    if (!plan_.allocate(vars)) return false;
    const auto rows = static_cast<std::size_t>(n), lanes = static_cast<std::size_t>(plan_.lanes());
    const auto slots = static_cast<std::size_t>(plan_.slots()), columns = static_cast<std::size_t>(std::max(vars.p, 1));
    const auto cells = static_cast<std::size_t>(std::max(plan_.cells(), 1));
    if (!tables_.allocate(n) || !lines_.allocate_paged(std::max<std::size_t>(shifted_cells(n, plan_.lanes()), 1)) ||
        !centres_.allocate(std::max<std::size_t>(lanes, 1)) ||
        !scales_.allocate(std::max<std::size_t>(lanes, 1)) || !cells_.allocate(std::max<std::size_t>(rows * slots, 1)) ||
        !totals_.allocate(cells) || !index_.allocate(rows) || !sorted_.allocate(rows) ||
        !terms_.allocate(2 * largest_batch * columns) || !level_pool_.allocate(cells) || !order_pool_.allocate(cells) ||
        !sides_.allocate(static_cast<std::size_t>(std::max(vars.largest_categories(), 1))))
        return false;
    tables_.fill(n);
    workers_memory_.reset(new (std::nothrow) MixedWorker[static_cast<std::size_t>(workers_)]);
    lists_.reset(new (std::nothrow) MixedCandidates[columns]);
    if (!workers_memory_ || !lists_) return false;
    const MixedWorkerShape shape = mixed_worker_shape(n, vars, plan_);
    for (std::int32_t w = 0; w < workers_; ++w)
        if (!worker(w).allocate(shape)) return false;
    return true;
}

MixedNode MixedSearchMemory::node(const MixedVariables &vars, std::int32_t n) {
    MixedNode node;
    node.n = n;
    node.vars = &vars;
    node.plan = &plan_;
    node.tables = &tables_;
    // The passes take each child's sums on its own: the rows' totals are not wanted.
    node.shifted = shifted_node_view(n, plan_.lanes(), lines_.get(), nullptr, centres_.get());
    node.scales = scales_.get();
    node.cells = cells_.get();
    node.totals = totals_.get();
    return node;
}

double mixed_node_value(const NodeData &data, const MixedVariables &vars, MixedSearchMemory &memory,
                        std::int32_t workers, const MixedSearchOptions &options) {
    double *terms = memory.terms();
    const double work = static_cast<double>(data.n) * vars.p;
    share_work(static_cast<std::size_t>(vars.p), workers_for(work, workers, options), [&](std::size_t v, std::int32_t w) {
        terms[v] = mixed_term(data.column(static_cast<std::int32_t>(v)), 1, data.n, vars, static_cast<std::int32_t>(v),
                              memory.worker(w).category_cells.get());
    });
    return mixed_criterion_from_terms(terms, data.n, vars, data.n);
}

bool fast_mixed_split(const NodeData &data, const MixedVariables &vars, double g, VariableOrders &orders,
                      MixedSearchMemory &memory, const MixedSearchOptions &options, const PrefixOrdering *ordering,
                      MixedAnswer &answer, LevelSide *sides, SearchStats &stats) {
    const std::int32_t workers = std::max(1, std::min(options.threads, memory.workers()));
    MixedNode node = memory.node(vars, data.n);
    if (!fill_mixed_node(data, node, workers)) return false;
    double ceiling = g;
    if (!order_prefixes(node, memory, ordering) ||
        !filter_candidates(node, g, orders, memory, workers, options, ceiling, stats))
        return false;
    GrowingArray<ScoredCut> scored;
    if (!verify_candidates(data, vars, ceiling, orders, memory, workers, options, scored)) return false;
    stats.exact_evaluations += static_cast<std::int64_t>(scored.size);
    std::sort(scored.items, scored.items + scored.size, [](const ScoredCut &a, const ScoredCut &b) {
        return a.variable < b.variable || (a.variable == b.variable && a.left < b.left);
    });
    const ScoredCut *taken = first_strict_minimum(scored.items, scored.size, g);
    answer = MixedAnswer{};
    if (taken == nullptr) {
        answer.split = no_cut_answer(g, default_threshold(data.column(0), data.n, memory.index()));
        return true;
    }
    const std::int32_t j = taken->variable;
    answer.rank = static_cast<std::uint32_t>(taken->left);
    if (vars.kinds[j] != VariableKind::unordered) {
        answer.split = answer_for(*taken);
        return true;
    }
    const MixedCandidates &list = memory.list(j);
    answer.subset = true;
    answer.split = answer_for(*taken);
    answer.split.left = subset_sides(data.column(j), data.n, vars.categories[j], list.levels, list.present, list.order,
                                     answer.rank, sides);
    return true;
}

MixedAnswer mixed_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                        const PrefixOrdering *ordering, LevelSide *sides, SearchStats *stats) {
    SearchStats local;
    SearchStats &s = stats != nullptr ? *stats : local;
    s = SearchStats{};
    const std::int32_t workers = std::max(1, options.threads);
    if (data.n <= 3 || vars.p <= 0) return mixed_reference_split(data, vars, options.smallest_child, ordering, sides);
    MixedSearchMemory memory;
    SortedOrders orders(data);
    MixedAnswer answer;
    if (memory.allocate(data.n, vars, workers) && orders.allocate(workers)) {
        const double g = mixed_node_value(data, vars, memory, workers, options);
        if (std::isnan(g)) {
            s.node_criterion_nan = true;
            s.fast_path = true;
            answer.split = no_cut_answer(g, default_threshold(data.column(0), data.n, memory.index()));
            return answer;
        }
        if (fast_mixed_split(data, vars, g, orders, memory, options, ordering, answer, sides, s)) {
            s.fast_path = true;
            return answer;
        }
    }
    s = SearchStats{};
    const double work = static_cast<double>(data.n) * data.n * static_cast<double>(vars.p) * vars.p;
    if (work > largest_fallback_work) {
        answer.split = refused_answer();
        return answer;
    }
    return mixed_reference_split(data, vars, options.smallest_child, ordering, sides);
}

}  // namespace vorn
