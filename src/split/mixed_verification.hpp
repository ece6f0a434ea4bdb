// The literal mixed criterion of the candidates the filter keeps: each child
// gathered and scored with the mixed criterion's own arithmetic
// (mixed_criterion.hpp), the node's n as divisor, left child first.
#ifndef VORN_SPLIT_MIXED_VERIFICATION_HPP
#define VORN_SPLIT_MIXED_VERIFICATION_HPP

#include <cstddef>
#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "split/mixed_answer.hpp"
#include "split/mixed_search.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// criteria[c] for the cuts at left sizes lefts[0..count-1] (count at most
// MixedSearchMemory::largest_batch) of the variable whose index sort's
// order (0-based rows) is `index`: every variable's values gathered in that
// order and each child's quantities taken over its positions. The work is
// shared by variable among `workers` workers; the bits do not depend on it.
void literal_cut_criteria(const NodeData &data, const MixedVariables &vars, const std::uint32_t *index,
                          const std::int32_t *lefts, std::size_t count, MixedSearchMemory &memory,
                          std::int32_t workers, const MixedSearchOptions &options, double *criteria);

// The criterion of one subset candidate of unordered factor j whose
// categories go to `sides`: each child's rows in the node's order.
double literal_subset_criterion(const NodeData &data, const MixedVariables &vars, std::int32_t j,
                                const LevelSide *sides, MixedSearchMemory &memory, std::int32_t workers,
                                const MixedSearchOptions &options);

}  // namespace vorn

#endif
