// The node criterion of a table with missing values: each variable's term over
// the rows observed on it.
//
// A value is missing when it is NaN, in a continuous column and in a column of
// category codes alike (R's NA_real_ and NaN, and NA in a factor, which the
// glue passes as NaN). Variable v's quantity over a node is the one
// mixed_term computes (avevar's two-pass variance, range_entropy's entropy)
// over the node's rows observed on v, taken in the node's order; m_v counts
// those rows, and v's term is (m_v - 1) var_v or m_v H_v, its within sum of
// squares or m_v times its entropy.
//
// With N rows and divisor d the criterion is formed in this order:
//
//   - every variable observed on all N rows: exactly mixed_criterion.hpp's
//     criterion of the quantities (so a table without missing values keeps
//     its bits, a one-kind table with unit weights the library's own);
//   - otherwise, per kind, the variables that take part are grouped by their
//     count m, the groups taken in decreasing m; a group's sum is
//     S_m = sum over its variables, in column order, of fl(w_v q_v) (a
//     recursive sum from 0.0, as mixed_criterion.hpp's S_C and S_K), its
//     product fl((m - 1) S_m) for the continuous kind and fl(m S_m) for the
//     categorical one, and the kind's value C (or K) the recursive sum of its
//     groups' products, the first group's product first; the criterion is
//     fl(fl(C + K) / d), or fl(C / d) or fl(K / d) when no variable of the
//     other kind takes part, 0.0 / d when none does.
//
// A variable with a missing value in the node takes part unless it is
// continuous and observed on fewer than two rows or categorical and observed
// on none: its sum of squares over one value is 0 (the library's arithmetic
// would give 0 times NaN), and no term exists over no value. A variable
// observed on every row always takes part, so a node of one row keeps the
// library's NaN.
//
// Why this order: pulling each group's count out of its sum keeps the
// library's shape (var_v divided by m - 1 in avevar and multiplied back by
// the same m - 1), so a term passes through no more roundings than it does in
// mixed_criterion.hpp's order (its division, the weight's product, at most
// p_c - 1 or p_k - 1 additions within and across groups, one product by its
// count), and the filter's bound of a child of N rows covers every count
// m <= N (mixed_bound.hpp). With one group per kind and m = N it is
// mixed_criterion.hpp's order.
#ifndef VORN_CRITERION_OBSERVED_CRITERION_HPP
#define VORN_CRITERION_OBSERVED_CRITERION_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"

namespace vorn {

inline bool is_missing(double value) { return value != value; }

// What a search makes of a NaN value: a value whose criterion is NaN (so no
// split is taken), or a missing value.
enum class NanValues : std::uint8_t { not_missing = 0, missing = 1 };

// A variable's quantity over the observed rows of a range, and their count.
struct ObservedTerm {
    double quantity;
    std::int32_t count;
};

// mixed_term over the rows of positions first..last (1-based, inclusive) of
// `row` whose value is not missing: when none is, mixed_term of the range
// itself; otherwise mixed_term of the observed values copied, in their order,
// into `observed` (room for last - first + 1 doubles).
ObservedTerm mixed_term(const double *row, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                        std::int32_t v, double *cells, double *observed);

// The criterion above from the p variables' quantities and counts over a
// range of `count` rows.
double observed_criterion_from_terms(const double *terms, const std::int32_t *counts, std::int32_t count,
                                     const MixedVariables &vars, std::int32_t divisor);

// The criterion of row positions first..last of a table of p rows (one per
// variable); cells holds largest_categories() doubles, terms and counts p
// entries each, observed last - first + 1 doubles.
double observed_node_criterion(const double *const *table, std::int32_t first, std::int32_t last,
                               const MixedVariables &vars, std::int32_t divisor, double *cells, double *terms,
                               std::int32_t *counts, double *observed);

}  // namespace vorn

#endif
