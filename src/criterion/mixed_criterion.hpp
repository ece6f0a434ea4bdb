// The node criterion of a table whose variables are of either kind, each
// weighted.
//
// Each variable contributes the quantity the library already computes for
// its kind over the node's rows, in the order the rows are given: the two-pass
// unbiased variance (avevar's arithmetic) of a continuous variable, the
// entropy of a categorical one (range_entropy's: shares by repeated addition
// of 1/N, the 1e-5 share threshold, cells in code order). With N rows and
// divisor d, the operations are, in this order:
//
//   S_C = sum over the continuous variables, in column order, of fl(w_v * var_v)
//   C   = fl((N - 1) * S_C)
//   S_K = sum over the categorical variables, in column order, of fl(w_v * H_v)
//   K   = fl(N * S_K)
//   criterion = fl(fl(C + K) / d)
//
// each sum a recursive sum from 0.0. When the table has no variable of one
// kind, that kind's group is not formed and its addition is not made: the
// criterion is fl(C / d) or fl(K / d) (0.0 / d without any variable).
//
// Why the groups: the continuous criterion of the library is
// fl(fl((N - 1) * sum_v var_v) / d) and the categorical one
// fl(fl(N * sum_v H_v) / d). With every variable of one kind and every weight
// 1, fl(1 * x) is x for every double (signed zeros and NaN included), so S_C
// (or S_K) is the library's sum term for term, and the criterion is the
// library's criterion of that kind, bit for bit. Multiplying each term by its
// own count (w_v (N - 1) var_v) would change those bits.
//
// A variable's term in the sense of its share of the criterion is therefore
// (N - 1) var_v or N H_v: its within-node sum of squared deviations, or N
// times its entropy. Weights are >= 0; a zero-weight variable adds an exact
// zero (its term is finite on any node of two or more finite values) and can
// still be split on.
//
// Default weights (for a mixed table): w_v = 1 / (the variable's term over all
// rows of the root), each term formed on its own, fl((n - 1) * var_v) or
// fl(n * H_v); 0 for a variable that is constant at the root (every value
// equal, or every code in one category: its computed term need not be 0,
// since N additions of 1/N need not make a share of 1, nor need the
// deviations of equal values from their two-pass mean vanish), and 0 where
// the term is not positive or its reciprocal not finite. The root's criterion with divisor 1 is then the
// number of non-constant variables, up to rounding, and a split's decrease
// reads in variables' worth of impurity. For an all-continuous table the
// default weights are those of `scale = TRUE` (each column divided by its
// standard deviation, so each sum of squares by (n - 1) var_v) divided by
// n - 1: every candidate's criterion is the same positive multiple of the
// scaled one, so both choose the same splits in exact arithmetic; the bits
// differ, since scaling rounds the data before the two-pass variance while a
// weight multiplies its result.
#ifndef VORN_CRITERION_MIXED_CRITERION_HPP
#define VORN_CRITERION_MIXED_CRITERION_HPP

#include <cstdint>

namespace vorn {

enum class VariableKind : std::uint8_t {
    continuous = 0,  // within sum of squares; split by cuts along its values
    ordered = 1,     // category codes 1..k, entropy; split by cuts along its codes
    unordered = 2,   // category codes 1..k, entropy; split by subsets of its levels
};

inline bool is_categorical(VariableKind kind) { return kind != VariableKind::continuous; }

// The variables of a table: p entries each, in column order; a view of
// memory the caller owns.
struct MixedVariables {
    std::int32_t p = 0;
    const VariableKind *kinds = nullptr;
    const std::int32_t *categories = nullptr;  // k_v >= 1 of a categorical variable; not read otherwise
    const double *weights = nullptr;           // w_v >= 0
    // Null, or p flags: an unordered factor whose flag is set is split by the
    // prefixes of its level ordering only, whatever the levels present.
    const std::uint8_t *prefix_flags = nullptr;

    bool prefixes_only(std::int32_t v) const { return prefix_flags != nullptr && prefix_flags[v] != 0; }

    bool any_continuous() const;
    bool any_categorical() const;
    // The most categories of any categorical variable; 0 without one.
    std::int32_t largest_categories() const;
};

// Variable v's quantity over row positions first..last (1-based, inclusive)
// of `row` (0-based storage): avevar's variance, or range_entropy's entropy
// with categories[v] cells in `cells`. This is the one place where the
// library's per-variable arithmetic enters the mixed criterion.
double mixed_term(const double *row, std::int32_t first, std::int32_t last, const MixedVariables &vars,
                  std::int32_t v, double *cells);

// The criterion above from the p variables' quantities over a range of
// `count` rows. A table of one kind with unit weights is combined by the
// library's own code (criterion_from_terms): the values are the same as the
// groups', and even which of several NaN terms propagates, which the order
// of a commutative addition's operands decides, is then today's.
double mixed_criterion_from_terms(const double *terms, std::int32_t count, const MixedVariables &vars,
                                  std::int32_t divisor);

// The criterion of row positions first..last of a table of p rows (one per
// variable), through mixed_criterion_from_terms; cells holds
// largest_categories() doubles, terms p.
double mixed_node_criterion(const double *const *table, std::int32_t first, std::int32_t last,
                            const MixedVariables &vars, std::int32_t divisor, double *cells, double *terms);

// Whether every value of a column of n values is equal (continuous), or every
// code reads as one category (categorical).
bool constant_column(const double *column, std::int32_t n, VariableKind kind);

// The default weights of a table of n >= 1 rows, column-major (row i of
// variable v at i + v n), into weights[0..p-1]; vars.weights is not read.
// cells holds largest_categories() doubles.
void default_variable_weights(const double *columns, std::int32_t n, const MixedVariables &vars,
                              double *weights, double *cells);

// The default weight of variable v, whose n values are `column`.
double default_variable_weight(const double *column, std::int32_t n, const MixedVariables &vars, std::int32_t v,
                               double *cells);

}  // namespace vorn

#endif
