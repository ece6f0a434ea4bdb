// Each variable's levels: its categories present, ascending, with the number
// of observations in each (its marginal counts, the same in every pair).
#ifndef VORN_MUTUAL_INFORMATION_CATEGORY_LEVELS_HPP
#define VORN_MUTUAL_INFORMATION_CATEGORY_LEVELS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/scratch_block.hpp"

namespace vorn {

struct Levels {
    const std::uint32_t *category;
    const std::int32_t *count;
    std::size_t size;

    // The position of a category present.
    std::size_t index_of(std::uint32_t wanted) const {
        return std::size_t(std::lower_bound(category, category + size, wanted) - category);
    }
};

// The two variables of a pair, as the ways of counting read them: n codes
// each, and their levels (the first's are the rows of the pair's counts).
template <typename Code>
struct VariablePair {
    const Code *first;
    const Code *second;
    std::int32_t n;
    Levels rows;
    Levels columns;
};

// The levels of all p variables, one after another. They are listed either
// by counting into tallies of `width` categories or, when the categories are
// far more than the observations, by sorting the codes.
template <typename Code>
class LevelLists {
public:
    LevelLists(std::size_t variables, std::size_t most_levels, std::uint32_t width,
               bool by_counting);

    bool missing() const;

    // Lists the levels of the p variables of the column-major n x p codes;
    // listing by sorting uses keys (n elements) as its scratch.
    void list(const Code *codes, std::int32_t p, std::int32_t n, std::uint64_t *keys);

    Levels of(std::int32_t v) const {
        const std::size_t first = start_[std::size_t(v)];
        return {category_.get() + first, count_.get() + first, start_[std::size_t(v) + 1] - first};
    }
    // The position of variable v's first level among the levels of all.
    std::size_t start(std::int32_t v) const { return start_[std::size_t(v)]; }

private:
    std::size_t list_by_counting(const Code *codes, std::int32_t n, std::size_t next);
    std::size_t list_by_sorting(const Code *codes, std::int32_t n, std::size_t next,
                                std::uint64_t *keys);
    void append(std::size_t next, std::uint32_t category, std::int32_t count) {
        category_[next] = category;
        count_[next] = count;
    }

    ScratchBlock<std::size_t> start_;       // variable v's levels: [start[v], start[v + 1])
    ScratchBlock<std::uint32_t> category_;  // ascending categories present
    ScratchBlock<std::int32_t> count_;      // observations in each level
    ScratchBlock<std::int32_t> tally_;      // 4 x width counters, zero between variables
    std::uint32_t width_;
};

}  // namespace vorn

#endif
