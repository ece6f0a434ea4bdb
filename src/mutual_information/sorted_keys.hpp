// A pair's joint counts from its n (first, second) keys, sorted and counted
// run by run: no table of K x K cells, whatever the number of categories.
#ifndef VORN_MUTUAL_INFORMATION_SORTED_KEYS_HPP
#define VORN_MUTUAL_INFORMATION_SORTED_KEYS_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "mutual_information/category_levels.hpp"
#include "mutual_information/share_terms.hpp"

namespace vorn {

template <typename Code>
class SortedKeys {
public:
    // Nothing is allocated unless wanted.
    SortedKeys(bool wanted, std::int32_t n) : keys_(wanted, std::size_t(n)) {}

    bool missing() const { return keys_.missing(); }

    // The n keys, lent to the level listing by sorting before any pair is
    // counted here.
    std::uint64_t *keys() { return keys_.get(); }

    // The sum of the pair's terms, in ascending (a, b) order.
    double pair(const VariablePair<Code> &pair, const CountShares &shares);

private:
    void sort(const VariablePair<Code> &pair);

    ScratchBlock<std::uint64_t> keys_;
};

}  // namespace vorn

#endif
