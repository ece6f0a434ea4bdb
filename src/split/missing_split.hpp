// One node with missing values: its split over the rows observed on each
// variable and the split's surrogates (missing_values.hpp), by the fast
// searches. The straightforward split is mixed_reference_split with missing
// values; the straightforward surrogates, which no search falls back on,
// live in the tests (tests/cpp/straightforward_surrogates.hpp).
#ifndef VORN_SPLIT_MISSING_SPLIT_HPP
#define VORN_SPLIT_MISSING_SPLIT_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "split/missing_values.hpp"
#include "split/mixed_answer.hpp"
#include "split/mixed_search.hpp"
#include "split/surrogate_rules.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// The split of a node on its own with NaN values missing (mixed_split with
// options.missing) and, when one is taken, its surrogates into `list`
// (capacity the most surrogates kept, categories at least the largest of any
// variable); `sides` receives a subset split's sides. With no split the
// list is empty. Refused, as mixed_split refuses, when scratch cannot be had.
MixedAnswer missing_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                          const PrefixOrdering *ordering, LevelSide *sides, SurrogateList &list,
                          SearchStats *stats = nullptr);

// The primary split a taken answer stands for; `last_left` is a cut's
// largest observed value on the left.
PrimarySplit primary_of(const MixedVariables &vars, const MixedAnswer &answer, const LevelSide *sides,
                        double last_left);

}  // namespace vorn

#endif
