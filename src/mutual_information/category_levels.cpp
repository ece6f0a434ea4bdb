/*
 * Lists the distinct codes of each variable in ascending order with their counts, packed one
 * variable after another in shared arrays. list passes the next free position through one of two
 * listing routines, column by column. missing has to be asked first, because a tally block that
 * could not be had would otherwise look like the choice to sort.
 */
#include "mutual_information/category_levels.hpp"

#include <algorithm>

namespace vorn {

template <typename Code>
LevelLists<Code>::LevelLists(std::size_t variables, std::size_t most_levels,
                             std::uint32_t width, bool by_counting)
    : start_(variables + 1), category_(most_levels * variables),
      count_(most_levels * variables), tally_(by_counting, 4 * std::size_t(width)),
      width_(width) {}

template <typename Code>
bool LevelLists<Code>::missing() const {
    return start_.missing() || category_.missing() || count_.missing() || tally_.missing();
}

template <typename Code>
void LevelLists<Code>::list(const Code *codes, std::int32_t p, std::int32_t n,
                            std::uint64_t *keys) {
    std::size_t next = 0;
    for (std::int32_t v = 0; v < p; ++v) {
        start_[std::size_t(v)] = next;
        const Code *column = codes + std::size_t(v) * std::size_t(n);
        next = tally_.present() ? list_by_counting(column, n, next)
                                : list_by_sorting(column, n, next, keys);
    }
    // The closing entry gives the last variable its size, as start[p] - start[p - 1].
    start_[std::size_t(p)] = next;
}

// Four tallies, taken in turn, so that runs of one code do not make each
// increment wait on the one before; each is returned to zero as it is read.
template <typename Code>
std::size_t LevelLists<Code>::list_by_counting(const Code *codes, std::int32_t n,
                                               std::size_t next) {
    std::int32_t *tally = tally_.get();
    const std::size_t width = width_;
    // With width 5, code 3 in row 6 goes to tally 2, cell 2 * 5 + 3 = 13; codes must be below
    // width.
    for (std::int32_t r = 0; r < n; ++r) ++tally[std::size_t(r & 3) * width + codes[r]];
    for (std::uint32_t a = 0; a < width_; ++a) {
        const std::int32_t count =
            (tally[a] + tally[width + a]) + (tally[2 * width + a] + tally[3 * width + a]);
        for (std::size_t part = 0; part < 4; ++part) tally[part * width + a] = 0;
        if (count == 0) continue;
        append(next++, a, count);
    }
    return next;
}

template <typename Code>
std::size_t LevelLists<Code>::list_by_sorting(const Code *codes, std::int32_t n,
                                              std::size_t next, std::uint64_t *keys) {
    for (std::int32_t r = 0; r < n; ++r) keys[r] = codes[r];
    std::sort(keys, keys + n);
    // Each run of equal keys is one level: 2 2 5 gives category 2 with count 2, then 5 with count
    // 1.
    for (std::int32_t r = 0; r < n;) {
        std::int32_t end = r + 1;
        while (end < n && keys[end] == keys[r]) ++end;
        append(next++, static_cast<std::uint32_t>(keys[r]), end - r);
        r = end;
    }
    return next;
}

template class LevelLists<std::uint8_t>;
template class LevelLists<std::uint16_t>;
template class LevelLists<std::uint32_t>;

}  // namespace vorn
