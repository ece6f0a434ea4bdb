#include "split/value_order.hpp"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorn {

namespace {

constexpr int digit_bits = 11;
constexpr int digit_count = 6;  // 6 x 11 bits cover the 64-bit key
constexpr std::uint32_t buckets = 1u << digit_bits;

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

bool allocate_value_order(ValueOrderScratch &scratch, std::int32_t n) {
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
    scratch.n = n;
    scratch.keys = static_cast<std::uint64_t *>(std::malloc(2 * count * sizeof(std::uint64_t) + 8));
    scratch.index = static_cast<std::uint32_t *>(std::malloc(2 * count * sizeof(std::uint32_t) + 4));
    scratch.counts = static_cast<std::uint32_t *>(
        std::malloc(std::size_t{digit_count} * buckets * sizeof(std::uint32_t)));
    if (scratch.keys == nullptr || scratch.index == nullptr || scratch.counts == nullptr) {
        release_value_order(scratch);
        return false;
    }
    return true;
}

void release_value_order(ValueOrderScratch &scratch) {
    std::free(scratch.keys);
    std::free(scratch.index);
    std::free(scratch.counts);
    scratch.counts = nullptr;
    scratch.keys = nullptr;
    scratch.index = nullptr;
}

void ascending_order(const double *values, ValueOrderScratch &scratch, std::uint32_t *order,
                     double *sorted) {
    const auto n = static_cast<std::size_t>(scratch.n);
    std::uint64_t *keys = scratch.keys, *keys_out = scratch.keys + n;
    std::uint32_t *index = scratch.index, *index_out = scratch.index + n;

    // All digit histograms in one pass; a digit that every key shares needs no pass.
    static_assert(digit_count * digit_bits >= 64);
    std::uint32_t *counts = scratch.counts;
    std::memset(counts, 0, std::size_t{digit_count} * buckets * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = sort_key(values[i]);
        keys[i] = key;
        index[i] = static_cast<std::uint32_t>(i);
        for (int d = 0; d < digit_count; ++d) ++counts[d * buckets + ((key >> (d * digit_bits)) & (buckets - 1))];
    }
    for (int d = 0; d < digit_count; ++d) {
        const int shift = d * digit_bits;
        std::uint32_t *histogram = counts + d * buckets;
        if (n == 0 || histogram[(keys[0] >> shift) & (buckets - 1)] == n) continue;
        std::uint32_t start = 0;
        for (std::uint32_t b = 0; b < buckets; ++b) {
            const std::uint32_t c = histogram[b];
            histogram[b] = start;
            start += c;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t slot = histogram[(keys[i] >> shift) & (buckets - 1)]++;
            keys_out[slot] = keys[i];
            index_out[slot] = index[i];
        }
        std::swap(keys, keys_out);
        std::swap(index, index_out);
    }
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = index[i];
        sorted[i] = key_value(keys[i]);
    }
}

}  // namespace vorn
