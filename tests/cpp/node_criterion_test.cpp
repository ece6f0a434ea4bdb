/*
 * Pins the exact doubles that avevar, entropy, crit and critR give for one node, down to the sign
 * of zero. The first tests take avevar and entropy over one-based inclusive ranges. The later ones
 * go through crit and critR, where kind 0 sums variances over the variables and a positive kind
 * sums entropies with that many categories. Expected values repeat the same floating-point steps
 * in the same order, because regrouping a sum could change its last bit. Empty, reversed and
 * refused ranges have defined results too, and null pointers or empty data show that nothing is
 * read for them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bits.hpp"
#include "foundation/one_based.hpp"
#include "repeated_share.hpp"
#include "vorn.h"

namespace {

using vorn::testing::repeated_share;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

double entropy_of(const std::vector<double> &codes, int32_t k) {
    // The odd starting value makes a call that leaves its output unwritten fail the comparison.
    double h = 12345.0;
    entropy(vorn::one_based(codes.data()), 1, static_cast<int32_t>(codes.size()), k, &h);
    return h;
}

// The node criterion of a column-major n x p matrix through the host entry.
double host_criterion(std::vector<double> data, int32_t n, int32_t p, int32_t kind,
                      int32_t divisor) {
    // The data comes in by value because critR takes non-const pointers, and the scalars are
    // passed by address as well. An entropy sum or a variance sum of the nodes below does not give
    // -1, so an unwritten result shows.
    double result = -1.0;
    critR(data.data(), &n, &p, &kind, &divisor, &result);
    return result;
}

// The squared deviations from the mean 2 are 1, 0 and 1. Their sum 2 over N - 1 = 2 gives the
// variance 1.
TEST(RangeMeanVariance, TwoPassValues) {
    const double x[3] = {1, 2, 3};
    double mean = 0, variance = 0;
    avevar(vorn::one_based(x), 1, 3, &mean, &variance);
    EXPECT_SAME_BITS(mean, 2.0);
    EXPECT_SAME_BITS(variance, 1.0);
}

TEST(RangeMeanVariance, ReversedRangesReadNothing) {
    double mean = 0, variance = 0;
    // end = start - 1: N = 0, both NaN.
    avevar(nullptr, 5, 4, &mean, &variance);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_TRUE(std::isnan(variance));
    // Reversed by more: N and D wrap to large counts, both results +0.
    avevar(nullptr, 9, 4, &mean, &variance);
    EXPECT_SAME_BITS(mean, 0.0);
    EXPECT_SAME_BITS(variance, 0.0);
}

TEST(RangeEntropy, SharesAndThresholds) {
    // Codes truncate toward zero: 2.9 and 2.1 are category 2.
    const double third = repeated_share(1, 3), two_thirds = repeated_share(2, 3);
    // Terms are added in category order from 0.0, then the sum is negated. Category 3 has no
    // codes, so its share of 0 adds no term.
    const double expected = -(0.0 + third * std::log(third) + two_thirds * std::log(two_thirds));
    EXPECT_SAME_BITS(entropy_of({2.9, 2.1, 1.0}, 3), expected);
    // Doubles near 0.69 lie about 1.1e-16 apart, so this tolerance admits only the double nearest
    // to hand, log(2) itself.
    EXPECT_NEAR(entropy_of({1, 1, 2, 2}, 2), std::log(2.0), 1e-16);
}

TEST(RangeEntropy, RepeatedAdditionOfOneOverN) {
    struct Case {
        int n;
        double share;
    };
    // Adding 1/n n times need not give 1: six additions end one step below it and nine end one
    // step above. A share computed as count / n would be exactly 1 and would fail the last two
    // cases.
    const Case cases[] = {
        {4, 1.0}, {5, 1.0}, {8, 1.0}, {6, 1.0 - 0x1p-53}, {9, 1.0 + 0x1p-52}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_SAME_BITS(repeated_share(c.n, c.n), c.share);
        const double h = entropy_of(std::vector<double>(c.n, 1.0), 3);
        EXPECT_SAME_BITS(h, -(0.0 + c.share * std::log(c.share)));
    }
    // A share of exactly 1 contributes 1 x log(1) = +0, and negating the sum leaves -0.0.
    EXPECT_SAME_BITS(entropy_of({1, 1, 1, 1}, 2), -0.0);
    // The inexact shares leave a residue: about +1.1e-16 for six equal codes and about -2.2e-16
    // for nine, so a pure node's entropy can be negative.
    EXPECT_GT(entropy_of(std::vector<double>(6, 1.0), 2), 1e-16);
    EXPECT_LT(entropy_of(std::vector<double>(9, 1.0), 2), -2e-16);
}

TEST(RangeEntropy, ShareThresholdIsStrict) {
    // The case of 100000 rests on this equality: a single observation's share is then the
    // threshold double itself.
    EXPECT_SAME_BITS(1.0 / 100000, 1e-5);
    for (int n : {100000, 99999}) {
        SCOPED_TRACE(n);
        std::vector<double> codes(n, 1.0);
        // One lone code of category 2 among n - 1 codes of category 1. Its share 1/n equals 1e-5
        // at n = 100000 and adds no term, but at 99999 it lies just above and does.
        codes[n / 2] = 2.0;
        const double majority = repeated_share(n - 1, n);
        const double without_single = -(0.0 + majority * std::log(majority));
        const double h = entropy_of(codes, 2);
        if (n == 100000) {
            EXPECT_SAME_BITS(h, without_single);
        } else {
            const double w = 1.0 / n;
            EXPECT_SAME_BITS(h, -(0.0 + majority * std::log(majority) + w * std::log(w)));
        }
    }
}

TEST(RangeEntropy, EmptyRangesAndOutOfRangeCodes) {
    double h = 1.0;
    entropy(nullptr, 5, 4, 3, &h);
    EXPECT_SAME_BITS(h, -0.0);
    // No table is needed, so no allocation can fail, whatever k <= 0 is.
    for (int32_t k : {0, -1, -3, std::numeric_limits<int32_t>::min()}) {
        entropy(nullptr, 1, 0, k, &h);
        EXPECT_SAME_BITS(h, -0.0);
    }
    // Codes without a cell make the entropy NaN; no cell outside the table is touched.
    const std::vector<std::vector<double>> refused = {
        {1, 0}, {1, 4}, {0.5, 1}, {-0.5, 1}, {nan, 1}, {inf, 2}, {-inf, 2}};
    for (const auto &codes : refused) EXPECT_TRUE(std::isnan(entropy_of(codes, 3)));
    EXPECT_TRUE(std::isnan(entropy_of({1, 1}, 0)));
    EXPECT_TRUE(std::isnan(entropy_of({1, 1}, -3)));
    EXPECT_FALSE(std::isnan(entropy_of({1, 3.9999}, 3)));
}

TEST(NodeCriterion, ContinuousAndCategoricalExamples) {
    // The variance 1 is multiplied by N - 1 = 2 and then divided by the divisor, which is an
    // argument of its own and need not equal N, as the next line shows.
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 1, 0, 3), (2.0 * 1.0) / 3.0);
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 1, 0, 6), (2.0 * 1.0) / 6.0);
    const double h = entropy_of({1, 1, 2, 2}, 2);
    // The categorical form multiplies by N = 4, not by N - 1, and kind 2 is also the category
    // count handed to entropy.
    EXPECT_SAME_BITS(host_criterion({1, 1, 2, 2}, 4, 1, 2, 4), (4.0 * (0.0 + h)) / 4.0);
    // Two variables add their terms in order: 3 observations x 2 variables.
    double v0 = 0, v1 = 0, m = 0;
    const double a[3] = {0.1, 0.7, 0.25}, b[3] = {10, -3.5, 1e-3};
    avevar(vorn::one_based(a), 1, 3, &m, &v0);
    avevar(vorn::one_based(b), 1, 3, &m, &v1);
    EXPECT_SAME_BITS(host_criterion({0.1, 0.7, 0.25, 10, -3.5, 1e-3}, 3, 2, 0, 3),
                     (2.0 * (0.0 + v0 + v1)) / 3.0);
}

TEST(NodeCriterion, DegenerateNodes) {
    // One observation: NaN variance, 0 x NaN; categorical share 1 gives +0.
    EXPECT_TRUE(std::isnan(host_criterion({4}, 1, 1, 0, 1)));
    // The entropy here is -0.0. Adding it to a sum that starts at 0.0 gives +0.0, so the result is
    // positive zero.
    EXPECT_SAME_BITS(host_criterion({4}, 1, 1, 5, 1), 0.0);
    // No observations.
    EXPECT_TRUE(std::isnan(host_criterion({}, 0, 2, 0, 1)));
    EXPECT_SAME_BITS(host_criterion({}, 0, 2, 3, 1), 0.0);
    // No variables.
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 0, 0, 3), 0.0);
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 0, 2, 3), 0.0);
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, -2, 0, 3), 0.0);
}

TEST(NodeCriterion, DivisorOfZero) {
    // The division follows IEEE rules: 2 / 0 is infinite, while equal values have variance 0 and 0
    // / 0 is NaN.
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 1, 0, 0), inf);
    EXPECT_TRUE(std::isnan(host_criterion({5, 5, 5}, 3, 1, 0, 0)));
    // Nine additions of 1/9 exceed 1: a tiny negative entropy, so -inf.
    EXPECT_SAME_BITS(host_criterion(std::vector<double>(9, 1.0), 9, 1, 2, 0), -inf);
    // The divisor keeps its sign, so 2 / -1 is -2.
    EXPECT_SAME_BITS(host_criterion({1, 2, 3}, 3, 1, 0, -1), -2.0);
}

TEST(NodeCriterion, RangesReachingOutsideTheNodeAreRefused) {
    const double column[4] = {1, 2, 3, 4};
    double *const table[1] = {const_cast<double *>(column)};
    // Positions count from 1: 2..4 covers the values 2, 3 and 4, whose variance is 1.
    EXPECT_SAME_BITS(crit(table, 2, 4, 1, 0, 1), (2.0 * 1.0) / 1.0);
    EXPECT_TRUE(std::isnan(crit(table, 0, 3, 1, 0, 1)));
    EXPECT_TRUE(std::isnan(crit(table, 0, 3, 1, 4, 1)));
    EXPECT_TRUE(std::isnan(crit(table, -2, 3, 1, 4, 1)));
    // As unsigned indices -2..3 is a reversed range: nothing is read.
    EXPECT_SAME_BITS(crit(table, -2, 3, 1, 0, 1), 0.0);
    // A negative last position would read far past the node as unsigned.
    EXPECT_TRUE(std::isnan(crit(table, 1, -3, 1, 0, 1)));
    EXPECT_TRUE(std::isnan(host_criterion({}, -3, 1, 0, 1)));
    // Reversed ranges read nothing and keep their defined values.
    EXPECT_SAME_BITS(crit(table, 4, 2, 1, 0, 1), -0.0);
    EXPECT_SAME_BITS(crit(table, 4, 2, 1, 4, 1), 0.0 * -1.0);
}

TEST(NodeCriterion, HostArgumentsAreOnlyRead) {
    for (int32_t kind : {0, 2}) {
        // The -0.0 is there because a bit comparison notices if it turns into +0.0. It truncates
        // to 0, which is no category, so the categorical round replaces it with 1.
        std::vector<double> data = {2, -0.0, 2, 1, 1, 2.5};
        if (kind == 2) data[1] = 1.0;
        const std::vector<double> before = data;
        int32_t n = 3, p = 2, k = kind, divisor = 3;
        double result = 0;
        critR(data.data(), &n, &p, &k, &divisor, &result);
        for (std::size_t i = 0; i < data.size(); ++i) EXPECT_SAME_BITS(data[i], before[i]);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(p, 2);
        EXPECT_EQ(k, kind);
        EXPECT_EQ(divisor, 3);
        EXPECT_FALSE(std::isnan(result));
    }
}

}  // namespace
