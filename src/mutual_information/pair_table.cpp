/*
 * Tallies a pair's observations into a persistent table, then walks the cells where present
 * categories of both variables meet, summing terms and clearing as it goes. Tallying only
 * increments, so each pair depends on the one before having zeroed all it touched.
 */
#include "mutual_information/pair_table.hpp"

namespace vorn {

template <typename Code>
void PairTable<Code>::count(const VariablePair<Code> &pair) {
    std::int32_t *table = cells_.get();
    const Code *first = pair.first, *second = pair.second;
    const std::size_t width = width_;
    const std::int32_t n = pair.n;
    // Row-major position: with width 3, the codes (2, 1) go to cell 7.
    for (std::int32_t r = 0; r < n; ++r) ++table[std::size_t(first[r]) * width + second[r]];
}

// Each visited cell is returned to zero for the next pair; the cells of
// absent categories were never counted into.
template <typename Code>
double PairTable<Code>::pair(const VariablePair<Code> &pair, const CountShares &shares) {
    count(pair);
    std::int32_t *table = cells_.get();
    const std::size_t width = width_;
    const Levels &rows = pair.rows, &columns = pair.columns;
    TermSum sum{shares.table()};
    for (std::size_t x = 0; x < rows.size; ++x) {
        std::int32_t *row = table + std::size_t(rows.category[x]) * width;
        const bool row_passes = shares.passes(rows.count[x]);
        for (std::size_t y = 0; y < columns.size; ++y) {
            std::int32_t &cell = row[columns.category[y]];
            if (row_passes && shares.passes(cell)) sum.add(cell, rows.count[x], columns.count[y]);
            // Cleared even when the row or the cell fails the threshold, or the leftover count
            // would be added to a later pair's.
            cell = 0;
        }
    }
    return sum.sum;
}

template class PairTable<std::uint8_t>;
template class PairTable<std::uint16_t>;
template class PairTable<std::uint32_t>;

}  // namespace vorn
