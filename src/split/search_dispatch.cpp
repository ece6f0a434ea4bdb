// split and surr through the split door: a node on its own, every
// variable's order found by sorting afresh.
#include "split/search_dispatch.hpp"

#include <algorithm>

#include "split/reference_search.hpp"
#include "split/search_work.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

namespace {

bool small_enough_for_reference(std::int32_t n, std::int32_t p) {
    const double work = static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(p) *
                        static_cast<double>(p);
    return work <= largest_fallback_work;
}

// Scratch first, the data matrix read only once it is all in hand, so that a
// refused call reads nothing. Out of memory when the scratch cannot be had.
Status search_on(const NodeData &node, const SplitTable &table, Workers workers, NodeAnswer &answer) {
    NodeSearch search;
    SortedOrders orders(node);
    if (!search.allocate(node.n, table, workers.count, workers) || !orders.allocate(workers.count))
        return Status::out_of_memory;
    return search.search(node, NodePlace{}, orders, workers, true, answer);
}

}  // namespace

SplitTable host_table(std::int32_t p, std::int32_t kind, std::int32_t smallest_child) {
    SplitTable table;
    table.criterion = kind == 0 ? TableCriterion::continuous : TableCriterion::categorical;
    table.p = p;
    table.categories = kind;
    table.smallest_child = smallest_child;
    return table;
}

std::int32_t granted_workers(std::int32_t n, std::int32_t p, std::int32_t kind, std::int32_t threads) {
    // A node on its own sorts each variable afresh: a radix sort per worker.
    return NodeSearch::affordable_workers(n, host_table(p, kind), threads, 32.0 * static_cast<double>(n));
}

SplitAnswer fast_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                       SearchStats *stats, SearchOptions options) {
    SearchStats local;
    SearchStats &s = stats != nullptr ? *stats : local;
    s = SearchStats{};
    // Nodes without a cut, and the degenerate arguments the straightforward
    // search answers as the library's contract says.
    if (n <= 3 || p <= 0) return reference_split(data, n, p, kind, options.smallest_child, options.cancellation);

    // As many workers as the search keeps busy and the memory cap allows,
    // and fewer while their scratch cannot be had: the answer is the same
    // for any number.
    const NodeData node{data, n, p};
    const SplitTable table = host_table(p, kind, options.smallest_child);
    NodeAnswer answer;
    Status status;
    {
        WorkerPool pool(std::max(options.threads, 1), options.cancellation, options.worker_work);
        Workers workers = Workers(&pool, pool.size())
                              .for_work(node_search_work(n, p))
                              .at_most(granted_workers(n, p, kind, pool.size()));
        status = search_on(node, table, workers, answer);
        while (status == Status::out_of_memory && workers.count > 1 && !workers.stopped()) {
            workers = workers.at_most(workers.count / 2);
            status = search_on(node, table, workers, answer);
        }
    }
    if (was_stopped(options.cancellation)) return refused_answer(Status::cancelled);
    if (status == Status::ok) {
        s = answer.stats;
        return answer.split;
    }
    // Scratch the door cannot have on one worker refuses the call unless the
    // straightforward search, which needs less, answers the node in
    // reasonable time.
    if (!small_enough_for_reference(n, p)) return refused_answer();
    return reference_split(data, n, p, kind, options.smallest_child, options.cancellation);
}

}  // namespace vorn
