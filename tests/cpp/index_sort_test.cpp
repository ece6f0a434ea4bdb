// indexx: the worked orders entry for entry, n = 0, a differential check
// against a plain recursive transcription, the ordering properties, and the
// work-stack overflow stop; the library's own index sort on a stack its
// caller owns: the same orders, and a full stack found exactly where indexx
// stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/one_based.hpp"
#include "ordering/index_sort.hpp"
#include "vorn.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A heap block of exactly n elements, so that the sanitizer build reports any
// access outside positions 1..n.
template <typename T>
struct ExactBlock {
    explicit ExactBlock(std::size_t n) : data(static_cast<T *>(std::malloc(n * sizeof(T)))) {}
    ~ExactBlock() { std::free(data); }
    ExactBlock(const ExactBlock &) = delete;
    ExactBlock &operator=(const ExactBlock &) = delete;
    T *positions() const { return vorn::one_based(data); }
    T *data;
};

// Runs indexx on exact-size copies and checks that the values are unchanged,
// bit for bit.
std::vector<std::uint32_t> run_indexx(const std::vector<double> &values) {
    const std::size_t n = values.size();
    ExactBlock<double> v(n);
    ExactBlock<std::uint32_t> index(n);
    if (n > 0) std::memcpy(v.data, values.data(), n * sizeof(double));
    for (std::size_t p = 0; p < n; ++p) index.data[p] = 0xDEADBEEFu;
    indexx(static_cast<std::uint32_t>(n), v.positions(), index.positions());
    EXPECT_TRUE(n == 0 || std::memcmp(v.data, values.data(), n * sizeof(double)) == 0)
        << "indexx changed its values";
    return std::vector<std::uint32_t>(index.data, index.data + n);
}

struct Example {
    const char *name;
    std::vector<double> values;
    std::vector<std::uint32_t> expected;
};

