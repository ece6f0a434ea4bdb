#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "address_sanitizer.hpp"
#include "bits.hpp"
#include "mutual_information/common_bits.hpp"
#include "mutual_information/mutual_information.hpp"
#include "mutual_information/reference_mutual_information.hpp"
#include "repeated_share.hpp"
#include "vorn.h"

namespace {

using vorn::JointCounting;
using vorn::testing::bits;
using vorn::testing::repeated_share;

// A NaN with a payload of its own: an element still holding it was never written.
const double untouched = std::bit_cast<double>(std::uint64_t{0x7ff80000deadbeefULL});
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The ways of gathering a pair's joint counts that can be forced, beside the
// automatic choice that im makes.
const JointCounting all_countings[] = {JointCounting::indicator_masks, JointCounting::table,
                                       JointCounting::sorted_keys};

// One term of the sum: the product of the marginals first, then the quotient,
// its logarithm and the product with the joint share.
double term(double joint, double first, double second) {
    const double product = first * second;
    return joint * std::log(joint / product);
}

using Entry = void (*)(const double *, const int32_t *, const int32_t *, const int32_t *,
                       double *);

// The p x p result of an entry point, pre-filled with the untouched marker.
std::vector<double> matrix_of(Entry entry, const std::vector<double> &data, int32_t p,
                              int32_t n, int32_t k) {
    std::vector<double> result(p > 0 ? std::size_t(p) * p : 4, untouched);
    entry(data.data(), &p, &n, &k, result.data());
    return result;
}

std::vector<double> production(const std::vector<double> &data, int32_t p, int32_t n, int32_t k,
                               JointCounting counting = JointCounting::automatic) {
    std::vector<double> result(p > 0 ? std::size_t(p) * p : 4, untouched);
    vorn::mutual_information(data.data(), p, n, k, result.data(), counting);
    return result;
}

// Index of the first element whose bits differ, or -1.
long first_difference(const std::vector<double> &actual, const std::vector<double> &expected) {
    if (actual.size() != expected.size()) return 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (bits(actual[i]) != bits(expected[i])) return long(i);
    return -1;
}

void expect_all_untouched(const std::vector<double> &result) {
    for (double value : result) EXPECT_EQ(bits(value), bits(untouched));
}

struct Example {
    std::string name;
    int32_t n, p, k;
    std::vector<double> data;      // column-major n x p
    std::vector<double> expected;  // column-major p x p, exact bits
    std::vector<double> closed;    // the closed form, equal up to a few ulps
};

std::vector<Example> examples() {
    const double ln2 = std::log(2.0), ln3 = std::log(3.0);
    // n = 4: every share is exact.
    const double h2 = term(0.5, 0.5, 0.5) + term(0.5, 0.5, 0.5);
    const double h3 = term(0.5, 0.5, 0.5) + term(0.25, 0.25, 0.25) + term(0.25, 0.25, 0.25);
    const double h3_rare_first =
        term(0.25, 0.25, 0.25) + term(0.25, 0.25, 0.25) + term(0.5, 0.5, 0.5);
    // n = 6: shares after one, two and three additions of 1/6.
    const double s1 = repeated_share(1, 6), s2 = repeated_share(2, 6), s3 = repeated_share(3, 6);
    const double h_first = term(s2, s2, s2) + term(s2, s2, s2) + term(s2, s2, s2);
    const double h_second = term(s3, s3, s3) + term(s3, s3, s3);
    const double shared = term(s2, s2, s3) + term(s2, s2, s3) + term(s1, s2, s3) + term(s1, s2, s3);
    const double s6 = repeated_share(6, 6);
    const double one_code_6 = term(s6, s6, s6);
    // The second variable at n = 6 is split 3/3, the first all one code.
    const double beside_one_code = term(s3, s6, s3) + term(s3, s6, s3);
    return {
        {"independent halves, n = 4", 4, 2, 2, {1, 1, 2, 2, 1, 2, 1, 2}, {h2, 0.0, 0.0, h2},
         {ln2, 0.0, 0.0, ln2}},
        {"identical variables, n = 4", 4, 2, 3, {1, 2, 3, 1, 1, 2, 3, 1}, {h3, h3, h3, h3},
         {1.5 * ln2, 1.5 * ln2, 1.5 * ln2, 1.5 * ln2}},
        {"shared structure, n = 6", 6, 2, 3, {1, 2, 2, 1, 3, 3, 1, 2, 2, 1, 1, 2},
         {h_first, shared, shared, h_second},
         {ln3, 2.0 / 3.0 * ln2, 2.0 / 3.0 * ln2, ln2}},
        {"one code, n = 4", 4, 2, 2, {1, 1, 1, 1, 1, 2, 1, 2}, {0.0, 0.0, 0.0, h2},
         {0.0, 0.0, 0.0, ln2}},
        {"one code, n = 6", 6, 2, 2, {2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2},
         {one_code_6, beside_one_code, beside_one_code, h_second},
         {0.0, 0.0, 0.0, ln2}},
        {"truncated codes, n = 4", 4, 2, 2, {1.0, 1.9, 2.0, 2.99, 1.5, 2.5, 1.0, 2.0},
         {h2, 0.0, 0.0, h2}, {ln2, 0.0, 0.0, ln2}},
        {"one variable", 4, 1, 3, {3, 3, 1, 2}, {h3_rare_first}, {1.5 * ln2}},
    };
}

TEST(MutualInformation, ExamplesGiveTheExactBits) {
    for (const Example &example : examples()) {
        SCOPED_TRACE(example.name);
        const std::vector<double> data_before = example.data;
        for (Entry entry : {Entry(&im), Entry(&vorn::reference_im)}) {
            const auto result = matrix_of(entry, example.data, example.p, example.n, example.k);
            ASSERT_EQ(result.size(), example.expected.size());
            for (std::size_t i = 0; i < result.size(); ++i) {
                EXPECT_SAME_BITS(result[i], example.expected[i]) << " element " << i;
                EXPECT_NEAR(result[i], example.closed[i], 4e-16) << " element " << i;
            }
        }
        for (JointCounting counting : all_countings) {
            const auto result = production(example.data, example.p, example.n, example.k, counting);
            EXPECT_EQ(first_difference(result, example.expected), -1);
        }
        EXPECT_EQ(0, std::memcmp(data_before.data(), example.data.data(),
                                 example.data.size() * sizeof(double)));
    }
}

TEST(MutualInformation, SingleCodeEntropyFollowsTheRepeatedAdditions) {
    // Four additions of 1/4 give exactly 1, six of 1/6 the double below 1.
    EXPECT_SAME_BITS(repeated_share(4, 4), 1.0);
    EXPECT_SAME_BITS(repeated_share(6, 6), std::nextafter(1.0, 0.0));
    for (int32_t n : {4, 6}) {
        const std::vector<double> data(std::size_t(n), 1.0);
        const auto result = matrix_of(&im, data, 1, n, 1);
        const double s = repeated_share(n, n);
        EXPECT_SAME_BITS(result[0], term(s, s, s)) << " n = " << n;
    }
    const auto at_six = matrix_of(&im, std::vector<double>(6, 1.0), 1, 6, 1);
    EXPECT_GT(at_six[0], 2.0e-16);
    EXPECT_LT(at_six[0], 2.3e-16);
}

TEST(MutualInformation, ShareThresholdIsStrict) {
    // One observation in category 2, the rest in category 1. At n = 100000 its
    // share 1.0 / n is the double 1e-5 itself and takes no part; one fewer
    // observation puts it above the threshold.
    for (int32_t n : {100000, 99999}) {
        SCOPED_TRACE(n);
        std::vector<double> data(std::size_t(n) * 2, 1.0);
        data[17] = 2.0;
        for (int32_t r = 0; r < n; r += 2) data[std::size_t(n) + r] = 2.0;
        const double w = 1.0 / n;
        EXPECT_EQ(w > 1e-5, n == 99999);
        const double rest = repeated_share(n - 1, n);
        double expected_entropy = term(rest, rest, rest);
        if (n == 99999) expected_entropy += term(w, w, w);
        const auto result = matrix_of(&im, data, 2, n, 2);
        EXPECT_SAME_BITS(result[0], expected_entropy);
        EXPECT_EQ(first_difference(result, matrix_of(&vorn::reference_im, data, 2, n, 2)), -1);
        for (JointCounting counting : all_countings)
            EXPECT_EQ(first_difference(production(data, 2, n, 2, counting), result), -1);
    }
}

TEST(MutualInformation, CountsWithNothingToCompute) {
    // No observation: every element is +0.0, whatever k is, and no code is read.
    for (int32_t n : {0, -3})
        for (int32_t k : {3, 0, -1}) {
            const auto result = matrix_of(&im, {}, 3, n, k);
            ASSERT_EQ(result.size(), 9u);
            for (double value : result) EXPECT_SAME_BITS(value, 0.0);
            EXPECT_EQ(first_difference(matrix_of(&vorn::reference_im, {}, 3, n, k), result), -1);
        }
    // No variable: nothing is written.
    for (int32_t p : {0, -2})
        for (Entry entry : {Entry(&im), Entry(&vorn::reference_im)})
            expect_all_untouched(matrix_of(entry, {1, 2, 1}, p, 3, 2));
    double cell = untouched;
    EXPECT_EQ(vorn::mutual_information(nullptr, 0, 5, 2, &cell),
              vorn::Status::ok);
    EXPECT_EQ(bits(cell), bits(untouched));
}

TEST(MutualInformation, CodesOutsideOneToKAreRefused) {
    // k = 3: a code is usable when 1 <= code < 4. One bad code anywhere, even
    // in the last variable, refuses the whole call before anything is written.
    for (double bad : {0.0, 0.999, -0.0, -1.0, 4.0, 4.5, 1e300, nan, inf, -inf}) {
        SCOPED_TRACE(vorn::testing::describe(bad));
        std::vector<double> data = {1, 2, 3, 1, 2, 3.999, 1, 2, 3};
        data[7] = bad;
        const std::vector<double> before = data;
        for (Entry entry : {Entry(&im), Entry(&vorn::reference_im)})
            expect_all_untouched(matrix_of(entry, data, 3, 3, 3));
        double result[9];
        EXPECT_EQ(vorn::mutual_information(data.data(), 3, 3, 3, result),
                  vorn::Status::invalid_input);
        EXPECT_EQ(0, std::memcmp(before.data(), data.data(), data.size() * sizeof(double)));
    }
    // k <= 0 leaves no code in range once there is an observation.
    for (int32_t k : {0, -1, std::numeric_limits<int32_t>::min()})
        for (Entry entry : {Entry(&im), Entry(&vorn::reference_im)})
            expect_all_untouched(matrix_of(entry, {1, 1}, 2, 1, k));
}

TEST(MutualInformation, UnusedCategoriesChangeNothing) {
    // Codes 1..3 under k = 3, 40 and the largest k: the tables only need the
    // largest code present, and empty categories add nothing.
    const std::vector<double> data = {1, 3, 2, 2, 1, 3, 3, 1, 1, 2, 2, 3, 3, 3, 1, 2};
    const auto at_three = matrix_of(&vorn::reference_im, data, 2, 8, 3);
    EXPECT_EQ(first_difference(matrix_of(&vorn::reference_im, data, 2, 8, 40), at_three), -1);
    for (int32_t k : {3, 40, std::numeric_limits<int32_t>::max()})
        for (JointCounting counting :
             {JointCounting::automatic, JointCounting::indicator_masks, JointCounting::table,
             JointCounting::sorted_keys})
            EXPECT_EQ(first_difference(production(data, 2, 8, k, counting), at_three), -1)
                << " k = " << k;
}

#if !defined(VORN_ADDRESS_SANITIZER)
TEST(MutualInformation, ATableThatCannotBeAllocatedIsRefused) {
    // Codes near 2^31 call for a pair table of about 2^62 cells when the table
    // is forced; no allocator meets that, and the result stays untouched.
    // (AddressSanitizer stops the process on such a request instead of
    // returning null, so the check runs in the plain build only.)
    const std::vector<double> data = {1, 2147483600.0, 2, 5, 2147483000.5, 5};
    const int32_t k = std::numeric_limits<int32_t>::max();
    std::vector<double> result(4, untouched);
    EXPECT_EQ(vorn::mutual_information(data.data(), 2, 3, k, result.data(), JointCounting::table),
              vorn::Status::out_of_memory);
    expect_all_untouched(result);
    // The sorted keys need no such table and give the matrix.
    EXPECT_EQ(vorn::mutual_information(data.data(), 2, 3, k, result.data()),
              vorn::Status::ok);
    EXPECT_NE(bits(result[0]), bits(untouched));
}
#endif

TEST(MutualInformation, CommonBitsAreCountedExactly) {
    // Both copies of the bit counting, against one bit at a time, on word
    // counts around the four-word stride.
    std::mt19937_64 random(64);
    for (std::size_t words = 0; words <= 9; ++words) {
        std::vector<std::uint64_t> first(words), second(words);
        for (std::size_t w = 0; w < words; ++w) {
            first[w] = random();
            second[w] = w % 3 == 0 ? ~std::uint64_t{0} : random();
        }
        std::int32_t expected = 0;
        for (std::size_t w = 0; w < words; ++w)
            for (int b = 0; b < 64; ++b) expected += int((first[w] & second[w]) >> b & 1u);
        EXPECT_EQ(vorn::count_common_bits(first.data(), second.data(), words), expected);
        if (vorn::has_popcount_instruction())
            EXPECT_EQ(vorn::count_common_bits_popcnt(first.data(), second.data(), words), expected);
    }
}

// Random category codes for the differential tests.
struct Family {
    const char *name;
    // The code of one observation: category 1..k, possibly with a fraction.
    double (*draw)(std::mt19937_64 &, int32_t k, int32_t r, int32_t v);
};

double uniform_integer(std::mt19937_64 &random, int32_t k, int32_t, int32_t) {
    return double(std::uniform_int_distribution<int32_t>(1, k)(random));
}
double uniform_fraction(std::mt19937_64 &random, int32_t k, int32_t, int32_t) {
    // 2.9 is category 2: the fraction never crosses into the next category.
    const double fraction = std::uniform_real_distribution<double>(0.0, 0.999)(random);
    return double(std::uniform_int_distribution<int32_t>(1, k)(random)) + fraction;
}
double one_dominant(std::mt19937_64 &random, int32_t k, int32_t, int32_t) {
    // Mostly category 1, the others rare: small shares near the threshold.
    if (std::uniform_int_distribution<int>(0, 99)(random) < 97) return 1.0;
    return double(std::uniform_int_distribution<int32_t>(1, k)(random));
}
double low_codes_only(std::mt19937_64 &random, int32_t k, int32_t, int32_t) {
    // Only the first categories of a wide k are used.
    return double(std::uniform_int_distribution<int32_t>(1, std::min(k, 2))(random));
}
double column_patterns(std::mt19937_64 &random, int32_t k, int32_t r, int32_t v) {
    // Constant, repeated and derived columns: ties between variables.
    switch (v % 4) {
    case 0: return 1.0 + double(k / 2);
    case 1: return 1.0 + double(r % k);
    case 2: return 1.0 + double((r / 2) % k);
    default: return uniform_integer(random, k, r, v);
    }
}

const Family families[] = {
    {"uniform integer", &uniform_integer},
    {"uniform with fractions", &uniform_fraction},
    {"one dominant category", &one_dominant},
    {"low codes of a wide k", &low_codes_only},
    {"constant and repeated columns", &column_patterns},
};

std::vector<double> draw_data(const Family &family, std::mt19937_64 &random, int32_t n,
                              int32_t p, int32_t k) {
    std::vector<double> data(std::size_t(n) * p);
    for (int32_t v = 0; v < p; ++v)
        for (int32_t r = 0; r < n; ++r) data[std::size_t(v) * n + r] = family.draw(random, k, r, v);
    return data;
}

// Every way of gathering the counts gives the reference's bits.
void expect_matches_reference(const std::vector<double> &data, int32_t p, int32_t n, int32_t k,
                              const std::string &label) {
    const auto expected = matrix_of(&vorn::reference_im, data, p, n, k);
    ASSERT_EQ(first_difference(matrix_of(&im, data, p, n, k), expected), -1) << label;
    for (JointCounting counting : all_countings)
        ASSERT_EQ(first_difference(production(data, p, n, k, counting), expected), -1) << label;
}

TEST(MutualInformation, MatchesTheReferenceOnRandomData) {
    std::mt19937_64 random(20261222);
    const int32_t sizes[] = {1, 2, 3, 6, 7, 9, 10, 12, 49, 100, 333, 1000};
    const int32_t widths[] = {1, 2, 3, 5, 8, 17, 40, 300};
    int cases = 0;
    for (const Family &family : families)
        for (int32_t n : sizes)
            for (int32_t k : widths) {
                const int32_t p = std::uniform_int_distribution<int32_t>(1, 6)(random);
                const auto data = draw_data(family, random, n, p, k);
                expect_matches_reference(data, p, n, k,
                                         std::string(family.name) + ", n = " + std::to_string(n) +
                                             ", p = " + std::to_string(p) +
                                             ", k = " + std::to_string(k));
                ++cases;
            }
    EXPECT_EQ(cases, 5 * 12 * 8);
}

TEST(MutualInformation, MatchesTheReferenceAroundTheThreshold) {
    // Near n = 100000 a single observation's share sits at the threshold, and
    // the long runs of additions drift from count / n.
    std::mt19937_64 random(99999);
    for (int32_t n : {99999, 100000, 100001})
        for (const Family &family : {families[2], families[1]})
            for (int32_t k : {2, 5}) {
                const auto data = draw_data(family, random, n, 3, k);
                expect_matches_reference(data, 3, n, k,
                                         std::string(family.name) + ", n = " + std::to_string(n) +
                                             ", k = " + std::to_string(k));
            }
}

TEST(MutualInformation, WideCodesMatchTheReferenceOnTheirRanks) {
    // Codes spread up to near 2^31, too wide for any k x k table. Replacing
    // each code by its rank keeps every count and the (a, b) order of the
    // cells, so the reference on the ranks must give the same bits.
    const double spread[] = {1.0, 7.5, 300.0, 65537.0, 1e6 + 0.25, 2147483646.0};
    const int32_t count = 6;
    std::mt19937_64 random(65537);
    for (int32_t n : {5, 40, 500}) {
        const int32_t p = 4;
        std::vector<double> wide(std::size_t(n) * p), ranks(wide.size());
        for (std::size_t index = 0; index < wide.size(); ++index) {
            const int32_t rank = std::uniform_int_distribution<int32_t>(0, count - 1)(random);
            wide[index] = spread[rank];
            ranks[index] = rank + 1;
        }
        const auto expected = matrix_of(&vorn::reference_im, ranks, p, n, count);
        const int32_t k = std::numeric_limits<int32_t>::max();
        EXPECT_EQ(first_difference(matrix_of(&im, wide, p, n, k), expected), -1) << " n = " << n;
        EXPECT_EQ(first_difference(production(wide, p, n, k, JointCounting::sorted_keys), expected),
                  -1);
    }
}

TEST(MutualInformation, ResultIsSymmetricAndTheDataUnchanged) {
    std::mt19937_64 random(5);
    const int32_t n = 500, p = 7, k = 4;
    const auto data = draw_data(families[4], random, n, p, k);
    auto copy = data;
    const auto result = matrix_of(&im, copy, p, n, k);
    EXPECT_EQ(0, std::memcmp(copy.data(), data.data(), data.size() * sizeof(double)));
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j)
            EXPECT_EQ(bits(result[std::size_t(i) + std::size_t(j) * p]),
                      bits(result[std::size_t(j) + std::size_t(i) * p]));
    // Variable 0 is constant at n = 500 (five hundred additions of 1/500).
    const double s = repeated_share(n, n);
    EXPECT_SAME_BITS(result[0], term(s, s, s));
}

}  // namespace
