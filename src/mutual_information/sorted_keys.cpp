/*
 * Packs each observation's two categories into one integer, sorts these keys and reads every joint
 * count off as the length of a run. The key buffer is refilled for each pair, so nothing left in
 * it by earlier use matters.
 */
#include "mutual_information/sorted_keys.hpp"

#include <algorithm>

namespace vorn {

// The first category goes in the high half, so that key order is (a, b)
// order.
template <typename Code>
void SortedKeys<Code>::sort(const VariablePair<Code> &pair) {
    std::uint64_t *keys = keys_.get();
    const Code *first = pair.first, *second = pair.second;
    for (std::int32_t r = 0; r < pair.n; ++r)
        keys[r] = (std::uint64_t(first[r]) << 32) | std::uint64_t(second[r]);
    std::sort(keys, keys + pair.n);
}

// One term per run of equal keys.
template <typename Code>
double SortedKeys<Code>::pair(const VariablePair<Code> &pair, const CountShares &shares) {
    sort(pair);
    const std::uint64_t *keys = keys_.get();
    const std::int32_t n = pair.n;
    TermSum sum{shares.table()};
    std::size_t x = 0;
    for (std::int32_t r = 0; r < n;) {
        std::int32_t end = r + 1;
        while (end < n && keys[end] == keys[r]) ++end;
        const std::int32_t count = end - r;
        if (shares.passes(count)) {
            // Keys ascend, so the first category never goes back and x only moves forward across
            // runs.
            const auto a = static_cast<std::uint32_t>(keys[r] >> 32);
            while (pair.rows.category[x] != a) ++x;
            // The cast keeps the low half, the second category. It starts over with each new first
            // category, so it is looked up rather than followed by a cursor.
            const std::size_t y = pair.columns.index_of(static_cast<std::uint32_t>(keys[r]));
            sum.add(count, pair.rows.count[x], pair.columns.count[y]);
        }
        r = end;
    }
    return sum.sum;
}

template class SortedKeys<std::uint8_t>;
template class SortedKeys<std::uint16_t>;
template class SortedKeys<std::uint32_t>;

}  // namespace vorn
