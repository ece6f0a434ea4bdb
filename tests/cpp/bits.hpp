// Bit-level comparison of doubles for tests: tells -0 from +0 and NaN
// payloads apart, which == cannot.
#ifndef VORN_TESTS_BITS_HPP
#define VORN_TESTS_BITS_HPP

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn::testing {

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

inline std::string describe(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x,
                  static_cast<unsigned long long>(bits(x)));
    return text;
}

}  // namespace vorn::testing

// Exact equality of the bit patterns, with both values shown on failure.
#define EXPECT_SAME_BITS(actual, expected)                                        \
    EXPECT_EQ(::vorn::testing::bits(actual), ::vorn::testing::bits(expected))     \
        << "actual " << ::vorn::testing::describe(actual) << ", expected "        \
        << ::vorn::testing::describe(expected)

#endif
