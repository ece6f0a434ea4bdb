// The node criterion with a category table that the caller owns: the same
// bits as crit, without one fatal dvector per variable, so that a host entry
// point can refuse a call whose table cannot be had.
#ifndef VORN_CRITERION_NODE_CRITERION_HPP
#define VORN_CRITERION_NODE_CRITERION_HPP

#include <cstdint>

namespace vorn {

// The value crit returns for these arguments. For kind >= 1 every variable's
// entropy is computed in cells, which holds at least kind doubles; otherwise
// cells is not read.
double node_criterion(double *const *table, std::int32_t first, std::int32_t last, std::int32_t p,
                      std::int32_t kind, std::int32_t divisor, double *cells);

// The same value in two steps, so that the variables' terms can be computed
// apart (on several threads) and then added up in crit's order: one
// variable's term (its variance, or its entropy computed in cells) over the
// row positions first..last of its row, and the node criterion from the p
// terms. The range must lie inside the node.
double criterion_term(const double *row, std::int32_t first, std::int32_t last, std::int32_t kind,
                      double *cells);
double criterion_from_terms(const double *terms, std::int32_t first, std::int32_t last,
                            std::int32_t p, std::int32_t kind, std::int32_t divisor);

}  // namespace vorn

#endif
