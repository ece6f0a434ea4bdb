// A pair's joint counts in a K x K table, K the largest code present: one pass
// over the pair's codes, then only the cells at present categories are read.
#ifndef VORN_MUTUAL_INFORMATION_PAIR_TABLE_HPP
#define VORN_MUTUAL_INFORMATION_PAIR_TABLE_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "mutual_information/category_levels.hpp"
#include "mutual_information/share_terms.hpp"

namespace vorn {

template <typename Code>
class PairTable {
public:
    // Nothing is allocated unless wanted.
    PairTable(bool wanted, std::uint32_t width)
        : cells_(wanted, std::size_t(width) * width), width_(width) {}

    bool missing() const { return cells_.missing(); }

    // The sum of the pair's terms, in ascending (a, b) order; the table is
    // all zero again on return.
    double pair(const VariablePair<Code> &pair, const CountShares &shares);

private:
    void count(const VariablePair<Code> &pair);

    ScratchBlock<std::int32_t> cells_;  // all zero between pairs
    std::uint32_t width_;
};

}  // namespace vorn

#endif
