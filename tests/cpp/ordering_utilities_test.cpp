// hpsort, intersection and hasard: the worked cases bit for bit, checks on
// seeded random inputs, no access outside the given arrays, and the draws of
// hasard matched against the C library's generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "foundation/one_based.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A heap block of exactly n elements: the sanitizer build reports any access
// outside it.
template <typename T>
struct ExactBlock {
    explicit ExactBlock(std::size_t n) : data(static_cast<T *>(std::malloc(n * sizeof(T)))) {}
    ExactBlock(const std::vector<T> &from) : ExactBlock(from.size()) {
        if (!from.empty()) std::memcpy(data, from.data(), from.size() * sizeof(T));
    }
    ~ExactBlock() { std::free(data); }
    ExactBlock(const ExactBlock &) = delete;
    ExactBlock &operator=(const ExactBlock &) = delete;
    T *data;
};

std::vector<std::uint64_t> bit_patterns(const std::vector<double> &v) {
    std::vector<std::uint64_t> out;
    for (double x : v) out.push_back(bits(x));
    return out;
}

std::vector<double> run_hpsort(const std::vector<double> &values) {
    ExactBlock<double> a(values);
    hpsort(static_cast<std::uint32_t>(values.size()), vorn::one_based(a.data));
    return std::vector<double>(a.data, a.data + values.size());
}

// ---------------------------------------------------------------- hpsort

TEST(HeapSort, WorkedExamplesBitForBit) {
    struct Case {
        std::vector<double> input, expected;
    };
    const std::vector<Case> cases = {
        {{3, 1, 2}, {1, 2, 3}},
        {{+0.0, -0.0}, {-0.0, +0.0}},
        {{-0.0, +0.0}, {+0.0, -0.0}},
        {{+0.0, -0.0, +0.0, -0.0}, {-0.0, +0.0, -0.0, +0.0}},
        {{2, kNaN, 1}, {kNaN, 1, 2}},
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
        {{kInf, -kInf, 0.0}, {-kInf, 0.0, kInf}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bit_patterns(run_hpsort(c.input)), bit_patterns(c.expected))
            << "input of " << c.input.size() << " starting " << c.input[0];
    }
}

// n < 2 reads and writes nothing: a zero-size block for n = 0, and for n = 1
// a guarded cell that holds a NaN with a payload of its own.
TEST(HeapSort, FewerThanTwoValuesUntouched) {
    ExactBlock<double> none(0);
    hpsort(0, vorn::one_based(none.data));

    const double marked = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
    double cells[2] = {marked, marked};
    hpsort(0, vorn::one_based(cells));
    hpsort(1, vorn::one_based(cells));
    EXPECT_EQ(bits(cells[0]), bits(marked));
    EXPECT_EQ(bits(cells[1]), bits(marked));
}

// A plain transcription: the two phases written as two loops, the sift inline.
void reference_hpsort(std::vector<double> &a0) {
    const std::uint32_t n = static_cast<std::uint32_t>(a0.size());
    if (n < 2) return;
    std::vector<double> a(n + 1);
    std::copy(a0.begin(), a0.end(), a.begin() + 1);
    auto sift = [&](std::uint32_t p, std::uint32_t e, double v) {
        std::uint32_t q = p + p;
        while (q <= e) {
            if (q < e && a[q + 1] > a[q]) q = q + 1;
            if (a[q] > v) {
                a[p] = a[q];
                p = q;
                q = q + q;
            } else {
                break;
            }
        }
        a[p] = v;
    };
    for (std::uint32_t b = n / 2; b >= 1; --b) sift(b, n, a[b]);
    for (std::uint32_t e = n; e >= 2; --e) {
        const double v = a[e];
        a[e] = a[1];
        if (e - 1 == 1) {
            a[1] = v;
        } else {
            sift(1, e - 1, v);
        }
    }
    std::copy(a.begin() + 1, a.end(), a0.begin());
}

// Families: heavy ties with signed zeros, NaN among ties, distinct reals,
// specials (NaN, infinities, signed zeros), ascending, descending.
std::vector<double> heap_family(int kind, std::size_t n, std::mt19937_64 &rng) {
    std::vector<double> v(n);
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1.0, -1.0};
    for (std::size_t k = 0; k < n; ++k) {
        switch (kind) {
            case 0: v[k] = (rng() % 2) ? -0.0 : (rng() % 3 == 0 ? 1.0 : 0.0); break;
            case 1: v[k] = rng() % 4 == 0 ? kNaN : static_cast<double>(rng() % 3); break;
            case 2: v[k] = real(rng); break;
            case 3: v[k] = specials[rng() % 7]; break;
            case 4: v[k] = static_cast<double>(k); break;
            default: v[k] = -static_cast<double>(k); break;
        }
    }
    return v;
}