TEST(IndexSort, WorkedExamples) {
    const std::vector<Example> examples = {
        {"one value", {42.0}, {1}},
        {"one NaN", {kNaN}, {1}},
        {"two descending", {2, 1}, {2, 1}},
        {"two ascending", {1, 2}, {1, 2}},
        {"two equal", {1, 1}, {1, 2}},
        {"seven, insertion keeps ties in input order", {3, 1, 2, 1, 3, 1, 2},
         {2, 4, 6, 3, 7, 1, 5}},
        {"eight equal", {5, 5, 5, 5, 5, 5, 5, 5}, {1, 6, 7, 4, 5, 2, 3, 8}},
        {"eight with ties", {3, 1, 2, 1, 3, 1, 2, 1}, {8, 6, 4, 2, 3, 7, 5, 1}},
        {"eight descending", {8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"ten distinct", {5, 9, 1, 7, 3, 8, 2, 6, 4, 0}, {10, 3, 7, 5, 9, 1, 8, 4, 6, 2}},
        {"ten, left part waits", {4, 4, 1, 4, 2, 4, 4, 3, 4, 4},
         {3, 5, 8, 7, 9, 1, 6, 2, 4, 10}},
        {"twelve, a range taken back from the stack", {9, 1, 8, 2, 7, 3, 6, 4, 5, 0, 10, 11},
         {10, 2, 4, 6, 8, 9, 7, 5, 3, 1, 11, 12}},
        {"NaN first of three", {kNaN, 1, 0}, {3, 2, 1}},
        {"NaN second of four", {1, kNaN, 0, 2}, {3, 2, 1, 4}},
        {"two NaN among nine", {2, 1, kNaN, 1, 0, kNaN, 3, 1, 2}, {5, 2, 8, 4, 1, 6, 9, 3, 7}},
    };
    for (const Example &e : examples) {
        EXPECT_EQ(run_indexx(e.values), e.expected) << e.name;
    }
}

// Signed zeros compare equal: they are ties, kept in input order by insertion.
TEST(IndexSort, SignedZerosAreTies) {
    EXPECT_EQ(run_indexx({0.0, -0.0, 0.0, -0.0}), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(run_indexx({-0.0, 0.0, -1.0}), (std::vector<std::uint32_t>{3, 1, 2}));
}

// Outside the contract: returns at once, reads and writes nothing. With
// zero-size blocks the sanitizer build reports any access; the guarded cells
// catch a write in the plain build.
TEST(IndexSort, ZeroValuesTouchesNothing) {
    ExactBlock<double> no_values(0);
    ExactBlock<std::uint32_t> no_index(0);
    indexx(0, no_values.positions(), no_index.positions());

    double values[3] = {3.0, 2.0, 1.0};
    std::uint32_t index[3] = {7, 8, 9};
    indexx(0, vorn::one_based(values), vorn::one_based(index));
    EXPECT_EQ(index[0], 7u);
    EXPECT_EQ(index[1], 8u);
    EXPECT_EQ(index[2], 9u);
    EXPECT_EQ(values[0], 3.0);
}

// A plain transcription of the steps, recursive instead of stack-driven: the
// ranges that a partition leaves are disjoint, so the order in which they are
// sorted cannot change the result.
void reference_sort(const std::vector<double> &v, std::vector<std::uint32_t> &ix,
                    std::uint32_t first, std::uint32_t last) {
    auto V = [&](std::uint32_t p) { return v[ix[p] - 1]; };
    if (last - first < 7) {
        for (std::uint32_t p = first + 1; p <= last; ++p) {
            const std::uint32_t t = ix[p];
            const double a = v[t - 1];
            std::uint32_t q = p - 1;
            while (q >= first && !(V(q) <= a)) {
                ix[q + 1] = ix[q];
                q = q - 1;
            }
            ix[q + 1] = t;
        }
        return;
    }
    const std::uint32_t m = (first + last) >> 1;
    std::swap(ix[m], ix[first + 1]);
    if (V(first) > V(last)) std::swap(ix[first], ix[last]);
    if (V(first + 1) > V(last)) std::swap(ix[first + 1], ix[last]);
    if (V(first) > V(first + 1)) std::swap(ix[first], ix[first + 1]);
    const std::uint32_t t = ix[first + 1];
    const double a = v[t - 1];
    std::uint32_t i = first + 1, j = last;
    while (true) {
        i = i + 1;
        while (V(i) < a) i = i + 1;
        j = j - 1;
        while (V(j) > a) j = j - 1;
        if (j < i) break;
        std::swap(ix[i], ix[j]);
    }
    ix[first + 1] = ix[j];
    ix[j] = t;
    reference_sort(v, ix, first, j - 1);
    reference_sort(v, ix, i, last);
}

std::vector<std::uint32_t> reference_indexx(const std::vector<double> &v) {
    std::vector<std::uint32_t> ix(v.size() + 1);
    for (std::uint32_t p = 1; p <= v.size(); ++p) ix[p] = p;
    if (!v.empty()) reference_sort(v, ix, 1, static_cast<std::uint32_t>(v.size()));
    return std::vector<std::uint32_t>(ix.begin() + 1, ix.end());
}

// Families of inputs, each drawn from a seeded generator.
std::vector<double> family(int kind, std::size_t n, std::mt19937_64 &rng) {
    std::vector<double> v(n);
    std::uniform_int_distribution<int> small(0, 2);
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(k);
        switch (kind) {
            case 0: v[k] = small(rng); break;                               // heavy ties
            case 1: v[k] = small(rng) == 0 ? kNaN : small(rng); break;      // ties and NaN
            case 2: v[k] = real(rng); break;                                // distinct
            case 3: v[k] = x; break;                                        // ascending
            case 4: v[k] = -x; break;                                       // descending
            case 5: v[k] = 1.0; break;                                      // all equal
            case 6: v[k] = std::min(x, static_cast<double>(n) - x); break;  // organ pipe
            case 7: v[k] = static_cast<double>(k % 5); break;               // sawtooth
            case 8: {                                                        // specials
                const double pick[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1.0};
                v[k] = pick[rng() % 6];
                break;
            }
            default: v[k] = (rng() % 16 == 0) ? kNaN : real(rng); break;    // sparse NaN
        }
    }
    return v;
}

constexpr int kFamilies = 10;

TEST(IndexSort, MatchesPlainTranscription) {
    std::mt19937_64 rng(20261222);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 70; ++n) sizes.push_back(n);
    for (std::size_t n : {100, 127, 128, 129, 255, 1000, 4099}) sizes.push_back(n);
    for (int kind = 0; kind < kFamilies; ++kind) {
        for (std::size_t n : sizes) {
            const int repeats = n <= 70 ? 10 : 3;
            for (int r = 0; r < repeats; ++r) {
                const std::vector<double> v = family(kind, n, rng);
                ASSERT_EQ(run_indexx(v), reference_indexx(v)) << "family " << kind << " n " << n;
            }
        }
    }
}

// The caller-owned stack: the same order as indexx on every family, on a
// stack of 50 positions and on the full one.
std::vector<std::uint32_t> run_index_sort(const std::vector<double> &values, std::int32_t stack_size,
                                          bool &completed) {
    const std::size_t n = values.size();
    ExactBlock<std::uint32_t> index(n);
    std::vector<std::int32_t> stack(static_cast<std::size_t>(stack_size) + 1);
    completed = vorn::index_sort(static_cast<std::uint32_t>(n), vorn::one_based(values.data()), index.positions(),
                                 stack.data(), stack_size);
    return std::vector<std::uint32_t>(index.data, index.data + n);
}

