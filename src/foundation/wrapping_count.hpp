// Element counts of index ranges, formed the way 32-bit signed arithmetic
// forms them: last - first + extra wraps modulo 2^32 instead of overflowing.
// Callers widen the 32-bit result with its sign, so a wrapped negative count
// stays negative (a size no allocator can meet, or a negative double).
#ifndef VORN_FOUNDATION_WRAPPING_COUNT_HPP
#define VORN_FOUNDATION_WRAPPING_COUNT_HPP

#include <cstdint>

namespace vorn {

// last - first + extra in wrapping 32-bit signed arithmetic: extra 1 counts
// the positions first..last, extra 0 gives the degrees of freedom, extra 2
// the elements of an offset vector over lo..hi.
constexpr std::int32_t wrapping_count(std::int32_t first, std::int32_t last,
                                      std::uint32_t extra) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(last) -
                                     static_cast<std::uint32_t>(first) + extra);
}

}  // namespace vorn

#endif
