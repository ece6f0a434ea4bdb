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

}  // namespace
