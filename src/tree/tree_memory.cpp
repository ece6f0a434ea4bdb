#include "tree/tree_memory.hpp"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/page_touch.hpp"
#include "split/category_counts.hpp"
#include "split/search_work.hpp"
#include "split/shifted_node.hpp"
#include "split/worker_budget.hpp"

namespace vorn::tree {

namespace {

// Bytes of one worker's memory beyond the first worker's.
double worker_bytes(std::int32_t n, std::int32_t p, std::int32_t kind, bool subsets) {
    const double rows = static_cast<double>(n);
    // the pass memory, the partition's spare row, and the presort's radix
    // sort and column of values
    if (kind == 0) return pass_memory_bytes(n, row_width(p)) + rows * (4.0 + 32.0 + 8.0);
    // shares, order, sorted values, runs, spare, m ln m; with subsets, the
    // subset search's scratch
    const double cells = static_cast<double>(p) * kind;
    return rows * (16.0 + 4.0 + 8.0 + 8.0 + 4.0 + 8.0) + 8.0 * cells +
           (subsets ? SubsetScratch::bytes(n, p, kind) : 0.0);
}

bool any_subset_splits(const TreeControl &control) {
    return std::any_of(control.factor_splits.begin(), control.factor_splits.end(),
                       [](FactorSplit f) { return f != FactorSplit::cut; });
}

template <typename T>
bool allocate_each(std::unique_ptr<T[]> &items, std::int32_t count) {
    items.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    return items != nullptr;
}

}  // namespace

bool NodeScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t k, bool subsets, std::int32_t workers) {
    const auto columns = static_cast<std::size_t>(p);
    if (subsets) {
        subset_best.reset(new (std::nothrow) SubsetSplit[columns]);
        if (!subset_best || !subset_sides.allocate(columns * static_cast<std::size_t>(k)) ||
            !subset_tasks.allocate(subset_task_room(p, workers)))
            return false;
    }
    return table.allocate(columns) && centres.allocate(columns) && best.allocate(columns) &&
           thresholds.allocate(columns) && lefts.allocate(columns) &&
           totals.allocate(columns * static_cast<std::size_t>(k > 0 ? k : 1)) &&
           spare.allocate(static_cast<std::size_t>(n)) && cells.allocate(static_cast<std::size_t>(k > 0 ? k : 1)) &&
           terms.allocate(columns) && lane_totals.allocate(2 * static_cast<std::size_t>(row_width(p)));
}

std::int32_t TreeMemory::affordable_workers(std::int32_t n, std::int32_t p, std::int32_t kind, bool subsets,
                                            std::int32_t threads) {
    return workers_within_budget(n, p, worker_bytes(n, p, kind, subsets), threads);
}

double TreeMemory::bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control, std::int32_t workers) {
    return bytes_needed(n, p, control, workers, any_subset_splits(control));
}

double TreeMemory::bytes_needed(std::int32_t n, std::int32_t p, const TreeControl &control, std::int32_t workers,
                                bool subsets) {
    const double rows = static_cast<double>(n), columns = static_cast<double>(p), values = rows * columns;
    const double k = control.kind > 0 ? control.kind : 1.0, cells = columns * k;
    // sorted_rows, columns; rows, local_of, goes_left, index
    double shared = 12.0 * values + 13.0 * rows;
    // Each worker's node scratch, and its presort: a radix sort and a column of values.
    double each = 44.0 * columns + 4.0 * cells + 4.0 * rows + 8.0 * k + 32.0 * (rows + 1.0) + 8.0 * rows;
    if (control.kind == 0) {
        shared += 8.0 * static_cast<double>(shifted_cells(n, p));
        each += pass_memory_bytes(n, row_width(p));
    } else {
        shared += 4.0 * values;
        each += 8.0 * cells + 16.0 * (rows + 1.0) + 20.0 * rows + 4.0 * static_cast<double>(run_count_capacity(n, p));
        if (subsets) {
            shared += 2.0 * columns;
            each += 4.0 * cells * (SubsetScratch::levels_in_table(p, control.kind) + 1.0) + 24.0 * k + 4.0 * rows +
                    columns * (sizeof(SubsetSplit) + k) +
                    static_cast<double>(subset_task_room(p, workers) * sizeof(SubsetTask));
        }
    }
    return shared + static_cast<double>(workers) * each;
}

bool TreeMemory::allocate(std::int32_t rows_in, std::int32_t variables, const TreeControl &control,
                          Workers threads) {
    n = rows_in;
    p = variables;
    kind = control.kind;
    const bool any_subsets = any_subset_splits(control);
    workers = std::min(affordable_workers(n, p, kind, any_subsets, threads.count),
                       threads.for_work(node_search_work(n, p)).count);
    team = threads.at_most(workers);
    const auto count = static_cast<std::size_t>(n), table = count * static_cast<std::size_t>(p);
    if (!sorted_rows.allocate(table) || !rows.allocate(count) || !local_of.allocate(count) ||
        !goes_left.allocate(count) || !index.allocate(count) || !columns.allocate_paged(table))
        return false;
    if (!allocate_each(nodes, workers)) return false;
    for (std::int32_t w = 0; w < workers; ++w)
        if (!nodes[static_cast<std::size_t>(w)].allocate(n, p, kind, any_subsets, workers)) return false;
    if (kind == 0) {
        if (!cells.allocate_paged(shifted_cells(n, p)) || !allocate_each(passes, workers)) return false;
        PageTouch touch;
        for (std::int32_t w = 0; w < workers; ++w) {
            if (!passes[static_cast<std::size_t>(w)].allocate(n, row_width(p))) return false;
            passes[static_cast<std::size_t>(w)].touch_later(touch);
        }
        return touch.touch(team);
    }
    if (!codes.allocate(table) || !allocate_each(counts, workers)) return false;
    for (std::int32_t w = 0; w < workers; ++w)
        if (!counts[static_cast<std::size_t>(w)].allocate(n, p, kind)) return false;
    if (!any_subsets) return true;
    if (!subset_variable.allocate(static_cast<std::size_t>(p)) || !subset_modes.allocate(static_cast<std::size_t>(p)) ||
        !allocate_each(subsets, workers))
        return false;
    for (std::int32_t v = 0; v < p; ++v) {
        const FactorSplit f = control.factor_splits[static_cast<std::size_t>(v)];
        subset_variable[v] = f != FactorSplit::cut;
        subset_modes[v] = f == FactorSplit::cut       ? SubsetMode::skipped
                          : f == FactorSplit::ordered ? SubsetMode::ordered
                                                      : SubsetMode::exhaustive;
    }
    for (std::int32_t w = 0; w < workers; ++w)
        if (!subsets[static_cast<std::size_t>(w)].allocate(n, p, kind)) return false;
    return true;
}

// What a refusal for memory says: the bytes the tree needs at its peak.
void memory_refusal(char (&reason)[reason_size], const char *what, double bytes) {
    const double scales[] = {1e9, 1e6, 1e3};
    const char *const units[] = {"GB", "MB", "kB"};
    int u = 0;
    while (u < 3 && bytes < scales[u]) ++u;
    if (u == 3)
        std::snprintf(reason, reason_size, "%s: the tree needs about %.0f bytes of memory", what, bytes);
    else
        std::snprintf(reason, reason_size, "%s: the tree needs about %.3g %s (%.0f bytes) of memory", what,
                      bytes / scales[u], units[u], bytes);
}

}  // namespace vorn::tree
