// The straightforward best-split search. Every admissible cut of every
// variable is scored by two full node-criterion evaluations, one per child,
// each over all p variables with the node's size as divisor. It is kept
// step for step as the reference that faster searches must reproduce bit for
// bit, so neither its addition order nor its comparisons may be rewritten.
#include "split/reference_search.hpp"

#include <cstdint>

#include "criterion/node_criterion.hpp"
#include "foundation/host_frame.hpp"
#include "foundation/one_based.hpp"
#include "foundation/row_matrices.hpp"
#include "foundation/scratch_block.hpp"
#include "ordering/index_sort.hpp"
#include "vorn.h"

namespace vorn {
namespace {

// Everything one search owns. The vectors hold one entry per variable
// (entry j - 1 for variable j).
struct SearchScratch {
    NodeTables node;               // row table, column table
    double **sorted = nullptr;     // alloc2dd(p, n): all variables in one variable's order
    ScratchBlock<double> thresholds, criteria;  // p
    ScratchBlock<std::int32_t> lefts;           // p: the left size of each variable's best cut
    ScratchBlock<std::uint32_t> order;          // positions 1..n of one variable's order
    ScratchBlock<double> cells;                 // the categorical criterion's category table

    SearchScratch(std::int32_t n, std::int32_t p) : node(n, p) {}
    SearchScratch(const SearchScratch &) = delete;
    SearchScratch &operator=(const SearchScratch &) = delete;
    ~SearchScratch() { free2dd(sorted, node.p); }

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t kind) {
        sorted = alloc2dd(p, n);
        if (!node.complete() || !matrix_is_complete(sorted, p, n)) return false;
        if (kind >= 1 && p >= 1 && !cells.allocate(static_cast<std::size_t>(kind))) return false;
        if (p <= 0 || n <= 0) return true;
        const auto columns = static_cast<std::size_t>(p);
        return thresholds.allocate(columns) && criteria.allocate(columns) && lefts.allocate(columns) &&
               order.allocate(static_cast<std::size_t>(n));
    }
};

// Row v of the sorted table, position r, takes variable v of observation
// order[r]: every variable rearranged in the ascending order of one.
void reorder_all_variables(SearchScratch &s, const std::uint32_t *order) {
    const std::int32_t n = s.node.n, p = s.node.p;
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t r = 1; r <= n; ++r) s.sorted[v][r - 1] = s.node.rows[order[r] - 1][v];
}

// crit's value, its category table the search's own, so that a table that
// cannot be had refuses the call rather than ending the process.
double criterion_of(SearchScratch &s, double *const *table, std::int32_t first, std::int32_t last,
                    std::int32_t kind) {
    return node_criterion(table, first, last, s.node.p, kind, s.node.n, s.cells.get());
}

// The left child's criterion is formed first, then the right child's.
double cut_criterion(SearchScratch &s, std::int32_t cut, std::int32_t kind) {
    const double left = criterion_of(s, s.sorted, 1, cut, kind);
    const double right = criterion_of(s, s.sorted, cut + 1, s.node.n, kind);
    return left + right;
}

// One variable's turn (n >= 3): sort by variable j, then try every
// admissible cut. Only a score strictly below the best so far is taken, so
// the smallest left size wins among equal scores.
void search_variable(SearchScratch &s, std::int32_t j, std::int32_t kind, double g,
                     std::int32_t smallest_child, Cancellation *cancellation) {
    const std::int32_t n = s.node.n;
    std::uint32_t *order = one_based(s.order.get());
    index_sort(static_cast<std::uint32_t>(n), one_based(s.node.columns[j - 1]), order);
    reorder_all_variables(s, order);

    const double *x = one_based(s.sorted[j - 1]);  // x[r]: r-th smallest value
    double best = g;
    std::int32_t best_cut = 2;
    for (std::int32_t cut = 2; cut <= n - 2; ++cut) {
        if (stop_requested(cancellation)) return;
        if (!admissible_cut(cut, n, smallest_child, x[cut], x[cut + 1])) continue;
        const double c = cut_criterion(s, cut, kind);
        if (improves(best, c)) {
            best = c;
            best_cut = cut;
        }
    }
    s.criteria[j - 1] = best;
    s.lefts[j - 1] = best_cut;
    s.thresholds[j - 1] = cut_threshold(x[best_cut], x[best_cut + 1]);
}

// Across variables only a strictly lower criterion displaces the running
// choice, so the lowest-numbered variable wins among equals.
SplitAnswer choose_variable(const SearchScratch &s, std::int32_t p, double g) {
    SplitAnswer answer = no_cut_answer(g, s.thresholds[0]);
    const std::int64_t j =
        first_strict_minimum(static_cast<std::size_t>(p), g, [&](std::size_t v) { return s.criteria[v]; });
    if (j < 0) return answer;
    answer.variable = static_cast<std::int32_t>(j) + 1;
    answer.criterion = s.criteria[j];
    answer.left = s.lefts[j];
    answer.threshold = s.thresholds[j];
    return answer;
}

}  // namespace

SplitAnswer reference_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                            std::int32_t smallest_child, Cancellation *cancellation) {
    SearchScratch s(n, p);
    if (!s.allocate(n, p, kind)) return refused_answer();
    fill_node_tables(s.node, data);

    const double g = criterion_of(s, s.node.columns, 1, n, kind);
    if (p <= 0 || n <= 2) return cutless_node_answer(g);
    for (std::int32_t j = 1; j <= p && !stop_requested(cancellation); ++j)
        search_variable(s, j, kind, g, smallest_child, cancellation);
    if (was_stopped(cancellation)) return refused_answer(Status::cancelled);
    return choose_variable(s, p, g);
}

}  // namespace vorn
