// Dispatch of the production search: the node criterion first, then the
// search that fits the criterion kind and the data on as many workers as
// their scratch allows, the straightforward search wherever neither applies.
#include "split/search_dispatch.hpp"

#include <algorithm>
#include <cmath>

#include "criterion/node_criterion.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/continuous_workspace.hpp"
#include "split/counted_categorical.hpp"
#include "split/filtered_continuous.hpp"
#include "split/reference_search.hpp"
#include "split/search_work.hpp"
#include "split/variable_orders.hpp"
#include "split/worker_budget.hpp"

namespace vorn {

namespace {

// Beyond this size the bound's indices could pass 2^32.
constexpr std::int32_t largest_dimension = std::int32_t{1} << 28;

bool small_enough_for_reference(std::int32_t n, std::int32_t p) {
    const double work = static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(p) *
                        static_cast<double>(p);
    return work <= largest_fallback_work;
}

// Bytes of one worker's scratch beyond the first's: its pass memory (or
// count tables) and its radix sort.
double worker_bytes(std::int32_t n, std::int32_t p, std::int32_t kind) {
    const double rows = static_cast<double>(n), sort = 32.0 * rows;
    if (kind == 0) return pass_memory_bytes(n, row_width(p)) + sort;
    return rows * 40.0 + 8.0 * static_cast<double>(p) * static_cast<double>(kind > 0 ? kind : 1) + sort;
}

FastOutcome run_search(const NodeData &node, double g, VariableOrders &orders, ContinuousMemory &memory,
                       std::int32_t smallest_child, SplitAnswer &answer, SearchStats &stats) {
    return filtered_continuous_split(node, g, orders, memory.workspace(), smallest_child, answer, stats);
}
FastOutcome run_search(const NodeData &node, double g, VariableOrders &orders, CategoricalMemory &memory,
                       std::int32_t smallest_child, SplitAnswer &answer, SearchStats &stats) {
    return counted_categorical_split(node, g, orders, memory.workspace(), smallest_child, answer, stats)
               ? FastOutcome::answered
               : FastOutcome::declined;
}

// Scratch first, the data matrix read only once it is all in hand, so that a
// refused call reads nothing. Declined when the data falls outside the
// search's range.
template <typename Memory>
FastOutcome search_with(const NodeData &node, std::int32_t kind, Memory &memory, bool allocated,
                        const SearchOptions &options, Workers workers, SplitAnswer &answer, SearchStats &stats) {
    SortedOrders orders(node);
    ScratchBlock<double *> columns;
    ScratchBlock<std::uint32_t> index;
    ScratchBlock<double> cells;  // the categorical criterion's category table
    if (!allocated || !orders.allocate(workers.count) ||
        !columns.allocate(static_cast<std::size_t>(node.p)) ||
        !index.allocate(static_cast<std::size_t>(node.n)) ||
        (kind >= 1 && !cells.allocate(static_cast<std::size_t>(kind))))
        return FastOutcome::out_of_memory;
    // The node criterion over the host's order of observations: the data
    // matrix's columns are the column table's rows, cell for cell, and crit
    // only reads them.
    for (std::int32_t v = 0; v < node.p; ++v) columns[v] = const_cast<double *>(node.column(v));
    const double g = node_criterion(columns.get(), 1, node.n, node.p, kind, node.n, cells.get());
    // A NaN node criterion (any NaN or infinity under the continuous
    // criterion, a code outside 1..k under the categorical one) takes no cut:
    // every strict comparison with it is false.
    if (std::isnan(g)) {
        stats.node_criterion_nan = true;
        answer = no_cut_answer(g, default_threshold(node.column(0), node.n, index.get()));
        return FastOutcome::answered;
    }
    return run_search(node, g, orders, memory, options.smallest_child, answer, stats);
}

FastOutcome fast_answer(const NodeData &node, std::int32_t kind, const SearchOptions &options, Workers workers,
                        SplitAnswer &answer, SearchStats &stats) {
    if (kind == 0) {
        ContinuousMemory memory;
        const bool allocated = memory.allocate(node.n, node.p, workers);
        return search_with(node, kind, memory, allocated, options, workers, answer, stats);
    }
    // Count tables too large to be worth building: the straightforward
    // search's node, not a want of memory.
    if (static_cast<std::int64_t>(node.p) * kind > largest_count_table) return FastOutcome::declined;
    CategoricalMemory memory;
    // k <= 0 makes the node criterion NaN: no count is ever needed.
    const bool allocated = kind < 0 || memory.allocate(node.n, node.p, kind, workers);
    return search_with(node, kind, memory, allocated, options, workers, answer, stats);
}

}  // namespace

std::int32_t granted_workers(std::int32_t n, std::int32_t p, std::int32_t kind, std::int32_t threads) {
    return workers_within_budget(n, p, worker_bytes(n, p, kind), threads);
}

SplitAnswer fast_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                       SearchStats *stats, SearchOptions options) {
    SearchStats local;
    SearchStats &s = stats != nullptr ? *stats : local;
    s = SearchStats{};
    // Nodes without a cut, and nodes too large for the bound.
    if (n <= 3 || p <= 0 || n > largest_dimension || p > largest_dimension)
        return reference_split(data, n, p, kind, options.smallest_child, options.cancellation);

    // As many workers as the search keeps busy, and fewer while their
    // scratch cannot be had: the answer is the same for any number.
    SplitAnswer answer;
    FastOutcome outcome;
    Workers workers;
    {
        WorkerPool pool(std::max(options.threads, 1), options.cancellation, options.worker_work);
        workers = Workers(&pool, pool.size()).for_work(node_search_work(n, p));
        outcome = fast_answer(NodeData{data, n, p}, kind, options, workers, answer, s);
        while (outcome == FastOutcome::out_of_memory && workers.count > 1 && !workers.stopped()) {
            workers = workers.at_most(workers.count / 2);
            s = SearchStats{};
            outcome = fast_answer(NodeData{data, n, p}, kind, options, workers, answer, s);
        }
    }
    if (was_stopped(options.cancellation)) return refused_answer(Status::cancelled);
    if (outcome == FastOutcome::answered) {
        s.fast_path = true;
        s.workers = workers.count;
        return answer;
    }
    s = SearchStats{};
    // Data the fast search cannot take are the straightforward search's,
    // however long it takes; scratch it cannot have on one worker refuses
    // the call unless the straightforward search, which needs less, answers
    // the node in reasonable time.
    if (outcome == FastOutcome::out_of_memory && !small_enough_for_reference(n, p)) return refused_answer();
    return reference_split(data, n, p, kind, options.smallest_child, options.cancellation);
}

}  // namespace vorn
