// The straightforward search over a mixed table. Every candidate is scored by
// two full evaluations of the mixed criterion, one per child, each over all
// p variables with the node's size as divisor; kept step for step as the
// reference, so neither its order of operations nor its comparisons may be
// rewritten.
#include "split/mixed_reference_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "foundation/one_based.hpp"
#include "foundation/scratch_block.hpp"
#include "split/cut_rule.hpp"
#include "ordering/index_sort.hpp"

namespace vorn {

namespace {

struct ReferenceScratch {
    bool missing = false;
    ScratchBlock<double> cells, terms, left_cells, right_cells;  // k; p; p n; p n
    ScratchBlock<double *> left, right;                     // p row pointers into them
    ScratchBlock<std::uint32_t> order;                      // n
    ScratchBlock<std::int32_t> levels, prefix;              // k each
    ScratchBlock<LevelSide> sides, best_sides;              // k each
    // With missing values: the rows observed on one variable (p n), each
    // variable's count (p) and its observed values (n).
    ScratchBlock<double> observed_rows, observed;
    ScratchBlock<std::int32_t> counts;

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t k, bool with_missing) {
        missing = with_missing;
        const auto table = static_cast<std::size_t>(n) * static_cast<std::size_t>(p);
        const auto categories = static_cast<std::size_t>(std::max(k, 1));
        const auto columns = static_cast<std::size_t>(std::max(p, 1));
        if (!cells.allocate(categories) || !terms.allocate(columns) || !left_cells.allocate(table) || !right_cells.allocate(table) ||
            !left.allocate(static_cast<std::size_t>(p)) || !right.allocate(static_cast<std::size_t>(p)) ||
            !order.allocate(static_cast<std::size_t>(n)) || !levels.allocate(categories) ||
            !prefix.allocate(categories) || !sides.allocate(categories) || !best_sides.allocate(categories))
            return false;
        if (missing && (!observed_rows.allocate(table) || !observed.allocate(static_cast<std::size_t>(n) + 1) ||
                        !counts.allocate(columns)))
            return false;
        for (std::int32_t v = 0; v < p; ++v) {
            left[v] = left_cells.get() + static_cast<std::size_t>(v) * n;
            right[v] = right_cells.get() + static_cast<std::size_t>(v) * n;
        }
        return true;
    }

    // The criterion of positions first..last of a table: every variable's
    // term over its observed values when values may be missing.
    double criterion(const double *const *table, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                     std::int32_t divisor) {
        if (!missing) return mixed_node_criterion(table, first, last, vars, divisor, cells.get(), terms.get());
        return observed_node_criterion(table, first, last, vars, divisor, cells.get(), terms.get(), counts.get(),
                                       observed.get());
    }

