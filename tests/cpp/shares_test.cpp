/*
 * Checks the building blocks of the entropy: which codes have a cell, the table of shares by
 * count, the least count whose share passes the threshold, and the term a share adds. The
 * threshold 1e-5 is strict, and shares come from repeated addition, so the expected values are
 * compared bit for bit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bits.hpp"
#include "criterion/shares.hpp"
#include "repeated_share.hpp"

namespace {

using vorn::testing::repeated_share;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(Shares, CodeRangeIsWhatTruncatesToOneThroughK) {
    struct Case {
        std::int32_t k;
        double code;
        bool in_range;
    };
    // A code is in range when 1 <= code < k + 1. For k = INT_MAX that upper limit is 2147483648,
    // which does not fit in 32 bits, so it has to be formed in a wider type.
    const Case cases[] = {
        {3, 1.0, true},  {3, 3.999, true}, {3, std::nextafter(4.0, 0.0), true},
        {3, 4.0, false}, {3, std::nextafter(1.0, 0.0), false},       {3, 0.5, false},
        {3, -0.0, false}, {3, nan, false}, {3, inf, false},           {3, -inf, false},
        {1, 1.5, true},  {0, 1.0, false},  {-2, 1.0, false},          {-2, -1.0, false},
        {INT_MAX, 2147483647.5, true},     {INT_MAX, 2147483648.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "k " << c.k << ", code " << c.code);
        EXPECT_EQ(vorn::CodeRange(c.k).contains(c.code), c.in_range);
        // Cells count from 0, so 3.999 goes to cell 2. The cell is asked for only in range,
        // because converting NaN or a too large double to an integer is undefined.
        if (c.in_range) EXPECT_EQ(vorn::code_cell(c.code), std::int32_t(std::trunc(c.code)) - 1);
    }
}

TEST(Shares, TableHoldsTheRepeatedAdditions) {
    // Exact sums of size additions of 1/size: 1, just below 1 and just above.
    struct Case {
        std::int32_t size;
        double full;
    };
    for (const Case &c : {Case{4, 1.0}, Case{6, 1.0 - 0x1p-53}, Case{9, 1.0 + 0x1p-52}}) {
        SCOPED_TRACE(c.size);
        // The index is a count from 0 to size, hence size + 1 entries. Starting them as NaN
        // exposes any entry left unfilled.
        std::vector<double> shares(std::size_t(c.size) + 1, nan);
        vorn::fill_shares(shares.data(), c.size);
        for (std::int32_t m = 0; m <= c.size; ++m)
            EXPECT_SAME_BITS(shares[m], repeated_share(m, c.size)) << " m = " << m;
        EXPECT_SAME_BITS(shares[c.size], c.full);
    }
}

TEST(Shares, LeastCountTakingPartIsStrict) {
    // At size 100000 one addition gives the double 1e-5 itself, which does not
    // take part; at 99999 it lies above. No share of an empty table passes.
    struct Case {
        std::int32_t size;
        std::int64_t least;
    };
    for (const Case &c : {Case{100000, 2}, Case{99999, 1}, Case{1, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.size);
        std::vector<double> shares(std::size_t(c.size) + 1);
        vorn::fill_shares(shares.data(), c.size);
        EXPECT_EQ(vorn::least_count_taking_part(shares.data(), c.size), c.least);
    }
    // When no share passes, the answer is size + 1, here 3, a count no cell can reach.
    const double none[] = {0.0, 1e-5, 1e-5};
    EXPECT_EQ(vorn::least_count_taking_part(none, 2), 3);
}

TEST(Shares, EntropyTermAddsNothingAtOrBelowTheThreshold) {
    // Starting from -0.0 tells "added nothing" from "added +0.0".
    struct Case {
        double share;
        double sum;
    };
    const double above = std::nextafter(1e-5, 1.0);
    // NaN is not greater than the threshold, so it adds nothing. A share of 1 adds +0.0, which
    // turns the starting -0.0 into +0.0.
    const Case cases[] = {
        {1e-5, -0.0}, {0.0, -0.0}, {nan, -0.0}, {1.0, 0.0}, {above, above * std::log(above)},
        {0.5, 0.5 * std::log(0.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.share);
        double sum = -0.0;
        vorn::add_entropy_term(sum, c.share);
        EXPECT_SAME_BITS(sum, c.sum);
    }
}

}  // namespace
