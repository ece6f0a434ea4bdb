/*
 * Leaves a variable's missing rows out of its order and its default threshold, so that both rest
 * on observed values alone. Complete columns go straight to the ordinary routines. A column with
 * gaps is packed into the caller's scratch, and index-sorted there only if observed values tie.
 */
#include "split/observed_orders.hpp"

#include <limits>

#include "criterion/observed_criterion.hpp"
#include "foundation/one_based.hpp"
#include "split/answer.hpp"
#include "split/candidate_verification.hpp"
#include "split/mixed_cut_filter.hpp"
#include "ordering/index_sort.hpp"

namespace vorn {

namespace {

// The observed values of a column in its order, and their rows.
std::int32_t compact(const double *column, std::int32_t n, double *observed, std::uint32_t *rows) {
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (is_missing(column[i])) continue;
        observed[m] = column[i];
        // Packing keeps the node's row order, so rows ascends; null when only the values are
        // needed.
        if (rows != nullptr) rows[m] = static_cast<std::uint32_t>(i);
        ++m;
    }
    return m;
}

}  // namespace

std::int32_t observed_index_order(const NodeData &node, std::int32_t j, VariableOrders &orders,
                                  std::uint32_t *index, double *sorted, double *observed, std::uint32_t *rows) {
    const double *column = node.column(j);
    bool complete = true;
    for (std::int32_t i = 0; i < node.n && complete; ++i) complete = !is_missing(column[i]);
    if (complete) {
        index_sort_order(node, j, orders, index, sorted);
        return node.n;
    }
    orders.ascending(j, 0, index, sorted);
    const std::int32_t m = without_missing(index, sorted, node.n);
    // Strict ascent leaves no tie to settle, so this order is already the index sort's.
    bool distinct = true;
    for (std::int32_t r = 1; r < m && distinct; ++r) distinct = sorted[r - 1] < sorted[r];
    if (distinct || m == 0) return m;
    compact(column, node.n, observed, rows);
    // Ties keep the index sort's order of the observed values; the sorted
    // values are the same sequence whatever that order.
    index_sort(static_cast<std::uint32_t>(m), one_based(observed), one_based(index));
    // The sort gives 1-based positions among the packed values: for {NaN, 5, 5} rows is {1, 2},
    // and position 2 becomes node row rows[1] = 2.
    for (std::int32_t r = 0; r < m; ++r) index[r] = rows[index[r] - 1];
    return m;
}

double observed_default_threshold(const double *column, std::int32_t n, double *observed, std::uint32_t *index) {
    const std::int32_t m = compact(column, n, observed, nullptr);
    if (m == n) return default_threshold(column, n, index);
    return m >= 3 ? default_threshold(observed, m, index) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace vorn