    // The node's rows observed on variable j, in the node's order, every
    // variable's values of them.
    NodeData rows_observed_on(const NodeData &node, std::int32_t j) {
        std::int32_t m = 0;
        const double *column = node.column(j);
        for (std::int32_t i = 0; i < node.n; ++i) m += !is_missing(column[i]);
        std::int32_t at = 0;
        for (std::int32_t i = 0; i < node.n; ++i) {
            if (is_missing(column[i])) continue;
            for (std::int32_t v = 0; v < node.p; ++v)
                observed_rows[static_cast<std::size_t>(v) * m + at] = node.column(v)[i];
            ++at;
        }
        return NodeData{observed_rows.get(), m, node.p};
    }
};

// The running best of the whole search: only a strictly lower criterion
// displaces it, so of equal criteria the first in (variable, candidate)
// order stays.
struct Running {
    MixedAnswer answer;
    bool taken = false;
    bool offer(double c) {
        if (!improves(answer.split.criterion, c)) return false;
        answer.split.criterion = c;
        taken = true;
        return true;
    }
};

// The cuts of variable j: all variables rearranged in the index sort's order
// of j (into the left table), every admissible cut scored on it.
void search_cuts(const NodeData &node, const MixedVariables &vars, std::int32_t j, std::int32_t smallest_child,
                 Cancellation *cancellation, ReferenceScratch &s, Running &run) {
    const std::int32_t n = node.n;
    std::uint32_t *order = one_based(s.order.get());
    index_sort(static_cast<std::uint32_t>(n), one_based(node.column(j)), order);
    for (std::int32_t v = 0; v < vars.p; ++v)
        for (std::int32_t r = 1; r <= n; ++r) s.left[v][r - 1] = node.column(v)[order[r] - 1];
    const double *x = one_based(s.left[j]);
    for (std::int32_t cut = 1; cut < n; ++cut) {
        if (stop_requested(cancellation)) return;
        if (!admissible_cut(cut, n, smallest_child, x[cut], x[cut + 1])) continue;
        const double left = s.criterion(s.left.get(), 1, cut, vars, n);
        const double right = s.criterion(s.left.get(), cut + 1, n, vars, n);
        if (!run.offer(left + right)) continue;
        run.answer.split.variable = j + 1;
        run.answer.split.left = cut;
        run.answer.split.threshold = cut_threshold(x[cut], x[cut + 1]);
        run.answer.subset = false;
        run.answer.rank = static_cast<std::uint32_t>(cut);
    }
}

// Variable j's present codes, ascending, into s.levels.
std::int32_t present_levels(const double *column, std::int32_t n, std::int32_t k, ReferenceScratch &s) {
    std::fill(s.sides.get(), s.sides.get() + k, LevelSide::absent);
    const CodeRange range(k);
    for (std::int32_t i = 0; i < n; ++i)
        if (range.contains(column[i])) s.sides[code_cell(column[i])] = LevelSide::left;
    std::int32_t present = 0;
    for (std::int32_t c = 0; c < k; ++c)
        if (s.sides[c] == LevelSide::left) s.levels[present++] = c + 1;
    return present;
}

// The subsets of variable j: both children's rows gathered in the node's
// order under each candidate, in rank order.
bool search_subsets(const NodeData &node, const MixedVariables &vars, std::int32_t j, std::int32_t smallest_child,
                    const PrefixOrdering *ordering, Cancellation *cancellation, ReferenceScratch &s, Running &run) {
    const std::int32_t n = node.n, k = vars.categories[j];
    const double *column = node.column(j);
    const std::int32_t present = present_levels(column, n, k, s);
    if (present < 2) return true;
    const bool exhaustive = exhaustive_subsets(present, vars.prefixes_only(j));
    if (!exhaustive && ordering == nullptr) return false;
    if (!exhaustive) ordering->order(j, s.levels.get(), present, s.prefix.get());
    const std::uint32_t candidates =
        exhaustive ? (std::uint32_t{1} << (present - 1)) - 1 : static_cast<std::uint32_t>(present - 1);
    for (std::uint32_t c = 0; c < candidates; ++c) {
        const std::uint32_t rank = exhaustive ? c : c + 1;
        if (stop_requested(cancellation)) return true;
        const std::int32_t left_size =
            subset_sides(column, n, k, s.levels.get(), present, s.prefix.get(), rank, s.sides.get(), !exhaustive);
        if (left_size < smallest_child || n - left_size < smallest_child) continue;
        std::int32_t l = 0, r = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const bool goes_left = s.sides[code_cell(column[i])] == LevelSide::left;
            double *const *table = goes_left ? s.left.get() : s.right.get();
            const std::int32_t at = goes_left ? l++ : r++;
            for (std::int32_t v = 0; v < vars.p; ++v) table[v][at] = node.column(v)[i];
        }
        const double left = s.criterion(s.left.get(), 1, l, vars, n);
        const double right = s.criterion(s.right.get(), 1, r, vars, n);
        if (!run.offer(left + right)) continue;
        run.answer.split.variable = j + 1;
        run.answer.split.left = left_size;
        run.answer.split.threshold = std::numeric_limits<double>::quiet_NaN();
        run.answer.subset = true;
        run.answer.rank = rank;
        std::copy(s.sides.get(), s.sides.get() + k, s.best_sides.get());
    }
    return true;
}

}  // namespace

