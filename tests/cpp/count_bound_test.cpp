// The filter's intervals of a child's literal categorical criterion, from
// its tallies: each holds the literal value as crit forms it (shares by
// repeated addition of 1/N, the 1e-5 threshold, cells in code order, the
// product by N before the division by n), across the threshold and at the
// sizes where a share of a whole child rounds away from 1, and is narrow
// enough to leave few candidates; the bounds of F hold its exact value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"
#include "seeded_rng.hpp"
#include "split/count_bound.hpp"

namespace {

using vorn::testing::Rng;

// A child's counts: p variables of k cells, each variable's summing to size.
struct Child {
    std::int32_t size = 0, p = 0, k = 0;
    std::vector<std::int32_t> counts;
};

// The literal criterion with divisor n, cell by cell.
double literal(const Child &child, std::int32_t n) {
    std::vector<double> shares(static_cast<std::size_t>(child.size) + 1);
    vorn::fill_shares(shares.data(), child.size);
    double sum = 0.0;
    for (std::int32_t v = 0; v < child.p; ++v) {
        double terms = 0.0;
        for (std::int32_t c = 0; c < child.k; ++c)
            vorn::add_entropy_term(terms, shares[static_cast<std::size_t>(child.counts[v * child.k + c])]);
        sum += -terms;
    }
    return (static_cast<double>(child.size) * sum) / static_cast<double>(n);
}

// F with every cell kept, in long double: sum over v of N ln N - sum m ln m.
long double exact_f(const Child &child) {
    long double f = 0.0L;
    const long double size = child.size;
    for (std::int32_t v = 0; v < child.p; ++v) {
        f += size * std::log(size);
        for (std::int32_t c = 0; c < child.k; ++c) {
            const long double m = child.counts[v * child.k + c];
            if (m > 0) f -= m * std::log(m);
        }
    }
    return f;
}

enum class Shape { uniform, dominant, singletons, pure, rare, count };

const char *name(Shape s) {
    static const char *const names[] = {"uniform", "dominant", "singletons", "pure", "rare"};
    return names[static_cast<int>(s)];
}

Child make_child(Shape shape, Rng &rng, std::int32_t size, std::int32_t p, std::int32_t k) {
    Child child{size, p, k, std::vector<std::int32_t>(static_cast<std::size_t>(p) * k, 0)};
    for (std::int32_t v = 0; v < p; ++v) {
        std::int32_t *cells = child.counts.data() + static_cast<std::size_t>(v) * k;
        switch (shape) {
        case Shape::uniform:
            for (std::int32_t i = 0; i < size; ++i) ++cells[rng.below(k)];
            break;
        case Shape::dominant:
            for (std::int32_t i = 0; i < size; ++i) ++cells[rng.below(8) == 0 ? rng.below(k) : 0];
            break;
        case Shape::singletons:  // as many categories carried once as fit
            for (std::int32_t i = 0; i < size; ++i) ++cells[i < k - 1 ? i + 1 : 0];
            break;
        case Shape::pure:
            cells[rng.below(k)] = size;
            break;
        case Shape::rare: {  // counts of 1, 2 and 3 beside one large cell
            std::int32_t left = size;
            for (std::int32_t c = 1; c < k && left > 3; ++c) {
                const std::int32_t m = 1 + rng.below(3);
                cells[c] = m;
                left -= m;
            }
            cells[0] += left;
            break;
        }
        default:
            break;
        }
    }
    return child;
}

struct Bounds {
    vorn::Interval interval;
    double lower = 0.0, upper = 0.0;  // of F, every cell kept
};

Bounds bounds_of(const Child &child, std::int32_t n) {
    vorn::CountLogTable table;
    EXPECT_TRUE(table.allocate(n, child.p));
    table.reach(n);
    const auto small = static_cast<std::int32_t>(vorn::least_count_of_size(n));
    std::vector<std::int32_t> small_counts(static_cast<std::size_t>(small));
    vorn::ChildTally tally;
    tally.small = small_counts.data();
    tally.small_limit = small;
    tally.clear();
    tally.size = child.size;
    for (const std::int32_t m : child.counts)
        if (m != 0) tally.change(0, m, table);
    const vorn::CountShape shape{n, child.p, child.k};
    return {vorn::child_interval(tally, shape, table), vorn::lower_unthresholded(tally, shape, table),
            vorn::upper_unthresholded(tally.size, tally.sum, shape, table)};
}

void expect_bounds_hold(const Child &child, std::int32_t n, const std::string &what) {
    const double value = literal(child, n);
    const Bounds b = bounds_of(child, n);
    SCOPED_TRACE(what + " size " + std::to_string(child.size) + " n " + std::to_string(n));
    EXPECT_LE(b.interval.low, value);
    EXPECT_GE(b.interval.high, value);
    // Narrow: a few parts in 10^8 of the criterion (and of p N / n).
    const double scale = std::fabs(value) + static_cast<double>(child.p) * child.size / n;
    EXPECT_LE(b.interval.high - b.interval.low, 1e-7 * scale);
    const long double f = exact_f(child);
    EXPECT_LE(static_cast<long double>(b.lower), f);
    EXPECT_GE(static_cast<long double>(b.upper), f);
}

TEST(CountBound, LeastKeptCountIsTheFirstShareAboveTheThreshold) {
    std::vector<double> shares;
    for (std::int32_t size : {1, 2, 6, 9, 99998, 99999, 100000, 100001, 199999, 200000, 200001, 300007, 1000000}) {
        shares.resize(static_cast<std::size_t>(size) + 1);
        vorn::fill_shares(shares.data(), size);
        EXPECT_EQ(vorn::least_count_of_size(size), vorn::least_count_taking_part(shares.data(), size)) << size;
    }
    EXPECT_EQ(vorn::least_count_of_size(99999), 1);
    EXPECT_EQ(vorn::least_count_of_size(100000), 2);
}

TEST(CountBound, ChildIntervalsHoldTheLiteralCriterion) {
    Rng rng(24);
    for (long t = 0; t < 400; ++t) {
        const auto shape = static_cast<Shape>(t % static_cast<long>(Shape::count));
        const std::int32_t size = 1 + rng.below(t % 4 == 0 ? 5000 : 200);
        const std::int32_t k = 1 + rng.below(t % 3 == 0 ? 3000 : 12), p = 1 + rng.below(6);
        const std::int32_t n = size + rng.below(3 * size + 5);
        expect_bounds_hold(make_child(shape, rng, size, p, k), n, std::string(name(shape)) + " case " + std::to_string(t));
        if (::testing::Test::HasFailure()) return;
    }
}

// Sizes around 10^5, where a count of 1 stops taking part, twice that,
// where a count of 2 does, and the pure children whose share rounds to
// 1 - 2^-53 (size 6) or 1 + 2^-52 (size 9), whose literal entropies are
// tiny but not zero.
TEST(CountBound, ChildIntervalsHoldTheLiteralCriterionAtTheThresholdAndAtRoundedShares) {
    Rng rng(100000);
    for (const std::int32_t size : {99999, 100000, 100001, 199999, 200000, 200001})
        for (const Shape shape : {Shape::rare, Shape::singletons, Shape::dominant})
            expect_bounds_hold(make_child(shape, rng, size, 2, shape == Shape::singletons ? 2000 : 40), size + 7,
                               name(shape));
    for (const std::int32_t size : {1, 2, 3, 6, 9, 10, 49, 98})
        for (const std::int32_t n : {size, 4 * size + 3}) expect_bounds_hold(make_child(Shape::pure, rng, size, 3, 4), n, "pure");
}

TEST(CountBound, ChildIntervalsHoldTheLiteralCriterionOfLargeChildren) {
#ifdef VORN_SANITIZED
    const std::int32_t sizes[] = {3000000};
#else
    const std::int32_t sizes[] = {3000000, 10000019};
#endif
    Rng rng(7);
    for (const std::int32_t size : sizes)
        for (const Shape shape : {Shape::uniform, Shape::rare})
            expect_bounds_hold(make_child(shape, rng, size, 2, 50), size + 11, name(shape));
}

}  // namespace