TEST(IndexSort, OwnStackGivesTheExportedOrder) {
    std::mt19937_64 rng(20260131);
    for (int kind = 0; kind < kFamilies; ++kind)
        for (std::size_t n : {1, 2, 7, 8, 9, 64, 1000, 4099}) {
            const std::vector<double> v = family(kind, n, rng);
            bool completed = false;
            ASSERT_EQ(run_index_sort(v, 50, completed), run_indexx(v)) << "family " << kind << " n " << n;
            EXPECT_TRUE(completed);
            std::vector<std::uint32_t> full(n);
            vorn::index_sort(static_cast<std::uint32_t>(n), vorn::one_based(v.data()), vorn::one_based(full.data()));
            ASSERT_EQ(full, run_indexx(v)) << "family " << kind << " n " << n;
        }
}

// All-equal values push one pending range per halving (see the overflow
// test below): with 2k positions the first n that fills the stack is
// 9 * 2^k - 1, the one before it completes. The full stack sorts both.
TEST(IndexSort, FullStackFoundWhereItFills) {
    for (std::int32_t k = 1; k <= 8; ++k) {
        const std::size_t fills = (std::size_t{9} << k) - 1;
        const std::vector<double> equal(fills, 1.0);
        const std::vector<double> shorter(fills - 1, 1.0);
        bool completed = true;
        run_index_sort(equal, 2 * k, completed);
        EXPECT_FALSE(completed) << "k " << k;
        run_index_sort(shorter, 2 * k, completed);
        EXPECT_TRUE(completed) << "k " << k;
        EXPECT_EQ(run_index_sort(equal, vorn::full_stack_size, completed), reference_indexx(equal)) << "k " << k;
        EXPECT_TRUE(completed);
    }
}

// The index is a permutation of 1..n always, and orders NaN-free values.
TEST(IndexSort, PermutationAndAscendingOrder) {
    std::mt19937_64 rng(7);
    for (int kind = 0; kind < kFamilies; ++kind) {
        for (std::size_t n : {1, 2, 8, 9, 33, 500, 3001}) {
            const std::vector<double> v = family(kind, n, rng);
            const std::vector<std::uint32_t> ix = run_indexx(v);
            std::vector<std::uint32_t> sorted = ix;
            std::sort(sorted.begin(), sorted.end());
            for (std::uint32_t p = 0; p < n; ++p) ASSERT_EQ(sorted[p], p + 1) << kind << " " << n;
            const bool has_nan = std::any_of(v.begin(), v.end(), [](double x) { return x != x; });
            if (has_nan) continue;
            for (std::size_t p = 1; p < n; ++p)
                ASSERT_LE(v[ix[p - 1] - 1], v[ix[p] - 1]) << kind << " " << n << " at " << p;
        }
    }
}

// The stop needs 25 pending ranges with a range of eight or more still in
// hand. All-equal values split every range of s positions into two parts of
// ceil(s/2) - 1, the left one sorted next, so the first descent pushes a range
// per halving and the smallest such n is 9 * 2^25 - 1.
//
// The values are an untouched read-only anonymous mapping (all +0.0, no memory
// behind them). With all values equal no comparison depends on the index
// entries, only on positions, so the index vector can be one small shared
// block mapped over and over: every entry read back is still a position in
// 1..n, and the run takes the same path as with n distinct cells.
void sort_equal_values_aliased_index(std::uint32_t n) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t chunk = std::size_t{1} << 20;
    auto round_up = [](std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; };

    const std::size_t value_bytes = round_up((std::size_t{n} + 1) * sizeof(double), page);
    void *values = mmap(nullptr, value_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    const std::size_t index_bytes = round_up((std::size_t{n} + 1) * sizeof(std::uint32_t), chunk);
    char *index = static_cast<char *>(
        mmap(nullptr, index_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    const int fd = memfd_create("index", 0);
    if (values == MAP_FAILED || index == MAP_FAILED || fd < 0 ||
        ftruncate(fd, static_cast<off_t>(chunk)) != 0)
        std::_Exit(3);
    for (std::size_t offset = 0; offset < index_bytes; offset += chunk)
        if (mmap(index + offset, chunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) ==
            MAP_FAILED)
            std::_Exit(3);
    indexx(n, static_cast<const double *>(values), reinterpret_cast<std::uint32_t *>(index));
    std::_Exit(0);
}

TEST(IndexSortDeathTest, WorkStackOverflowStops) {
    EXPECT_EXIT(sort_equal_values_aliased_index((std::uint32_t{9} << 25) - 1),
                ::testing::ExitedWithCode(1),
                ::testing::StrEq("Numerical Recipes run-time error...\n"
                                 "NSTACK too small in indexx.\n"
                                 "...now exiting to system...\n"));
}

}  // namespace
