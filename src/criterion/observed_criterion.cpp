/*
 * Extends the mixed criterion to tables with missing values by measuring each variable on its
 * observed rows alone. The mixed_term overload here returns a quantity with the number of rows
 * behind it, and observed_node_criterion stores both for observed_criterion_from_terms. If every
 * count equals the node's size, the plain mixed criterion is used and its bits are kept; otherwise
 * kind_value multiplies each variable's quantity by a factor from its own count.
 */
#include "criterion/observed_criterion.hpp"

#include <cstdint>
#include <limits>

namespace vorn {

namespace {

// A variance needs two observed values, an entropy one. A fully observed variable takes part
// whatever the node's size, as it does in the plain criterion.
bool takes_part(const MixedVariables &vars, std::int32_t v, std::int32_t count, std::int32_t rows) {
    if (count == rows) return true;
    return is_categorical(vars.kinds[v]) ? count >= 1 : count >= 2;
}

// One kind's value: its variables that take part grouped by count, the
// groups in decreasing count, each group's product added in that order.
// False when no variable of the kind takes part.
bool kind_value(const double *terms, const std::int32_t *counts, std::int32_t rows, const MixedVariables &vars,
                bool categorical, double &value) {
    bool any = false;
    // The 64-bit start lies above every possible count, so the first round can pick the largest.
    std::int64_t above = std::numeric_limits<std::int64_t>::max();  // the counts already summed lie at or above
    for (;;) {
        std::int32_t m = -1;
        for (std::int32_t v = 0; v < vars.p; ++v)
            if (is_categorical(vars.kinds[v]) == categorical && takes_part(vars, v, counts[v], rows) &&
                counts[v] < above && counts[v] > m)
                m = counts[v];
        if (m < 0) return any;
        double sum = 0.0;
        for (std::int32_t v = 0; v < vars.p; ++v)
            if (is_categorical(vars.kinds[v]) == categorical && counts[v] == m && takes_part(vars, v, m, rows))
                sum += vars.weights[v] * terms[v];
        // Continuous counts 10, 8, 10 with terms 2, 3, 4 and unit weights give 9 * 6 = 54, then 7
        // * 3 = 21, so 75 in all.
        const double product = static_cast<double>(categorical ? m : m - 1) * sum;
        // The first product is assigned, not added to 0.0, so a negative zero keeps its sign.
        value = any ? value + product : product;
        any = true;
        above = m;
    }
}

}  // namespace

ObservedTerm mixed_term(const double *row, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                        std::int32_t v, double *cells, double *observed) {
    std::int32_t count = 0;
    for (std::int32_t r = first; r <= last; ++r) count += !is_missing(row[r - 1]);
    if (count == last - first + 1) return {mixed_term(row, first, last, vars, v, cells), count};
    // The observed values are packed in row order, since the rounding of the sums depends on it;
    // the buffer needs room for the node's rows.
    std::int32_t at = 0;
    for (std::int32_t r = first; r <= last; ++r)
        if (!is_missing(row[r - 1])) observed[at++] = row[r - 1];
    // Positions restart at 1 in the packed copy. A quantity from too few values is still returned,
    // and takes_part later keeps it out of the sum.
    return {mixed_term(observed, 1, count, vars, v, cells), count};
}

double observed_criterion_from_terms(const double *terms, const std::int32_t *counts, std::int32_t count,
                                     const MixedVariables &vars, std::int32_t divisor) {
    bool complete = true;
    for (std::int32_t v = 0; v < vars.p && complete; ++v) complete = counts[v] == count;
    if (complete) return mixed_criterion_from_terms(terms, count, vars, divisor);
    double c = 0.0, k = 0.0;
    const bool with_continuous = kind_value(terms, counts, count, vars, false, c);
    const bool with_categorical = kind_value(terms, counts, count, vars, true, k);
    // If no variable of either kind takes part, the criterion is 0.0 over the divisor.
    const double sum = with_continuous && with_categorical ? c + k : with_continuous ? c : with_categorical ? k : 0.0;
    return sum / static_cast<double>(divisor);
}

double observed_node_criterion(const double *const *table, std::int32_t first, std::int32_t last,
                               const MixedVariables &vars, std::int32_t divisor, double *cells, double *terms,
                               std::int32_t *counts, double *observed) {
    for (std::int32_t v = 0; v < vars.p; ++v) {
        const ObservedTerm term = mixed_term(table[v], first, last, vars, v, cells, observed);
        terms[v] = term.quantity;
        counts[v] = term.count;
    }
    return observed_criterion_from_terms(terms, counts, last - first + 1, vars, divisor);
}

}  // namespace vorn