std::int32_t subset_sides(const double *column, std::int32_t n, std::int32_t categories, const std::int32_t *levels,
                          std::int32_t present, const std::int32_t *order, std::uint32_t rank, LevelSide *sides,
                          bool prefixes_only) {
    std::fill(sides, sides + categories, LevelSide::absent);
    const bool exhaustive = exhaustive_subsets(present, prefixes_only);
    for (std::int32_t l = 0; l < present; ++l) {
        const bool left = exhaustive ? left_under_rank(levels, present, rank, levels[l])
                                     : std::find(order, order + rank, l) != order + rank;
        sides[levels[l] - 1] = left ? LevelSide::left : LevelSide::right;
    }
    // A prefix without the lowest level: the other side is the left one.
    if (sides[levels[0] - 1] == LevelSide::right)
        for (std::int32_t l = 0; l < present; ++l)
            sides[levels[l] - 1] = sides[levels[l] - 1] == LevelSide::left ? LevelSide::right : LevelSide::left;
    std::int32_t left_size = 0;
    const CodeRange range(categories);
    for (std::int32_t i = 0; i < n; ++i)
        left_size += range.contains(column[i]) && sides[code_cell(column[i])] == LevelSide::left;
    return left_size;
}

MixedAnswer mixed_reference_split(const NodeData &node, const MixedVariables &vars, std::int32_t smallest_child,
                                  const PrefixOrdering *ordering, LevelSide *sides, NanValues nan,
                                  Cancellation *cancellation) {
    const bool missing = nan == NanValues::missing;
    const std::int32_t n = node.n, p = vars.p;
    ReferenceScratch s;
    MixedAnswer refused;
    refused.split = refused_answer();
    if (!s.allocate(n, p, vars.largest_categories(), missing)) return refused;
    for (std::int32_t v = 0; v < p; ++v) s.left[v] = const_cast<double *>(node.column(v));
    const double g = s.criterion(s.left.get(), 1, n, vars, n);
    for (std::int32_t v = 0; v < p; ++v) s.left[v] = s.left_cells.get() + static_cast<std::size_t>(v) * n;
    Running run;
    if (p <= 0 || n <= 2) {
        run.answer.split = cutless_node_answer(g);
        return run.answer;
    }
    run.answer.split = no_cut_answer(g, 0.0);
    // A NaN node criterion (a value not finite, a code outside its
    // categories) takes no candidate: every strict comparison with it fails.
    // With missing values each variable's candidates are those of the node
    // made of the rows observed on it.
    if (!std::isnan(g))
        for (std::int32_t j = 0; j < p; ++j) {
            const NodeData rows = missing ? s.rows_observed_on(node, j) : node;
            if (missing && rows.n < 2 * std::max(smallest_child, 1)) continue;
            if (vars.kinds[j] != VariableKind::unordered) search_cuts(rows, vars, j, smallest_child, cancellation, s, run);
            else if (!search_subsets(rows, vars, j, smallest_child, ordering, cancellation, s, run)) return refused;
        }
    if (was_stopped(cancellation)) {
        refused.split.status = Status::cancelled;
        return refused;
    }
    if (!run.taken) {
        const NodeData first = missing ? s.rows_observed_on(node, 0) : node;
        const double threshold = first.n >= 3 ? default_threshold(first.column(0), first.n, s.order.get())
                                              : std::numeric_limits<double>::quiet_NaN();
        run.answer.split = no_cut_answer(g, threshold);
    }
    if (run.answer.subset) {
        const std::int32_t k = vars.categories[run.answer.split.variable - 1];
        std::copy(s.best_sides.get(), s.best_sides.get() + k, sides);
    }
    return run.answer;
}

}  // namespace vorn
