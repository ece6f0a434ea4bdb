// The verification phase on candidate lists whose lower ends are any valid
// lower bounds (lo <= c), ordered unlike the cuts: it must score every cut
// that attains the smallest criterion, each with the literal bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bits.hpp"
#include "foundation/one_based.hpp"
#include "split/candidate_verification.hpp"
#include "split/continuous_workspace.hpp"
#include "split_families.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

// The literal criterion of every admissible cut of variable j (NaN where
// none), from the index sort's order of j.
std::vector<double> literal_criteria(const HostNode &node, std::int32_t j) {
    // Held as std::size_t so that the offsets j * n and v * n below are computed in that type
    // rather than in 32 bits.
    const auto n = static_cast<std::size_t>(node.n);
    std::vector<std::uint32_t> index(n);
    indexx(static_cast<std::uint32_t>(n), vorn::one_based(node.data.data() + j * n), vorn::one_based(index.data()));
    std::vector<double> cells(n * static_cast<std::size_t>(node.p));
    std::vector<double *> rows;
    for (std::int32_t v = 0; v < node.p; ++v) {
        // The index entries count rows from 1, hence the - 1. Every variable is laid out in j's
        // order, so a cut after L places is the same row split in all columns.
        for (std::size_t r = 0; r < n; ++r) cells[v * n + r] = node.data[v * n + index[r] - 1];
        rows.push_back(cells.data() + v * n);
    }
    // Places that never receive a criterion stay NaN, which the callers detect by x != x.
    std::vector<double> c(n, std::numeric_limits<double>::quiet_NaN());
    // Both children keep at least two rows: with n = 6, L runs over 2, 3 and 4. Places L - 1 and
    // L, counted from 0, are the last row on the left and the first on the right; equal values
    // there cannot be separated, so L gets no criterion.
    for (std::int32_t L = 2; L <= node.n - 2; ++L)
        if (rows[j][L - 1] != rows[j][L])
            c[L] = crit(rows.data(), 1, L, node.p, 0, node.n) + crit(rows.data(), L + 1, node.n, node.p, 0, node.n);
    return c;
}

TEST(CandidateVerification, ScoresEveryCutAttainingTheMinimumWhateverTheOrderOfLo) {
    static const Continuous families[] = {Continuous::normal, Continuous::mirror, Continuous::copied_columns,
                                          Continuous::tie_patterns, Continuous::small_integers, Continuous::outlier_runs};
    Rng rng(424242);
    for (const std::int32_t threads : {1, 2, 3, 8})
        for (int trial = 0; trial < 24; ++trial) {
            const Continuous family = families[trial % 6];
            const HostNode node = vorn::testing::make_continuous(family, rng, 40 + rng.below(300), 1 + rng.below(4));
            std::vector<std::vector<double>> c;
            double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
            for (std::int32_t j = 0; j < node.p; ++j) {
                c.push_back(literal_criteria(node, j));
                for (const double x : c.back())
                    if (x == x) smallest = std::min(smallest, x), largest = std::max(largest, x);
            }
            // Without an admissible cut the limits are still +infinity and -infinity, the
            // comparison fails and the trial is skipped.
            if (!(smallest <= largest)) continue;
            // lo = c minus a random slack up to the whole range of criteria.
            std::unique_ptr<vorn::VariableCandidates[]> lists(new vorn::VariableCandidates[node.p]);
            for (std::int32_t j = 0; j < node.p; ++j) {
                lists[j].variable = j;
                // Starts at the largest criterion, which no lo exceeds, so a variable without cuts
                // keeps that value.
                lists[j].lowest = largest;
                for (std::int32_t L = 2; L <= node.n - 2; ++L) {
                    if (c[j][L] != c[j][L]) continue;
                    // The slack is never negative, so lo <= c holds, and it can reach one and a
                    // half times the range. With criteria from 10 to 14 it goes up to 6: a cut of
                    // 14 may get lo = 9 while the best cut keeps lo = 10.
                    const double lo = c[j][L] - rng.uniform() * (largest - smallest) * 1.5;
                    lists[j].cuts.push({L, lo});
                    lists[j].lowest = std::min(lists[j].lowest, lo);
                }
            }
            const vorn::NodeData data{node.data.data(), node.n, node.p};
            vorn::ContinuousMemory memory;
            vorn::SortedOrders orders(data);
            ASSERT_TRUE(memory.allocate(node.n, node.p, threads) && orders.allocate(threads));
            vorn::GrowingArray<vorn::ScoredCut> scored;
            // The largest criterion passed here is no smaller than the minimum sought.
            ASSERT_TRUE(vorn::verify_candidates(data, largest, vorn::FilterUnits{}, orders, memory.workspace(), lists.get(), scored));
            std::vector<std::vector<bool>> seen(node.p, std::vector<bool>(node.n, false));
            for (std::size_t k = 0; k < scored.size; ++k) {
                const vorn::ScoredCut &cut = scored[k];
                // Cuts above the minimum may be scored too, but each must carry the literal value
                // exactly.
                EXPECT_SAME_BITS(cut.criterion, c[cut.variable][cut.left]) << name(family) << " L=" << cut.left;
                seen[cut.variable][cut.left] = true;
            }
            // Exact equality is sound because smallest was copied from these same values; NaN
            // places compare false, and tied cuts must each have been seen.
            for (std::int32_t j = 0; j < node.p; ++j)
                for (std::int32_t L = 2; L <= node.n - 2; ++L)
                    if (c[j][L] == smallest)
                        EXPECT_TRUE(seen[j][L]) << name(family) << " threads " << threads << ": variable " << j
                                                << " L=" << L << " attains the minimum but was not scored";
        }
}

}  // namespace
