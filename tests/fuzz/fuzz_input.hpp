// Decoding of a fuzzer's bytes into the values the harnesses feed the
// library. Every byte string decodes to something (past the end every byte
// reads 0), and the decoding leans towards the values where exact arithmetic
// is fragile: NaN payloads, signed zeros, subnormals, huge magnitudes, ties,
// small and non-integer category codes.
#ifndef VORN_TESTS_FUZZ_FUZZ_INPUT_HPP
#define VORN_TESTS_FUZZ_FUZZ_INPUT_HPP

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vorn::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? bytes_[at_++] : 0; }

    std::uint64_t word() {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | byte();
        return w;
    }

    // An integer in lo..hi, from one byte (two when the range is wider).
    std::int32_t integer(std::int32_t lo, std::int32_t hi) {
        const auto span = static_cast<std::uint32_t>(hi - lo) + 1u;
        std::uint32_t raw = byte();
        if (span > 256) raw = (raw << 8) | byte();
        return lo + static_cast<std::int32_t>(raw % span);
    }

    // A double of any kind; about one in eight repeats an earlier value.
    double value() {
        const std::uint8_t tag = byte();
        double x;
        switch (tag % 8) {
        case 0: x = std::bit_cast<double>(word()); break;  // any bits, NaN payloads too
        case 1: x = static_cast<double>(static_cast<std::int8_t>(byte())); break;
        case 2: x = (byte() % 16) + 0.25 * (byte() % 4); break;
        case 3: x = special(byte()); break;
        case 4:
            if (!seen_.empty()) return seen_[byte() % seen_.size()];
            x = 0.0;
            break;
        case 5: x = std::ldexp(static_cast<double>(static_cast<std::int8_t>(byte())), byte() * 9 - 1100); break;
        default: x = static_cast<double>(byte() % 8); break;
        }
        seen_.push_back(x);
        return x;
    }

    // A category code for k categories: mostly 1..k, now and then a
    // fraction above an integer, a code past k, or any double at all.
    double code(std::int32_t k) {
        const std::uint8_t tag = byte();
        const std::int32_t top = k > 0 && k < 64 ? k : 64;
        switch (tag % 16) {
        case 0: return value();
        case 1: return 1 + (byte() % top) + (byte() % 8) / 8.0;
        case 2: return static_cast<double>(k) + 1.0;
        case 3: return static_cast<double>(static_cast<std::int8_t>(byte()) % 4);
        default: return 1 + (byte() % top);
        }
    }

    static double special(std::uint8_t which) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        const double table[] = {0.0,
                                -0.0,
                                DBL_MAX,
                                -DBL_MAX,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}),
                                std::bit_cast<double>(std::uint64_t{0xfff8dead0000beef}),
                                0x1p-1074,
                                -0x1p-1074,
                                DBL_MIN,
                                1e-310,
                                0x1p400,
                                0x1p401,
                                0x1p-400,
                                1e15 + 0.5,
                                0x1p52,
                                0x1p53 + 2.0,
                                1e300,
                                -1e300,
                                1e-5,
                                0.1};
        return table[which % (sizeof table / sizeof table[0])];
    }

private:
    const std::uint8_t *bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::vector<double> seen_;
};

}  // namespace vorn::fuzz

#endif
