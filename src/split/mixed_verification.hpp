// The literal mixed criterion of the candidates the filter keeps: each child
// gathered and scored with the mixed criterion's own arithmetic
// (mixed_criterion.hpp), the node's n as divisor, left child first.
#ifndef VORN_SPLIT_MIXED_VERIFICATION_HPP
#define VORN_SPLIT_MIXED_VERIFICATION_HPP

#include <cstddef>
#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/worker_threads.hpp"
#include "split/mixed_answer.hpp"
#include "split/mixed_search.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// criteria[c] for the cuts at left sizes lefts[0..count-1] (count at most
// MixedSearchMemory::largest_batch) of the variable whose index sort's
// order (0-based rows, `rows` of them: all the node's, or with missing
// values those observed on the variable) is `index`: every variable's
// values gathered in that order and each child's quantities taken over its
// positions (its observed values, with options.missing), `rows` the
// divisor. The work is shared by variable among the workers of
// options.workers it keeps busy; the bits do not depend on them. A stopped
// call leaves criteria unfinished.
void literal_cut_criteria(const NodeData &data, const MixedVariables &vars, const std::uint32_t *index,
                          std::int32_t rows, const std::int32_t *lefts, std::size_t count, MixedSearchMemory &memory,
                          const MixedSearchOptions &options, double *criteria);

// The criterion of one subset candidate of unordered factor j whose
// categories go to `sides`: each child's rows in the node's order (with
// options.missing, of the rows observed on j, their number the divisor).
double literal_subset_criterion(const NodeData &data, const MixedVariables &vars, std::int32_t j,
                                const LevelSide *sides, MixedSearchMemory &memory, const MixedSearchOptions &options);

}  // namespace vorn

#endif
