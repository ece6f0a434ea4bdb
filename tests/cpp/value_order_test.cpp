// The filter's radix sort: the same sequence of values as std::sort, and an
// order that points at them, on inputs whose bit patterns stress the key
// transformation (signs, zeros, subnormals, infinities, shared digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "split/value_order.hpp"
#include "split_families.hpp"

namespace {

void expect_sorted_like_std_sort(const std::vector<double> &values) {
    const auto n = static_cast<std::int32_t>(values.size());
    vorn::ValueOrderScratch scratch;
    ASSERT_TRUE(scratch.allocate(n));
    std::vector<std::uint32_t> order(n);
    std::vector<double> sorted(n);
    vorn::ascending_order(values.data(), n, scratch, order.data(), sorted.data());

    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    std::vector<bool> seen(n, false);
    for (std::int32_t r = 0; r < n; ++r) {
        ASSERT_LT(order[r], static_cast<std::uint32_t>(n));
        EXPECT_FALSE(seen[order[r]]) << "observation " << order[r] << " twice";
        seen[order[r]] = true;
        // The value itself, bit for bit, at its place in ascending order.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sorted[r]), std::bit_cast<std::uint64_t>(values[order[r]]));
        EXPECT_TRUE(sorted[r] == expected[r]) << "position " << r;
        if (r > 0) EXPECT_LE(sorted[r - 1], sorted[r]);
        // Stable: equal values (the same bits) keep their order.
        if (r > 0 && std::bit_cast<std::uint64_t>(sorted[r - 1]) == std::bit_cast<std::uint64_t>(sorted[r]))
            EXPECT_LT(order[r - 1], order[r]) << "position " << r;
    }
}

TEST(ValueOrder, MatchesStdSortOnAdversarialBitPatterns) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases = {
        {5.0},
        {2.0, 1.0},
        {0.0, -0.0, 0.0, -0.0},
        {-1.0, 1.0, -0.0, 0.0, -DBL_MAX, DBL_MAX, -inf, inf},
        {0x1p-1074, -0x1p-1074, 0x1p-1022, -0x1p-1022, 0.0, -0.0},
        {3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0},
        {-2.5, -2.5, -1e300, -1e-300, 1e-300, 1e300},
    };
    for (const auto &values : cases) expect_sorted_like_std_sort(values);

    // Values that share many digits: offsets with small integer parts, and
    // normal draws of both signs.
    vorn::testing::Rng rng(3);
    std::vector<double> offsets(5000), normals(5000);
    for (double &x : offsets) x = 0x1p52 + rng.below(64);
    for (double &x : normals) x = rng.normal();
    expect_sorted_like_std_sort(offsets);
    expect_sorted_like_std_sort(normals);
}

// Sorts past 2^16 values, with the wide digits: the same sequence also where
// one value comes a third of the time, every value is equal, the values
// differ only in their last bits, a few lie far in one tail, or all are
// zeros of both signs; and where half of them agree on every bit that the
// sort's passes cover and differ only below (a long run finished on its
// own).
TEST(ValueOrder, LargeSortsMatchStdSort) {
    vorn::testing::Rng rng(11);
    const std::int32_t n = (1 << 17) + 12345;
    std::vector<std::vector<double>> cases(7, std::vector<double>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        cases[0][i] = rng.normal();
        cases[1][i] = rng.below(3) == 0 ? 1.5 : rng.normal();                // one value a third of the time
        cases[2][i] = -2.0;                                                     // all equal
        cases[3][i] = 0x1p40 + static_cast<double>(rng.below(1 << 12));        // a few last bits
        cases[4][i] = i % 1000 == 0 ? 1e300 * rng.uniform() : rng.uniform();   // a thin far tail
        cases[5][i] = rng.below(2) == 0 ? 0.0 : -0.0;                          // zeros of both signs
        cases[6][i] = rng.below(2) == 0 ? 1.0 + std::ldexp(rng.below(1 << 15), -52) : rng.normal();
    }
    for (const auto &values : cases) expect_sorted_like_std_sort(values);
}

}  // namespace