TEST(HeapSort, MatchesPlainTranscription) {
    std::mt19937_64 rng(31337);
    for (int kind = 0; kind < 6; ++kind) {
        for (std::size_t n = 2; n <= 300; n += (n < 40 ? 1 : 37)) {
            for (int r = 0; r < 5; ++r) {
                const std::vector<double> v = heap_family(kind, n, rng);
                std::vector<double> expected = v;
                reference_hpsort(expected);
                ASSERT_EQ(bit_patterns(run_hpsort(v)), bit_patterns(expected))
                    << "family " << kind << " n " << n;
            }
        }
    }
}

// Without NaN the result ascends and holds the same bit patterns as the input.
TEST(HeapSort, SortsAndPermutesWithoutNaN) {
    std::mt19937_64 rng(99);
    for (int kind : {0, 2, 4, 5}) {
        for (std::size_t n : {2, 3, 17, 64, 1000, 4097}) {
            const std::vector<double> v = heap_family(kind, n, rng);
            const std::vector<double> sorted = run_hpsort(v);
            ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << kind << " " << n;
            std::vector<std::uint64_t> in = bit_patterns(v), out = bit_patterns(sorted);
            std::sort(in.begin(), in.end());
            std::sort(out.begin(), out.end());
            ASSERT_EQ(in, out) << kind << " " << n;
        }
    }
}

// ---------------------------------------------------------------- intersection

constexpr std::int32_t kSentinel = -777777;

struct Walk {
    std::vector<std::int32_t> written;  // cells before the first untouched one
    std::int32_t result;
    bool tail_untouched;  // nothing written past the written prefix
};

// Runs intersection on exact-size inputs; the output has room for
// min(m, n) cells plus four guard cells, all preset to a sentinel.
Walk run_intersection(const std::vector<std::int32_t> &a, const std::vector<std::int32_t> &b,
                      std::int32_t m, std::int32_t n, std::size_t expected_count) {
    ExactBlock<std::int32_t> first(a), second(b);
    const std::size_t room = std::min(a.size(), b.size()) + 4;
    std::vector<std::int32_t> out(room, kSentinel);
    Walk w;
    w.result = intersection(first.data, second.data, m, n, out.data());
    w.written.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected_count));
    w.tail_untouched = std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected_count),
                                   out.end(), [](std::int32_t x) { return x == kSentinel; });
    return w;
}

Walk run_intersection(const std::vector<std::int32_t> &a, const std::vector<std::int32_t> &b,
                      std::size_t expected_count) {
    return run_intersection(a, b, static_cast<std::int32_t>(a.size()),
                            static_cast<std::int32_t>(b.size()), expected_count);
}

TEST(SortedIntersection, WorkedExamples) {
    struct Case {
        std::vector<std::int32_t> first, second, written;
        std::int32_t result;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, {2}, {2}, 2},
        {{1, 1, 2}, {1, 1, 1}, {1, 1}, 2},
        {{1, 3, 5, 7}, {3, 4, 5, 6, 7, 8}, {3, 5, 7}, 4},
        {{1, 2, 3}, {4, 5}, {}, 3},
        {{5, 6, 7}, {1, 2}, {}, 0},
        {{}, {1, 2}, {}, 0},
        {{1, 2}, {}, {}, 0},
        {{INT32_MIN, -1, 0, INT32_MAX}, {INT32_MIN, 0, INT32_MAX}, {INT32_MIN, 0, INT32_MAX}, 4},
        // Not ascending: the same walk, which is not the intersection.
        {{3, 1, 2}, {1, 2, 3}, {3}, 1},
        {{1, 5, 2}, {2, 5}, {5}, 2},
    };
    for (const Case &c : cases) {
        const Walk w = run_intersection(c.first, c.second, c.written.size());
        EXPECT_EQ(w.written, c.written) << "first of " << c.first.size();
        EXPECT_EQ(w.result, c.result) << "first of " << c.first.size();
        EXPECT_TRUE(w.tail_untouched) << "first of " << c.first.size();
    }
}

// Lengths of zero or below: nothing read, nothing written, result 0.
TEST(SortedIntersection, NonPositiveLengths) {
    const std::vector<std::int32_t> a = {1, 2, 3}, b = {1, 2, 3};
    for (const auto &[m, n] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0, 3}, {3, 0}, {-1, 3}, {3, -5}, {INT32_MIN, INT32_MIN}}) {
        const Walk w = run_intersection(a, b, m, n, 0);
        EXPECT_EQ(w.result, 0) << m << " " << n;
        EXPECT_TRUE(w.tail_untouched) << m << " " << n;
    }
}

