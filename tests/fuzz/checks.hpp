// What the harnesses check with: a failed requirement prints what differs
// and aborts, which libFuzzer reports with the input; outputs live in guarded
// heap blocks, so a write beside them is seen even where it stays inside
// memory the sanitizer considers valid.
#ifndef VORN_TESTS_FUZZ_CHECKS_HPP
#define VORN_TESTS_FUZZ_CHECKS_HPP

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vorn::fuzz {

[[noreturn]] inline void fail(const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "fuzz check failed: ");
    std::vfprintf(stderr, format, arguments);
    std::fprintf(stderr, "\n");
    va_end(arguments);
    std::abort();
}

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Count elements of T between two 32-byte guard zones of a fixed pattern.
template <typename T>
class Guarded {
public:
    static constexpr std::size_t guard = 32;
    static constexpr unsigned char pattern = 0xa5;

    explicit Guarded(std::size_t count = 1, T fill = T{}) : count_(count) {
        block_ = static_cast<unsigned char *>(std::malloc(2 * guard + count * sizeof(T)));
        if (block_ == nullptr) throw std::bad_alloc();
        std::memset(block_, pattern, guard);
        std::memset(block_ + guard + count * sizeof(T), pattern, guard);
        for (std::size_t i = 0; i < count; ++i) data()[i] = fill;
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    ~Guarded() { std::free(block_); }

    T *data() { return reinterpret_cast<T *>(block_ + guard); }
    T &operator*() { return data()[0]; }

    void require_intact(const char *what) const {
        for (std::size_t i = 0; i < guard; ++i)
            if (block_[i] != pattern || block_[guard + count_ * sizeof(T) + i] != pattern)
                fail("write beside %s", what);
    }

private:
    std::size_t count_;
    unsigned char *block_;
};

// A quiet NaN with a payload no routine produces: an output still holding
// it was not written.
inline double sentinel() { return std::bit_cast<double>(std::uint64_t{0x7ff8f0f0f0f0f0f1}); }
constexpr std::int32_t sentinel_variable = -123456789;

}  // namespace vorn::fuzz

#endif
