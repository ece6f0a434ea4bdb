/*
 * Turns the cuts a search has scored into its answer: a strict sweep picks one or none, and the
 * answer then takes either that cut's values or the node's own criterion with a default threshold.
 */
#include "split/answer.hpp"

#include <limits>

#include "foundation/one_based.hpp"
#include "ordering/index_sort.hpp"
#include "split/cut_rule.hpp"

namespace vorn {

const ScoredCut *first_strict_minimum(const ScoredCut *cuts, std::size_t count, double g) {
    const std::int64_t taken = first_strict_minimum(count, g, [&](std::size_t i) { return cuts[i].criterion; });
    return taken < 0 ? nullptr : cuts + taken;
}

SplitAnswer answer_for(const ScoredCut &cut) {
    SplitAnswer answer;
    answer.variable = cut.variable + 1;
    answer.threshold = cut.threshold;
    answer.criterion = cut.criterion;
    answer.left = cut.left;
    return answer;
}

// `left` keeps its initial 0, which marks that no cut was taken.
SplitAnswer no_cut_answer(double g, double default_threshold) {
    SplitAnswer answer;
    answer.variable = 1;
    answer.criterion = g;
    answer.threshold = default_threshold;
    return answer;
}

double default_threshold(const double *column, std::int32_t n, std::uint32_t *index) {
    index_sort(static_cast<std::uint32_t>(n), one_based(column), one_based(index));
    // The sorted index holds 1-based positions, hence the - 1. For column {5, 1, 3} it is {2, 3,
    // 1}, so the values are 3 and 5.
    return cut_threshold(column[index[1] - 1], column[index[2] - 1]);
}

SplitAnswer cutless_node_answer(double g) {
    return no_cut_answer(g, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace vorn