// Ascending random multisets: the output is the multiset intersection, and the
// result is m if the first array ran out, otherwise the number of its elements
// below the second array's last element L plus the matched copies of L.
TEST(SortedIntersection, AgreesWithMultisetIntersection) {
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 2000; ++trial) {
        const int range = 1 + static_cast<int>(rng() % 12);
        auto draw = [&](std::size_t len) {
            std::vector<std::int32_t> v(len);
            for (auto &x : v) x = static_cast<std::int32_t>(rng() % range) - range / 2;
            std::sort(v.begin(), v.end());
            return v;
        };
        const std::vector<std::int32_t> a = draw(rng() % 20), b = draw(rng() % 20);
        std::vector<std::int32_t> common;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
        std::int32_t expected_result = 0;
        if (!a.empty() && !b.empty()) {
            const std::int32_t last = b.back();
            const auto below = std::count_if(a.begin(), a.end(), [&](int x) { return x < last; });
            const auto copies = std::min(std::count(a.begin(), a.end(), last),
                                         std::count(b.begin(), b.end(), last));
            expected_result = static_cast<std::int32_t>(
                std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(a.size()), below + copies));
        }
        const Walk w = run_intersection(a, b, common.size());
        ASSERT_EQ(w.written, common) << "trial " << trial;
        ASSERT_EQ(w.result, expected_result) << "trial " << trial;
        ASSERT_TRUE(w.tail_untouched) << "trial " << trial;
    }
}

// ---------------------------------------------------------------- hasard

// The values rand() yields after srand(seed).
std::vector<int> recorded_draws(unsigned seed, std::size_t count) {
    std::srand(seed);
    std::vector<int> draws(count);
    for (int &r : draws) r = std::rand();
    return draws;
}

struct Range {
    std::int32_t lo, hi;
};

// Each call uses exactly one value of the generator and returns
// lo + r % (hi - lo + 1); the value after the calls is the next one recorded.
TEST(RandomInteger, OneDrawPerCallReducedBySpan) {
    const std::vector<Range> ranges = {{1, 6},          {-3, 3},      {7, 7},
                                       {0, 1},          {-10, -2},    {0, INT32_MAX - 1},
                                       {-1, INT32_MAX - 2}, {INT32_MIN, -2}, {INT32_MAX, INT32_MAX},
                                       {INT32_MIN, INT32_MIN}};
    for (unsigned seed : {1u, 2u, 12345u}) {
        const std::vector<int> draws = recorded_draws(seed, ranges.size() * 3 + 1);
        std::srand(seed);
        std::size_t k = 0;
        for (int round = 0; round < 3; ++round) {
            for (const Range &g : ranges) {
                const std::int32_t span = g.hi - g.lo + 1;
                const std::int32_t expected = g.lo + draws[k] % span;
                EXPECT_EQ(hasard(g.lo, g.hi), expected) << g.lo << ".." << g.hi << " seed " << seed;
                ++k;
            }
        }
        EXPECT_EQ(std::rand(), draws[k]) << "seed " << seed;
    }
}

// The worked cases, with rand() values found by drawing: hasard(1, 6) is
// 1 + r % 6, hasard(-3, 3) is -3 + r % 7, hasard(7, 7) is 7.
TEST(RandomInteger, WorkedReductions) {
    const std::size_t calls = 300;
    const std::vector<int> draws = recorded_draws(77, calls + 1);
    std::srand(77);
    for (std::size_t k = 0; k < calls; ++k) {
        const std::int32_t got = hasard(1, 6);
        EXPECT_EQ(got, 1 + draws[k] % 6);
        EXPECT_GE(got, 1);
        EXPECT_LE(got, 6);
    }
    std::srand(77);
    for (std::size_t k = 0; k < calls; ++k) EXPECT_EQ(hasard(-3, 3), -3 + draws[k] % 7);
    std::srand(77);
    for (std::size_t k = 0; k < calls; ++k) EXPECT_EQ(hasard(7, 7), 7);
    // lo = hi still uses one value per call.
    EXPECT_EQ(std::rand(), draws[calls]);
}

// Outside the contract: an empty range gives lo, a span too wide for 32 bits
// is taken in 64 bits; either way one value is drawn and the result is
// defined (the sanitizer build would stop on a signed overflow).
TEST(RandomInteger, OutsideTheRange) {
    const unsigned seed = 2026;
    const std::vector<int> draws = recorded_draws(seed, 6);
    std::srand(seed);
    EXPECT_EQ(hasard(5, 4), 5);
    EXPECT_EQ(hasard(INT32_MAX, INT32_MIN), INT32_MAX);
    EXPECT_EQ(hasard(INT32_MIN, INT32_MAX), static_cast<std::int32_t>(INT32_MIN + std::int64_t{draws[2]}));
    EXPECT_EQ(hasard(INT32_MIN, INT32_MAX - 1), static_cast<std::int32_t>(INT32_MIN + std::int64_t{draws[3]}));
    EXPECT_EQ(hasard(-1, INT32_MAX), static_cast<std::int32_t>(-1 + std::int64_t{draws[4]}));
    EXPECT_EQ(std::rand(), draws[5]);
}

}  // namespace
