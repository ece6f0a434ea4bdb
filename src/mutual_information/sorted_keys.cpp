#include "mutual_information/sorted_keys.hpp"

#include <algorithm>

namespace vorn {

// The first category goes in the high half, so that key order is (a, b)
// order; one term per run of equal keys.
template <typename Code>
double SortedKeys<Code>::pair(const Code *first, const Code *second, std::int32_t n,
                              const Levels &rows, const Levels &columns,
                              const CountShares &shares) {
    std::uint64_t *keys = keys_.get();
    for (std::int32_t r = 0; r < n; ++r)
        keys[r] = (std::uint64_t(first[r]) << 32) | std::uint64_t(second[r]);
    std::sort(keys, keys + n);

    TermSum sum{shares.table()};
    std::size_t x = 0;
    for (std::int32_t r = 0; r < n;) {
        std::int32_t end = r + 1;
        while (end < n && keys[end] == keys[r]) ++end;
        const std::int32_t count = end - r;
        if (shares.passes(count)) {
            const auto a = static_cast<std::uint32_t>(keys[r] >> 32);
            while (rows.category[x] != a) ++x;
            const std::size_t y = columns.index_of(static_cast<std::uint32_t>(keys[r]));
            sum.add(count, rows.count[x], columns.count[y]);
        }
        r = end;
    }
    return sum.sum;
}

template class SortedKeys<std::uint8_t>;
template class SortedKeys<std::uint16_t>;
template class SortedKeys<std::uint32_t>;

}  // namespace vorn
