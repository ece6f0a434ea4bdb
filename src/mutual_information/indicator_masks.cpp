/*
 * Turns each variable's codes into one bit set per level, then obtains a pair's joint counts by
 * counting the bits two sets share, and sums the terms from those integers. The build step must
 * come before any pair is asked for, since pairs read the stored masks, and both steps find a
 * variable's masks through the same level offset. One buffer holds the counts of the current pair
 * and the next pair overwrites it, so two pairs cannot be counted at once on the same object.
 */
#include "mutual_information/indicator_masks.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mutual_information/common_bits.hpp"

namespace vorn {

namespace {

// Bit b set when codes[b] is the category, for b < count <= 64.
template <typename Code>
std::uint64_t equal_bits(const Code *codes, std::int32_t count, std::uint32_t category) {
    std::uint64_t bits = 0;
    for (std::int32_t b = 0; b < count; ++b)
        bits |= std::uint64_t(codes[b] == category) << b;
    return bits;
}

#if defined(__SSE2__)
// The same for one-byte codes, sixteen codes per comparison.
template <>
std::uint64_t equal_bits(const std::uint8_t *codes, std::int32_t count, std::uint32_t category) {
    // A short last word takes the byte loop, because the vector path loads 64 codes and would read
    // past the column.
    if (count < 64) {
        std::uint64_t bits = 0;
        for (std::int32_t b = 0; b < count; ++b)
            bits |= std::uint64_t(codes[b] == category) << b;
        return bits;
    }
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(category));
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + 16 * part));
        // The comparison yields one bit per byte, lowest byte first, so part 2 shifted by 32 puts
        // codes 32..47 at bits 32..47.
        const auto equal = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        bits |= std::uint64_t(equal) << (16 * part);
    }
    return bits;
}
#endif

}  // namespace

template <typename Code>
IndicatorMasks<Code>::IndicatorMasks(bool wanted, std::int32_t n, std::size_t variables,
                                     std::size_t most_levels)
    : masks_(wanted, most_levels * variables * ((std::size_t(n) + 63) / 64)),
      pair_counts_(wanted, most_levels * most_levels), words_((std::size_t(n) + 63) / 64) {}

// One 64-bit word of every mask of a variable at a time.
template <typename Code>
void IndicatorMasks<Code>::build(const Code *codes, std::int32_t p, std::int32_t n,
                                 const LevelLists<Code> &levels) {
    for (std::int32_t v = 0; v < p; ++v) {
        const Code *column = codes + std::size_t(v) * std::size_t(n);
        const Levels own = levels.of(v);
        std::uint64_t *masks = masks_.get() + levels.start(v) * words_;
        for (std::size_t w = 0; w < words_; ++w) {
            const std::size_t first = w * 64;
            // The last word may be partial: with n = 130 there are 3 words, and the third has
            // first = 128 and count = 2. Its upper bits stay zero, so whole words can be
            // intersected without masking off a tail.
            const auto count =
                static_cast<std::int32_t>(std::min<std::size_t>(64, std::size_t(n) - first));
            for (std::size_t x = 0; x < own.size; ++x)
                masks[x * words_ + w] = equal_bits(column + first, count, own.category[x]);
        }
    }
}

// Intersects the masks of all levels but the last of each variable; the last
// column of each row is what its marginal count leaves, and the last row what
// the column marginals leave.
template <typename Code>
template <bool popcount_instruction>
void IndicatorMasks<Code>::count_pair(const std::uint64_t *row_masks,
                                      const std::uint64_t *column_masks, const Levels &rows,
                                      const Levels &columns) {
    std::int32_t *counts = pair_counts_.get();
    // With n > 0 each variable has at least one level, so neither subtraction wraps.
    const std::size_t last_row = rows.size - 1, last_column = columns.size - 1;
    // The last row starts as the column marginals and loses every other row in turn. With row
    // counts 3, 5, column counts 4, 4 and one intersection of 1, the first row becomes 1, 2 and
    // the last row 3, 2.
    for (std::size_t y = 0; y < columns.size; ++y)
        counts[last_row * columns.size + y] = columns.count[y];
    for (std::size_t x = 0; x < last_row; ++x) {
        std::int32_t *row = counts + x * columns.size;
        std::int32_t rest = rows.count[x];
        for (std::size_t y = 0; y < last_column; ++y) {
            const std::uint64_t *first = row_masks + x * words_;
            const std::uint64_t *second = column_masks + y * words_;
            row[y] = popcount_instruction ? count_common_bits_popcnt(first, second, words_)
                                          : count_common_bits(first, second, words_);
            rest -= row[y];
        }
        // Each observation lies in exactly one level of the column variable, so what is left of
        // the row's marginal belongs here. It must be set before the subtraction below, which
        // reads the full row.
        row[last_column] = rest;
        for (std::size_t y = 0; y < columns.size; ++y)
            counts[last_row * columns.size + y] -= row[y];
    }
}

template <typename Code>
double IndicatorMasks<Code>::pair(std::int32_t i, std::int32_t j, const LevelLists<Code> &levels,
                                  const CountShares &shares, bool popcount_instruction) {
    const Levels rows = levels.of(i);
    const Levels columns = levels.of(j);
    const std::uint64_t *row_masks = masks_.get() + levels.start(i) * words_;
    const std::uint64_t *column_masks = masks_.get() + levels.start(j) * words_;
    if (popcount_instruction)
        count_pair<true>(row_masks, column_masks, rows, columns);
    else
        count_pair<false>(row_masks, column_masks, rows, columns);
    TermSum sum{shares.table()};
    const std::int32_t *counts = pair_counts_.get();
    for (std::size_t x = 0; x < rows.size; ++x) {
        if (!shares.passes(rows.count[x])) continue;
        const std::int32_t *row = counts + x * columns.size;
        // The column marginal needs no test, as it is never smaller than the joint count.
        for (std::size_t y = 0; y < columns.size; ++y)
            if (shares.passes(row[y])) sum.add(row[y], rows.count[x], columns.count[y]);
    }
    return sum.sum;
}

template class IndicatorMasks<std::uint8_t>;
template class IndicatorMasks<std::uint16_t>;
template class IndicatorMasks<std::uint32_t>;

}  // namespace vorn
