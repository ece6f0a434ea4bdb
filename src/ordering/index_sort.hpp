// The index sort inside the library: the exported indexx's order, entry for
// entry, with a work stack the caller owns, so that no sort ever allocates,
// and none can end the process.
#ifndef VORN_ORDERING_INDEX_SORT_HPP
#define VORN_ORDERING_INDEX_SORT_HPP

#include <cstdint>

namespace vorn {

// Fills index[1..n] (n >= 1) as indexx does, using stack[1..stack_size] for
// its pending ranges, two positions each. False when a partition finds the
// stack full: that happens exactly where indexx, whose stack has 50
// positions, stops, with the index vector then as indexx leaves it.
bool index_sort(std::uint32_t n, const double *values, std::uint32_t *index, std::int32_t *stack,
                std::int32_t stack_size);

// Room for every pending range of any n below 2^32: each range that waits
// at least halves the range in hand, so at most 31 wait at once.
inline constexpr std::int32_t full_stack_size = 64;

// The same order for any n >= 1, on a stack of full_stack_size positions of
// its own; it never fails.
void index_sort(std::uint32_t n, const double *values, std::uint32_t *index);

}  // namespace vorn

#endif
