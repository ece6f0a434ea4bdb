// A split's surrogates for a node held in pieces: each other variable's
// candidate found by the engine's own surrogate search over that variable's
// column and the primary's side of each row, gathered on their own, and the
// kept candidates ranked by the engine's rule (missing_values.hpp gives the
// semantics). The search sees a node of two columns, the primary's sides as
// a rule on a column of their own beside the variable; a variable's
// candidate depends on nothing else, so it is the one the whole node's
// search finds.
#ifndef VORN_SPLIT_PIECE_SURROGATES_HPP
#define VORN_SPLIT_PIECE_SURROGATES_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "foundation/status.hpp"
#include "split/missing_values.hpp"
#include "split/subset_rule.hpp"

namespace vorn {

// Variable values[0..count-1]'s candidate for the primary whose side of
// each row is `sides` (RowSide::none where it misses the split variable):
// `kept` when it sends two or more rows each way and beats the blind rule;
// a factor's level sides into level_sides (`categories` of them). The
// candidate's variable is left 0. Status::out_of_memory when its scratch
// cannot be had.
Status piece_surrogate(const double *values, const RowSide *sides, std::int32_t count, VariableKind kind,
                       std::int32_t categories, bool &kept, Surrogate &candidate, LevelSide *level_sides);

// Of `count` kept candidates of distinct variables (each with its variable
// and agreement set), the positions of the first min(count, capacity) in
// rank order into `order`; returns their number.
std::int32_t rank_piece_surrogates(const Surrogate *candidates, std::int32_t count, std::int32_t capacity,
                                   std::int32_t *order);

}  // namespace vorn

#endif
