// The number of positions set in both of two bit sets, the joint count of two
// categories held as indicator masks over the observations. Integer counts:
// every way of computing them gives the same answer.
#ifndef VORN_MUTUAL_INFORMATION_COMMON_BITS_HPP
#define VORN_MUTUAL_INFORMATION_COMMON_BITS_HPP

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vorn {

#if defined(__GNUC__)
#define VORN_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define VORN_ALWAYS_INLINE inline
#endif

VORN_ALWAYS_INLINE std::int32_t count_common_bits(const std::uint64_t *first,
                                                  const std::uint64_t *second,
                                                  std::size_t words) {
    // Four running counts keep the additions from waiting on each other.
    std::int32_t count0 = 0, count1 = 0, count2 = 0, count3 = 0;
    std::size_t w = 0;
    for (; w + 4 <= words; w += 4) {
        count0 += std::popcount(first[w] & second[w]);
        count1 += std::popcount(first[w + 1] & second[w + 1]);
        count2 += std::popcount(first[w + 2] & second[w + 2]);
        count3 += std::popcount(first[w + 3] & second[w + 3]);
    }
    for (; w < words; ++w) count0 += std::popcount(first[w] & second[w]);
    return (count0 + count1) + (count2 + count3);
}

// The portable build has no population-count instruction; on x86-64 a copy
// compiled for it is chosen at run time when the processor has one.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("popcnt"))) inline std::int32_t count_common_bits_popcnt(
    const std::uint64_t *first, const std::uint64_t *second, std::size_t words) {
    return count_common_bits(first, second, words);
}

inline bool has_popcount_instruction() { return __builtin_cpu_supports("popcnt"); }
#else
inline std::int32_t count_common_bits_popcnt(const std::uint64_t *first,
                                             const std::uint64_t *second, std::size_t words) {
    return count_common_bits(first, second, words);
}

inline bool has_popcount_instruction() { return false; }
#endif

}  // namespace vorn

#endif
