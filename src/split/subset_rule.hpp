// The rules every search of subset splits shares: which partitions of an
// unordered factor's levels are candidates, in which order they are met, and
// where each category goes.
//
// A candidate parts the levels present at the node into two non-empty sets;
// the side holding the lowest present level (in code order) is the left one.
// Up to largest_exhaustive_subset_levels levels present every partition is a
// candidate, ranked by the binary number of the left set over the other
// present levels (bit i for the (i + 2)-th), so rank 0 sends the lowest level
// alone to the left and rank 2^(L-1) - 2 keeps only the highest level on the
// right. Above that, or when a variable asks for them only, the candidates
// are the L - 1 prefixes of an ordering of the levels (level_order.hpp),
// ranked by their length; the side reported left is still the one holding
// the lowest present level. Of equal criteria the lowest rank wins.
#ifndef VORN_SPLIT_SUBSET_RULE_HPP
#define VORN_SPLIT_SUBSET_RULE_HPP

#include <cstdint>

namespace vorn {

// The most levels present for which every partition is a candidate (at most
// 2^15 - 1 = 32,767 candidates).
inline constexpr std::int32_t largest_exhaustive_subset_levels = 16;

// Whether every partition of `present` levels is a candidate; otherwise the
// prefixes of the level ordering are.
inline bool exhaustive_subsets(std::int32_t present, bool prefixes_only = false) {
    return !prefixes_only && present <= largest_exhaustive_subset_levels;
}

// Where a category of an unordered factor goes; absent: not present at the node.
enum class LevelSide : std::uint8_t { absent = 0, left = 1, right = 2 };

// Whether `code` (one of the present `levels`, ascending) goes left under an
// exhaustive candidate's rank.
inline bool left_under_rank(const std::int32_t *levels, std::int32_t present, std::uint32_t rank, std::int32_t code) {
    if (code == levels[0]) return true;
    for (std::int32_t l = 1; l < present; ++l)
        if (code == levels[l]) return ((rank >> (l - 1)) & 1u) != 0;
    return false;
}

}  // namespace vorn

#endif
