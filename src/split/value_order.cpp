#include "split/value_order.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace vorn {

namespace {

// Digits of 9 bits for large sorts (512 buckets, whose lines stay in the
// first-level cache while a pass scatters into them), of 8 bits below 2^16
// values: as many as cover the 64 bits, of which the whole sort passes over
// at most `top` (36 or 32 bits, those at the top of the bits where the keys
// differ) and finishes the rest within the runs that share them.
struct Digits {
    int bits, count, top;
    std::uint32_t buckets() const { return 1u << bits; }
};
constexpr Digits wide{9, 8, 4}, narrow{8, 8, 4};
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

namespace {

// Turns a digit's histogram into each bucket's first slot (an exclusive
// prefix sum), the slots a stable pass hands out in turn.
void bucket_starts(std::uint32_t *histogram, std::uint32_t buckets) {
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
        const std::uint32_t c = histogram[b];
        histogram[b] = start;
        start += c;
    }
}

// Sorts the records from[0..m) stably by key, digit by digit over the bits
// where their keys differ (none: they keep their order), into order and
// sorted; `to` is scratch of m records and `counts` of the digit histograms.
void radix_records(SortRecord *from, SortRecord *to, std::size_t m, std::uint32_t *counts, std::uint32_t *order,
                   double *sorted) {
    std::uint64_t all = ~0ull, any = 0;
    for (std::size_t i = 0; i < m; ++i) all &= from[i].key, any |= from[i].key;
    const std::uint64_t varying = any & ~all;
    if (varying == 0) {
        for (std::size_t i = 0; i < m; ++i) {
            order[i] = static_cast<std::uint32_t>(from[i].index);
            sorted[i] = key_value(from[i].key);
        }
        return;
    }
    const int low = std::countr_zero(varying), high = 63 - std::countl_zero(varying);
    const Digits digits = digits_for(m);
    const std::uint32_t buckets = digits.buckets();
    const int pass_count = (high - low) / digits.bits + 1;
    std::memset(counts, 0, static_cast<std::size_t>(pass_count) * buckets * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < m; ++i)
        for (int d = 0; d < pass_count; ++d)
            ++counts[d * buckets + ((from[i].key >> (low + d * digits.bits)) & (buckets - 1))];
    for (int d = 0; d < pass_count; ++d) {
        const int shift = low + d * digits.bits;
        std::uint32_t *histogram = counts + d * buckets;
        bucket_starts(histogram, buckets);
        const bool last = d + 1 == pass_count;
        for (std::size_t i = 0; i < m; ++i) {
            const SortRecord record = from[i];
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

// Positions 0..m-1 of order and sorted, whose keys agree above bit `shift`,
// sorted stably by their whole keys: a few by straight insertion, more by
// digits in the scratch records.
void sort_run(std::uint32_t *order, double *sorted, std::size_t m, ValueOrderScratch &scratch) {
    constexpr std::size_t few = 32;
    if (m <= few) {
        for (std::size_t i = 1; i < m; ++i) {
            const double value = sorted[i];
            const std::uint64_t key = sort_key(value);
            const std::uint32_t observation = order[i];
            std::size_t j = i;
            for (; j > 0 && sort_key(sorted[j - 1]) > key; --j) {
                sorted[j] = sorted[j - 1];
                order[j] = order[j - 1];
            }
            sorted[j] = value;
            order[j] = observation;
        }
        return;
    }
    SortRecord *records = scratch.records.get();
    for (std::size_t i = 0; i < m; ++i) records[i] = SortRecord{sort_key(sorted[i]), order[i]};
    radix_records(records, scratch.spare.get(), m, scratch.counts.get(), order, sorted);
}

}  // namespace

void ascending_order(const double *values, std::int32_t count, ValueOrderScratch &scratch,
                     std::uint32_t *order, double *sorted) {
    const auto n = static_cast<std::size_t>(count);
    SortRecord *from = scratch.spare.get(), *to = scratch.records.get();
    if (n == 0) return;

    // The bits where the keys differ; the passes cover the top ones, digits
    // counted down from the highest of them, and the runs that agree on them
    // are finished afterwards.
    std::uint64_t all = ~0ull, any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = sort_key(values[i]);
        all &= key, any |= key;
    }
    const std::uint64_t varying = any & ~all;
    if (varying == 0) {
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = static_cast<std::uint32_t>(i);
            sorted[i] = values[i];
        }
        return;
    }
    const Digits digits = digits_for(n);
    const int digit_bits = digits.bits;
    const std::uint32_t buckets = digits.buckets();
    const int low = std::countr_zero(varying), high = 63 - std::countl_zero(varying);
    const int lowest = std::max(low, high + 1 - digits.top * digit_bits);
    const int pass_count = (high - lowest) / digit_bits + 1;
    std::uint32_t *counts = scratch.counts.get();
    std::memset(counts, 0, static_cast<std::size_t>(pass_count) * buckets * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = sort_key(values[i]);
        for (int d = 0; d < pass_count; ++d)
            ++counts[d * buckets + ((key >> (lowest + d * digit_bits)) & (buckets - 1))];
    }
    for (int k = 0; k < pass_count; ++k) {
        const int shift = lowest + k * digit_bits;
        std::uint32_t *histogram = counts + k * buckets;
        bucket_starts(histogram, buckets);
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
    if (lowest == low) return;
    for (std::size_t first = 0; first < n;) {
        const std::uint64_t head = sort_key(sorted[first]) >> lowest;
        std::size_t last = first + 1;
        while (last < n && sort_key(sorted[last]) >> lowest == head) ++last;
        if (last - first > 1) sort_run(order + first, sorted + first, last - first, scratch);
        first = last;
    }
}

}  // namespace vorn
