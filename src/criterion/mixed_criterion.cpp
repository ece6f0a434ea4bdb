/*
 * Combines variances and entropies into one weighted node criterion, and derives default weights
 * from the same quantities. mixed_node_criterion fills terms through mixed_term and passes them to
 * mixed_criterion_from_terms, which chooses between the single-kind code and the two weighted
 * groups. The default weights apply mixed_term to all rows and take a reciprocal. The buffers
 * cells and terms belong to the caller and are reused from one variable or call to the next, so
 * concurrent calls need their own.
 */
#include "criterion/mixed_criterion.hpp"

#include <cmath>
#include <cstdint>

#include "criterion/node_criterion.hpp"
#include "criterion/range_entropy.hpp"
#include "foundation/one_based.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// The two groups of the criterion, filled in column order.
struct GroupSums {
    double continuous = 0.0, categorical = 0.0;

    void add(const MixedVariables &vars, std::int32_t v, double term) {
        const double weighted = vars.weights[v] * term;
        if (is_categorical(vars.kinds[v])) categorical += weighted;
        else continuous += weighted;
    }

    // For count 5, sums 2.0 and 0.5 and divisor 10, c is 8, k is 2.5 and the result 1.05.
    double criterion(const MixedVariables &vars, std::int32_t count, std::int32_t divisor) const {
        const bool with_continuous = vars.any_continuous(), with_categorical = vars.any_categorical();
        const double c = static_cast<double>(count - 1) * continuous;
        const double k = static_cast<double>(count) * categorical;
        // A lone group is taken as it is, since adding 0.0 would turn a negative zero into a
        // positive one.
        const double sum = with_continuous && with_categorical ? c + k : with_continuous ? c : with_categorical ? k : 0.0;
        return sum / static_cast<double>(divisor);
    }
};

}  // namespace

bool MixedVariables::any_continuous() const {
    for (std::int32_t v = 0; v < p; ++v)
        if (!is_categorical(kinds[v])) return true;
    return false;
}

bool MixedVariables::any_categorical() const {
    for (std::int32_t v = 0; v < p; ++v)
        if (is_categorical(kinds[v])) return true;
    return false;
}

std::int32_t MixedVariables::largest_categories() const {
    std::int32_t largest = 0;
    for (std::int32_t v = 0; v < p; ++v)
        if (is_categorical(kinds[v]) && categories[v] > largest) largest = categories[v];
    return largest;
}

double mixed_term(const double *row, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                  std::int32_t v, double *cells) {
    if (is_categorical(vars.kinds[v])) return range_entropy(one_based(row), first, last, vars.categories[v], cells);
    double mean, variance;
    avevar(one_based(row), static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), &mean, &variance);
    return variance;
}

double mixed_criterion_from_terms(const double *terms, std::int32_t count, const MixedVariables &vars,
                                  std::int32_t divisor) {
    // Ordered and unordered variables count as one kind here; a single weight other than exactly
    // 1.0 sends the table to the groups.
    bool one_kind = true;
    for (std::int32_t v = 0; v < vars.p && one_kind; ++v)
        one_kind = vars.weights[v] == 1.0 && is_categorical(vars.kinds[v]) == is_categorical(vars.kinds[0]);
    // The test on p keeps kinds[0] from being read in an empty table. Passing 1 for any
    // categorical kind is enough, because the terms are already computed and the kind now only
    // selects the multiplier.
    if (one_kind && vars.p > 0)
        return criterion_from_terms(terms, 1, count, vars.p, is_categorical(vars.kinds[0]) ? 1 : 0, divisor);
    GroupSums sums;
    for (std::int32_t v = 0; v < vars.p; ++v) sums.add(vars, v, terms[v]);
    return sums.criterion(vars, count, divisor);
}

double mixed_node_criterion(const double *const *table, std::int32_t first, std::int32_t last,
                            const MixedVariables &vars, std::int32_t divisor, double *cells, double *terms) {
    for (std::int32_t v = 0; v < vars.p; ++v) terms[v] = mixed_term(table[v], first, last, vars, v, cells);
    return mixed_criterion_from_terms(terms, last - first + 1, vars, divisor);
}

bool constant_column(const double *column, std::int32_t n, VariableKind kind) {
    for (std::int32_t i = 1; i < n; ++i) {
        // Codes are compared after truncation, so 2.0 and 2.7 are one category. A NaN equals
        // nothing, so a column of two or more values containing one is not constant.
        const bool same = is_categorical(kind) ? std::trunc(column[i]) == std::trunc(column[0]) : column[i] == column[0];
        if (!same) return false;
    }
    return true;
}

double default_variable_weight(const double *column, std::int32_t n, const MixedVariables &vars, std::int32_t v,
                               double *cells) {
    // This comes before the term is formed, because rounding can leave a constant column a tiny
    // positive term and so a huge weight. A single row also ends here, before a variance of one
    // value is asked for.
    if (constant_column(column, n, vars.kinds[v])) return 0.0;
    const double count = static_cast<double>(is_categorical(vars.kinds[v]) ? n : n - 1);
    const double term = count * mixed_term(column, 1, n, vars, v, cells);
    const double weight = 1.0 / term;
    // With n = 5 and variance 2.0 the term is 8 and the weight 0.125. A NaN term fails the
    // comparison, and a term so small that its reciprocal overflows fails isfinite; both give 0.
    return term > 0.0 && std::isfinite(weight) ? weight : 0.0;
}

void default_variable_weights(const double *columns, std::int32_t n, const MixedVariables &vars,
                              double *weights, double *cells) {
    // The offset is multiplied as size_t because v times n can exceed 32 bits: 30000 columns of
    // 100000 rows make 3000000000 values.
    for (std::int32_t v = 0; v < vars.p; ++v)
        weights[v] = default_variable_weight(columns + static_cast<std::size_t>(v) * static_cast<std::size_t>(n), n,
                                             vars, v, cells);
}

}  // namespace vorn
