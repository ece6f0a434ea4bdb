#include "tree/tree_memory.hpp"

#include <algorithm>
#include <cstdio>

#include "tree/tree_table.hpp"

namespace vorn::tree {

namespace {

// A worker's partition scratch.
double own_worker_bytes(std::int32_t n) { return 4.0 * static_cast<double>(n); }

// The tables by position and observation: sorted_rows, columns; rows,
// local_of, goes_left.
double own_shared_bytes(std::int32_t n, std::int32_t p) {
    const double rows = static_cast<double>(n);
    return 12.0 * rows * static_cast<double>(p) + 9.0 * rows;
}

// A presort worker's radix sort (the sorted values go to columns).
double presort_worker_bytes(std::int32_t n) { return ColumnSorter::bytes(n); }

}  // namespace

std::int32_t TreeMemory::affordable_workers(std::int32_t n, const SplitTable &table, std::int32_t threads) {
    return NodeSearch::affordable_workers(n, table, threads, own_worker_bytes(n), own_shared_bytes(n, table.p));
}

std::int32_t TreeMemory::presort_workers(std::int32_t threads) const {
    const double shared = own_shared_bytes(n, p) + static_cast<double>(workers) * own_worker_bytes(n);
    return workers_within_cap(n, p, shared, presort_worker_bytes(n), threads);
}

double TreeMemory::bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control,
                                std::int32_t workers) noexcept {
    try {
        const TreeTable table(control, p);
        return bytes_needed(n, table.split_table(), workers);
    } catch (...) {
        return 0.0;
    }
}

double TreeMemory::bytes_needed(std::int32_t n, const SplitTable &table, std::int32_t workers) {
    return bytes_needed(n, TableShape::of_table(table), workers);
}

double TreeMemory::bytes_needed(std::int32_t n, const TableShape &table, std::int32_t workers) {
    // The presort's scratch is released before the split door's is taken:
    // the peak is the larger of the two beside the tables and each worker's
    // partition scratch.
    const double own = own_shared_bytes(n, table.p) + static_cast<double>(workers) * own_worker_bytes(n);
    const double presort = static_cast<double>(workers) * presort_worker_bytes(n);
    return own + std::max(presort, NodeSearch::scratch_bytes(n, table, workers).total(workers));
}

bool TreeMemory::allocate(std::int32_t rows_in, const SplitTable &table, Workers threads) {
    n = rows_in;
    p = table.p;
    workers = std::min(affordable_workers(n, table, threads.count),
                       threads.for_work(NodeSearch::search_work(n, p)).count);
    team = threads.at_most(workers);
    const auto count = static_cast<std::size_t>(n), cells = count * static_cast<std::size_t>(p);
    return sorted_rows.allocate(cells) && rows.allocate(count) && local_of.allocate(count) &&
           goes_left.allocate(count) && columns.allocate_paged(cells) &&
           spare.allocate(count * static_cast<std::size_t>(workers));
}

bool TreeMemory::allocate_search(const SplitTable &table) { return search.allocate(n, table, workers, team); }

// What a refusal for memory says: the bytes the tree needs at its peak.
void memory_refusal(char (&reason)[reason_size], const char *what, double bytes) {
    const double scales[] = {1e9, 1e6, 1e3};
    const char *const units[] = {"GB", "MB", "kB"};
    int u = 0;
    while (u < 3 && bytes < scales[u]) ++u;
    if (!(bytes > 0.0))
        std::snprintf(reason, reason_size, "%s", what);
    else if (u == 3)
        std::snprintf(reason, reason_size, "%s: the tree needs about %.0f bytes of memory", what, bytes);
    else
        std::snprintf(reason, reason_size, "%s: the tree needs about %.3g %s (%.0f bytes) of memory", what,
                      bytes / scales[u], units[u], bytes);
}

}  // namespace vorn::tree
