#include "split/value_order.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace vorn {

namespace {

// Digits of 11 bits (six passes at most) for large sorts, of 8 bits (eight)
// below 2^16 values, where wide histograms would cost more than the values.
struct Digits {
    int bits, count;
    std::uint32_t buckets() const { return 1u << bits; }
};
constexpr Digits wide{11, 6}, narrow{8, 8};
Digits digits_for(std::size_t n) { return n >= (std::size_t{1} << 16) ? wide : narrow; }

// Unsigned key whose order is the order of the doubles: negative values have
// every bit flipped, others only the sign bit.
std::uint64_t sort_key(double x) {
    const auto b = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t mask =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(b) >> 63) | (1ull << 63);
    return b ^ mask;
}

double key_value(std::uint64_t key) {
    const std::uint64_t b = (key >> 63) ? key ^ (1ull << 63) : ~key;
    return std::bit_cast<double>(b);
}

}  // namespace

bool ValueOrderScratch::allocate(std::int32_t count) {
    n = count;
    const auto size = static_cast<std::size_t>(count > 0 ? count : 0) + 1;
    // Room for either digit width, so that any smaller sort fits too.
    const std::size_t cells = std::max<std::size_t>(static_cast<std::size_t>(wide.count) * wide.buckets(),
                                                    static_cast<std::size_t>(narrow.count) * narrow.buckets());
    return records.allocate_paged(size) && spare.allocate_paged(size) && counts.allocate(cells);
}

void ascending_order(const double *values, std::int32_t count, ValueOrderScratch &scratch,
                     std::uint32_t *order, double *sorted) {
    const auto n = static_cast<std::size_t>(count);
    SortRecord *from = scratch.spare.get(), *to = scratch.records.get();

    // All digit histograms in one pass; a digit that every key shares needs
    // no pass. The first pass reads the values themselves and the last one
    // writes the results.
    const Digits digits = digits_for(n);
    const int digit_bits = digits.bits, digit_count = digits.count;
    const std::uint32_t buckets = digits.buckets();
    std::uint32_t *counts = scratch.counts.get();
    std::memset(counts, 0, static_cast<std::size_t>(digit_count) * buckets * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = sort_key(values[i]);
        for (int d = 0; d < digit_count; ++d)
            ++counts[d * buckets + ((key >> (d * digit_bits)) & (buckets - 1))];
    }
    int passes[8];
    int pass_count = 0;
    const std::uint64_t first_key = n == 0 ? 0 : sort_key(values[0]);
    for (int d = 0; d < digit_count; ++d)
        if (n != 0 && counts[d * buckets + ((first_key >> (d * digit_bits)) & (buckets - 1))] != n)
            passes[pass_count++] = d;
    if (pass_count == 0) {
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = static_cast<std::uint32_t>(i);
            sorted[i] = values[i];
        }
        return;
    }
    for (int k = 0; k < pass_count; ++k) {
        const int shift = passes[k] * digit_bits;
        std::uint32_t *histogram = counts + passes[k] * buckets;
        std::uint32_t start = 0;
        for (std::uint32_t b = 0; b < buckets; ++b) {
            const std::uint32_t c = histogram[b];
            histogram[b] = start;
            start += c;
        }
        const bool last = k + 1 == pass_count;
        for (std::size_t i = 0; i < n; ++i) {
            const SortRecord record = k == 0 ? SortRecord{sort_key(values[i]), i} : from[i];
            const std::uint32_t slot = histogram[(record.key >> shift) & (buckets - 1)]++;
            if (last) {
                order[slot] = static_cast<std::uint32_t>(record.index);
                sorted[slot] = key_value(record.key);
            } else {
                to[slot] = record;
            }
        }
        std::swap(from, to);
    }
}

}  // namespace vorn
