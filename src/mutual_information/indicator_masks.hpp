// A pair's joint counts from indicator masks: one bit set over the
// observations per level, the count of a cell the common bits of two masks.
// Worth it for few categories, where a pair needs few intersections of n / 64
// words each.
#ifndef VORN_MUTUAL_INFORMATION_INDICATOR_MASKS_HPP
#define VORN_MUTUAL_INFORMATION_INDICATOR_MASKS_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "mutual_information/category_levels.hpp"
#include "mutual_information/share_terms.hpp"

namespace vorn {

template <typename Code>
class IndicatorMasks {
public:
    // Nothing is allocated unless wanted; most_levels bounds any variable's.
    IndicatorMasks(bool wanted, std::int32_t n, std::size_t variables, std::size_t most_levels);

    bool missing() const { return masks_.missing() || pair_counts_.missing(); }

    // Sets bit r of the mask of level x when observation r is in category x.
    void build(const Code *codes, std::int32_t p, std::int32_t n, const LevelLists<Code> &levels);

    // The sum of the pair's terms, in ascending (a, b) order.
    double pair(std::int32_t i, std::int32_t j, const LevelLists<Code> &levels,
                const CountShares &shares, bool popcount_instruction);

private:
    template <bool popcount_instruction>
    void count_pair(const std::uint64_t *row_masks, const std::uint64_t *column_masks,
                    const Levels &rows, const Levels &columns);

    ScratchBlock<std::uint64_t> masks_;       // `words` words per level, levels in listing order
    ScratchBlock<std::int32_t> pair_counts_;  // one pair's counts, levels x levels
    std::size_t words_;                       // 64-bit words per mask
};

}  // namespace vorn

#endif
