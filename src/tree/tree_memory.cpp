#include "tree/tree_memory.hpp"

#include <algorithm>
#include <new>

#include "foundation/page_touch.hpp"

#include "split/search_work.hpp"
#include "split/shifted_node.hpp"

namespace vorn::tree {

namespace {

// Bytes of one worker's memory beyond the first worker's.
double worker_bytes(std::int32_t n, std::int32_t p, std::int32_t kind, bool subsets) {
    const double rows = static_cast<double>(n);
    if (kind == 0) {
        // lines, left Z, both H, the order and the sorted values of one variable
        return rows * (8.0 * panel_width(p) + 8.0 + 16.0 + 4.0 + 8.0 + 4.0);
    }
    // shares, order, sorted values, runs, spare; with subsets, rows by level
    // and the table of the levels' counts
    const double cells = static_cast<double>(p) * kind;
    return rows * (16.0 + 4.0 + 8.0 + 8.0 + 4.0) + 8.0 * cells +
           (subsets ? rows * 4.0 + 4.0 * cells * SubsetScratch::levels_in_table(p, kind) : 0.0);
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
           terms.allocate(columns);
}

std::int32_t TreeMemory::affordable_workers(std::int32_t n, std::int32_t p, std::int32_t kind, bool subsets,
                                            std::int32_t threads) {
    const double budget = 3.0 * 8.0 * static_cast<double>(n) * static_cast<double>(p);
    const double extra = budget / worker_bytes(n, p, kind, subsets);
    const double granted = 1.0 + std::max(0.0, extra - 1.0);
    return static_cast<std::int32_t>(std::min(static_cast<double>(threads), granted));
}

bool TreeMemory::allocate(std::int32_t rows_in, std::int32_t variables, const TreeControl &control,
                          Workers threads) {
    n = rows_in;
    p = variables;
    kind = control.kind;
    const bool any_subsets =
        std::any_of(control.factor_splits.begin(), control.factor_splits.end(),
                    [](FactorSplit f) { return f != FactorSplit::cut; });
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
        // Batches of split variables save memory traffic on one thread; on
        // several, each worker takes one variable at a time in less memory.
        const std::int32_t batch = workers == 1 ? pass_batch(p) : 1;
        if (!cells.allocate_paged(shifted_cells(n, p)) || !r.allocate(count) || !allocate_each(passes, workers))
            return false;
        PageTouch touch;
        for (std::int32_t w = 0; w < workers; ++w) {
            if (!passes[static_cast<std::size_t>(w)].allocate(n, panel_width(p), batch)) return false;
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

}  // namespace vorn::tree
