// The categorical criterion of one child from its counts, with crit's
// operations in crit's order: each variable's entropy terms (the share of a
// count m as m additions of 1/N, shares.hpp, taking part above the share
// threshold) added in category order and negated, the variables' entropies
// added in variable order, then the product by the child's size N before the
// division by the divisor. A cell without a count has the share 0.0, which
// never takes part, so a caller may leave such cells out without changing a
// bit. Every search that scores a child from counts forms it here.
#ifndef VORN_CRITERION_CATEGORICAL_CHILD_HPP
#define VORN_CRITERION_CATEGORICAL_CHILD_HPP

#include <cstdint>

#include "criterion/shares.hpp"

namespace vorn {

// The sum over p variables of their entropies; add_terms(v, terms) adds
// variable v's entropy terms to `terms` (which starts at 0.0) in category
// order, with add_entropy_term.
template <typename AddTerms>
double entropy_sum(std::int32_t p, AddTerms add_terms) {
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) {
        double terms = 0.0;
        add_terms(v, terms);
        sum += -terms;
    }
    return sum;
}

// The child's criterion from its size and its entropy sum, divided by the
// node's size as every split criterion is.
inline double categorical_child_criterion(std::int64_t size, double entropy_sum, std::int32_t divisor) {
    return (static_cast<double>(size) * entropy_sum) / static_cast<double>(divisor);
}

}  // namespace vorn

#endif
