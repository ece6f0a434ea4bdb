// The straightforward best-split search. Every admissible cut of every
// variable is scored by two full node-criterion evaluations, one per child,
// each over all p variables with the node's size as divisor. It is kept
// step for step as the reference that faster searches must reproduce bit for
// bit, so neither its addition order nor its comparisons may be rewritten.
#include <cstdint>
#include <limits>

#include "foundation/host_frame.hpp"
#include "foundation/one_based.hpp"
#include "foundation/row_matrices.hpp"
#include "split/split_answer.hpp"
#include "vorn.h"

namespace vorn {
namespace {

// Everything one search owns. The vectors hold one entry per variable
// (entry j - 1 for variable j) and exist only when there is a variable.
struct SearchScratch {
    NodeTables node;               // row table, column table
    double **sorted = nullptr;     // alloc2dd(p, n): all variables in one variable's order
    double *thresholds = nullptr;  // dvector(0, p)
    double *criteria = nullptr;    // dvector(0, p)
};

bool allocate_tables(SearchScratch &s, std::int32_t n, std::int32_t p) {
    s.node = allocate_node_tables(n, p);
    s.sorted = alloc2dd(p, n);
    return s.node.complete() && matrix_is_complete(s.sorted, p, n);
}

// The vectors come after the tables are known to be complete, so a refused
// call never reaches their fatal allocation stop. With p <= 0 no variable is
// searched and dvector(0, p) is never asked for a negative count.
void allocate_vectors(SearchScratch &s, std::int32_t p) {
    if (p <= 0) return;
    s.thresholds = dvector(0, p);
    s.criteria = dvector(0, p);
}

// Criterion vector, threshold vector, column table, sorted table, row table.
void release(SearchScratch &s) {
    if (s.criteria != nullptr) free_dvector(s.criteria, 0);
    if (s.thresholds != nullptr) free_dvector(s.thresholds, 0);
    free2dd(s.node.columns, s.node.p);
    free2dd(s.sorted, s.node.p);
    free2dd(s.node.rows, s.node.n);
}

// Row v of the sorted table, position r, takes variable v of observation
// order[r]: every variable rearranged in the ascending order of one.
void reorder_all_variables(SearchScratch &s, const std::uint32_t *order) {
    const std::int32_t n = s.node.n, p = s.node.p;
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t r = 1; r <= n; ++r) s.sorted[v][r - 1] = s.node.rows[order[r] - 1][v];
}

// The left child's criterion is formed first, then the right child's.
double cut_criterion(double *const *sorted, std::int32_t cut, std::int32_t n, std::int32_t p,
                     std::int32_t kind) {
    const double left = crit(sorted, 1, cut, p, kind, n);
    const double right = crit(sorted, cut + 1, n, p, kind, n);
    return left + right;
}

// One variable's turn (n >= 3): sort by variable j, then try every cut
// 2 <= L <= n - 2 between two neighbours that differ (+0 equals -0, NaN
// differs from everything). Only a score strictly below the best so far is
// taken, so the smallest left size wins among equal scores.
void search_variable(SearchScratch &s, std::int32_t j, std::int32_t kind, double g) {
    const std::int32_t n = s.node.n, p = s.node.p;
    std::uint32_t *order = lvector(1, n);
    indexx(static_cast<std::uint32_t>(n), one_based(s.node.columns[j - 1]), order);
    reorder_all_variables(s, order);

    const double *x = one_based(s.sorted[j - 1]);  // x[r]: r-th smallest value
    double best = g;
    std::int32_t best_cut = 2;
    for (std::int32_t cut = 2; cut <= n - 2; ++cut) {
        if (x[cut] == x[cut + 1]) continue;
        const double c = cut_criterion(s.sorted, cut, n, p, kind);
        if (best > c) {
            best = c;
            best_cut = cut;
        }
    }
    s.criteria[j - 1] = best;
    // The two neighbours are added first, then halved.
    s.thresholds[j - 1] = (x[best_cut] + x[best_cut + 1]) * 0.5;
    free_lvector(order, 1);
}

// Across variables only a strictly lower criterion displaces the running
// choice, so the lowest-numbered variable wins among equals.
SplitAnswer choose_variable(const SearchScratch &s, std::int32_t p, double g) {
    SplitAnswer answer;
    answer.variable = 1;
    answer.criterion = g;
    for (std::int32_t j = 1; j <= p; ++j) {
        if (answer.criterion > s.criteria[j - 1]) {
            answer.variable = j;
            answer.criterion = s.criteria[j - 1];
        }
    }
    answer.threshold = s.thresholds[answer.variable - 1];
    return answer;
}

// Without a variable, or with fewer than three observations, no cut exists
// and no default threshold either: variable 1, the node criterion, and a
// quiet NaN for "no threshold".
SplitAnswer no_cut_answer(double g) {
    SplitAnswer answer;
    answer.variable = 1;
    answer.criterion = g;
    answer.threshold = std::numeric_limits<double>::quiet_NaN();
    return answer;
}

}  // namespace

SplitAnswer reference_split(const double *data, std::int32_t n, std::int32_t p,
                            std::int32_t kind) {
    SearchScratch s;
    if (!allocate_tables(s, n, p)) {
        release(s);
        SplitAnswer refused;
        refused.refused = true;
        return refused;
    }
    allocate_vectors(s, p);
    fill_node_tables(s.node, data);

    const double g = crit(s.node.columns, 1, n, p, kind, n);
    SplitAnswer answer;
    if (p <= 0 || n <= 2) {
        answer = no_cut_answer(g);
    } else {
        for (std::int32_t j = 1; j <= p; ++j) search_variable(s, j, kind, g);
        answer = choose_variable(s, p, g);
    }
    release(s);
    return answer;
}

}  // namespace vorn
