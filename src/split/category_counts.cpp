/*
 * Turns a node's category codes into integer counts, first for the whole node, then for each run
 * of equal values of one split variable. CodedNode::read has to succeed before count_runs, which
 * uses the cells it stores as offsets. find_runs needs the scratch's order and sorted values
 * filled in, and its run numbers direct count_runs, which may write only when runs_fit holds.
 */
#include "split/category_counts.hpp"

#include <algorithm>
#include <cstring>

#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"

namespace vorn {

namespace {

// Count cells of all runs of one split variable, kept when they fit in cache
// and in twice the n p cells of the codes.
constexpr std::size_t run_count_cells = std::size_t{1} << 18;

}  // namespace

// The smaller of 2 n p and the fixed cap: n = 1000 and p = 10 give 20000 cells.
std::size_t run_count_capacity(std::int32_t n, std::int32_t p) {
    const std::size_t codes = static_cast<std::size_t>(n) * static_cast<std::size_t>(p);
    return codes < run_count_cells / 2 ? 2 * codes : run_count_cells;
}

bool CodedNode::read(const NodeData &node) {
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    const CodeRange range(k);
    std::memset(totals, 0, cells() * sizeof(std::int32_t));
    for (std::size_t v = 0; v < columns; ++v) {
        std::int32_t *counts = totals + v * static_cast<std::size_t>(k);
        const double *column = node.column(static_cast<std::int32_t>(v));
        for (std::size_t i = 0; i < rows; ++i) {
            const double code = column[i];
            // Checked before the code becomes an offset into the counts. On false, codes and
            // totals are left partly filled.
            if (!range.contains(code)) return false;
            const std::int32_t cell = code_cell(code);
            // Stored by observation, not by variable, so count_runs reads all of an observation's
            // cells side by side.
            codes[i * columns + v] = cell;
            ++counts[cell];
        }
    }
    return true;
}

bool CountScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t k) {
    const auto rows = static_cast<std::size_t>(n);
    const std::size_t cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(k);
    return left.allocate(cells) && right.allocate(cells) && left_shares.allocate(rows + 1) &&
           right_shares.allocate(rows + 1) && order.allocate(rows) && sorted.allocate(rows) &&
           run_of.allocate(rows) && run_end.allocate(rows) && run_counts.allocate(run_count_capacity(n, p));
}

// small_counts is allocated last, so its presence shows that the logs are there too; after a
// failure the next call tries again. Sizes come from the room in `order`, not from the current
// node, so allocate must come first.
bool CountScratch::filter_ready(std::int32_t p) {
    if (small_counts.present()) return true;
    const auto n = static_cast<std::int32_t>(order.size());
    const auto small = static_cast<std::int32_t>(least_count_of_size(std::max(n, 1)));
    if (!logs.allocate(n, p) || !small_counts.allocate(2 * static_cast<std::size_t>(small))) return false;
    left_tally.small = small_counts.get();
    // Both tallies share one block, the right one starting where the left one's `small` entries
    // end.
    right_tally.small = small_counts.get() + small;
    left_tally.small_limit = right_tally.small_limit = small;
    return true;
}

std::int32_t find_runs(std::int32_t n, CountScratch &s) {
    std::int32_t runs = 0;
    for (std::int32_t position = 0; position < n; ++position) {
        if (position == 0 || s.sorted[position - 1] != s.sorted[position]) ++runs;
        s.run_of[s.order[position]] = runs - 1;
        // Overwritten at every position of a run, so the last write stands: sorted values 1, 1, 4
        // give two runs with ends 2 and 3.
        s.run_end[runs - 1] = position + 1;
    }
    return runs;
}

bool runs_fit(const CodedNode &node, const CountScratch &s, std::int32_t runs) {
    return static_cast<std::size_t>(runs) * node.cells() <= s.run_counts.size();
}

void count_runs(const CodedNode &node, CountScratch &s, std::int32_t runs) {
    const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
    const std::size_t cells = node.cells();
    // Clears just the part these runs use; counts of an earlier split variable would otherwise be
    // added to.
    std::memset(s.run_counts.get(), 0, static_cast<std::size_t>(runs) * cells * sizeof(std::int32_t));
    for (std::size_t i = 0; i < static_cast<std::size_t>(node.n); ++i) {
        const std::int32_t *row = node.codes + i * columns;
        std::int32_t *counts = s.run_counts.get() + static_cast<std::size_t>(s.run_of[i]) * cells;
        // With p = 2 and k = 3 a run takes 6 cells, so run 2, variable 1, category cell 2 is
        // counted at 12 + 3 + 2 = 17.
        for (std::size_t v = 0; v < columns; ++v) ++counts[v * k + row[v]];
    }
}

}  // namespace vorn
