// The batched literal split criterion against one pair of crit calls per
// cut, bit for bit, on seeded nodes of every family laid out in a split
// variable's ascending order, for sets of 1 to 33 cuts and 1 to 8 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "bits.hpp"
#include "split/batched_split_criteria.hpp"
#include "split_families.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

// The node's rows in the ascending order of variable j (ties in host order).
struct SortedTable {
    std::vector<double> cells;
    std::vector<double *> rows;
};

SortedTable sorted_table(const HostNode &node, std::int32_t j) {
    const auto n = static_cast<std::size_t>(node.n);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const double *key = node.data.data() + j * n;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    SortedTable t;
    t.cells.resize(n * static_cast<std::size_t>(node.p));
    for (std::int32_t v = 0; v < node.p; ++v) {
        for (std::size_t r = 0; r < n; ++r) t.cells[v * n + r] = node.data[v * n + order[r]];
        t.rows.push_back(t.cells.data() + v * n);
    }
    return t;
}

// `count` left sizes in 1..n-1, ascending, repeats allowed where n is small;
// the first two sets are pinned to the ends and to the cache blocks' edges.
std::vector<std::int32_t> cut_set(Rng &rng, std::int32_t n, std::size_t count, int shape) {
    std::vector<std::int32_t> lefts(count);
    for (std::int32_t &L : lefts) L = 1 + rng.below(n - 1);
    if (shape == 0) lefts[0] = 1, lefts[count - 1] = n - 1;
    if (shape == 1)
        for (std::size_t k = 0; k < count; ++k)
            lefts[k] = std::clamp<std::int32_t>(2048 * static_cast<std::int32_t>(k / 3 + 1) + static_cast<std::int32_t>(k % 3) - 1, 1, n - 1);
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

bool all_finite(const HostNode &node) {
    return std::all_of(node.data.begin(), node.data.end(), [](double x) { return std::isfinite(x); });
}

TEST(BatchedSplitCriteria, EveryCutMatchesItsPairOfCritCallsBitForBit) {
#ifdef VORN_SANITIZED
    const int nodes_per_family = 2;
#else
    const int nodes_per_family = 12;
#endif
    static const std::size_t set_sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 33};
    Rng rng(20261224);
    long compared = 0, mismatches = 0;
    for (int f = 0; f < static_cast<int>(Continuous::count); ++f)
        for (int c = 0; c < nodes_per_family && mismatches < 10; ++c) {
            const auto family = static_cast<Continuous>(f);
            const std::int32_t n = c % 4 == 3 ? 4000 + rng.below(3000) : 2 + rng.below(300);
            const HostNode node = vorn::testing::make_continuous(family, rng, n, 1 + rng.below(12));
            SortedTable table = sorted_table(node, rng.below(node.p));
            const bool finite = all_finite(node);
            for (const std::size_t count : set_sizes) {
                const std::vector<std::int32_t> lefts = cut_set(rng, node.n, count, c % 3);
                for (const std::int32_t threads : {1, 2, 3, 8}) {
                    std::vector<double> batched(count);
                    ASSERT_TRUE(vorn::batched_split_criteria(table.rows.data(), node.n, node.p, lefts.data(),
                                                            count, threads, batched.data()));
                    for (std::size_t k = 0; k < count; ++k) {
                        const std::int32_t L = lefts[k];
                        const double expected = crit(table.rows.data(), 1, L, node.p, 0, node.n) +
                                                crit(table.rows.data(), L + 1, node.n, node.p, 0, node.n);
                        // NaN data may carry payloads whose propagation the
                        // two instruction forms need not share; finite data
                        // must give the same bits.
                        const bool same = bits(batched[k]) == bits(expected) ||
                                          (!finite && std::isnan(batched[k]) && std::isnan(expected));
                        ++compared;
                        if (same) continue;
                        ++mismatches;
                        ADD_FAILURE() << name(family) << " n=" << node.n << " p=" << node.p << " cuts=" << count
                                      << " threads=" << threads << " L=" << L << "\n  batched "
                                      << vorn::testing::describe(batched[k]) << "\n  crit    "
                                      << vorn::testing::describe(expected);
                    }
                }
            }
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 1000);
}

}  // namespace
