// The mixed cut filter's categorical tallies (split/mixed_node.hpp): a child
// that grows row by row and one that shrinks row by row, from the cut's
// counts, give at every size the estimate formed straight from the counts
// (per variable P and G over the cells whose share takes part at the
// variable's own size), bit for bit. Tables of 2 10^5 rows take both
// children through 2 10^5 and 10^5 rows, where rare cells leave or join the
// kept ones, with and without missing codes, one-level and many-level
// factors, and a column missing everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "criterion/share_count.hpp"
#include "split/mixed_search.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"

namespace {

using vorn::VariableKind;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

// The estimate of the rows whose counts are `counts` (counted cells), from
// the counts alone: each variable's size is its observed rows.
double straight_estimate(const vorn::MixedNode &node, const std::int32_t *counts) {
    const vorn::MixedPlan &plan = *node.plan;
    const std::int64_t *fixed = node.tables->fixed();
    double sum = 0.0;
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        std::int64_t size = 0;
        for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c) size += counts[c];
        std::int64_t kept = 0, g = 0;
        for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c)
            if (counts[c] > 0 && vorn::count_takes_part(counts[c], size)) {
                kept += counts[c];
                g += fixed[counts[c]];
            }
        sum += plan.slot_weights()[s] * (static_cast<double>(kept) * node.tables->log(static_cast<std::int32_t>(size)) -
                                         static_cast<double>(g) * node.tables->grid());
    }
    return sum;
}

// Cells holding rows whose share does not take part.
long dropped_cells(const vorn::MixedNode &node, const std::int32_t *counts) {
    const vorn::MixedPlan &plan = *node.plan;
    long dropped = 0;
    for (std::int32_t s = 0; s < plan.slots(); ++s) {
        std::int64_t size = 0;
        for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c) size += counts[c];
        for (std::int32_t c = plan.first_cell(s); c < plan.first_cell(s + 1); ++c)
            dropped += counts[c] > 0 && !vorn::count_takes_part(counts[c], size);
    }
    return dropped;
}

struct TallyCase {
    const char *name;
    std::int32_t n;
    double missing;           // share of missing codes in the factors
    std::int32_t many;        // levels of the many-level factor
    bool column_all_missing;  // one factor missing on every row
};

// Rows move one by one from the right child to the left, by each tally's
// own step or by both together; both tallies are held to the counts' own
// estimate at every size.
void check_moves(const TallyCase &c, std::uint64_t seed, bool together) {
    Rng rng(seed);
    const std::int32_t n = c.n;
    MixedTable t;
    t.node = vorn::testing::empty_node(n, 6);
    t.kinds = {VariableKind::continuous, VariableKind::unordered, VariableKind::ordered, VariableKind::unordered,
               VariableKind::unordered, VariableKind::unordered};
    t.categories = {0, 4, 1, c.many, 2, 4};
    t.weights = {1.0, 0.7, 1.0, 1e-3, 2.5, 0.3};
    for (std::int32_t i = 0; i < n; ++i) {
        t.node.at(i, 0) = rng.normal();
        t.node.at(i, 1) = 1.0;
        t.node.at(i, 2) = 1.0;                                               // one level
        t.node.at(i, 3) = 1.0 + rng.below(c.many);
        t.node.at(i, 4) = 1.0 + rng.below(2);
        t.node.at(i, 5) = 1.0;
        for (std::int32_t v = 2; v < 6; ++v)  // variable 1 always observed
            if (rng.uniform() < c.missing) t.node.at(i, v) = NAN;
        if (c.column_all_missing) t.node.at(i, 4) = NAN;
    }
    // Rare codes 2..4, two rows each, placed so that each child holds one
    // of them once when it has 10^5 rows and twice when it has 2 10^5 (the
    // sizes at which counts of 1 and 2 leave or join the kept ones).
    const std::int32_t rare[][2] = {{50, 2}, {199000, 2}, {60, 3}, {150000, 3}, {10, 4}, {160000, 4}};
    for (const auto &r : rare)
        if (r[0] < n) t.node.at(r[0], 1) = r[1];
    // Variable 5 likewise where its own observed rows number 10^5 and
    // 2 10^5 in either child.
    std::vector<std::int32_t> observed_before(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = 0; i < n; ++i) observed_before[i + 1] = observed_before[i] + !std::isnan(t.node.at(i, 5));
    const std::int32_t total = observed_before[n];
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t l = observed_before[i], r = total - l;
        const bool near = std::abs(l - 100000) < 4 || std::abs(r - 100000) < 4 || std::abs(l - 200000) < 4 ||
                          std::abs(r - 200000) < 4 || i < 3;
        if (near && !std::isnan(t.node.at(i, 5))) t.node.at(i, 5) = 2.0 + (i % 3);
    }
    const bool missing = c.missing > 0.0 || c.column_all_missing;
    const vorn::MixedVariables vars = t.vars();
    vorn::MixedSearchMemory memory;
    ASSERT_TRUE(memory.allocate(n, vars, 1, missing));
    vorn::MixedNode node = memory.node(vars, n);
    node.missing = missing;
    ASSERT_TRUE(vorn::fill_mixed_node(t.data(), node, 1));
    const vorn::MixedPlan &plan = *node.plan;
    const auto cells = static_cast<std::size_t>(plan.counted_cells());

    vorn::CategoricalTally left, right;
    ASSERT_TRUE(left.allocate(plan.cells(), plan.slots()) && right.allocate(plan.cells(), plan.slots()));
    left.clear(node);
    std::memcpy(right.counts(), node.totals, cells * sizeof(std::int32_t));
    right.recount(n, node);
    std::vector<std::int32_t> left_counts(cells, 0), right_counts(node.totals, node.totals + cells);
    // The order the rows move in: in table order, so that the rare codes
    // placed above move at the sizes they were placed for.
    long checked = 0, dropped = 0, wrong_left = 0, wrong_right = 0;
    EXPECT_EQ(right.estimate(node), straight_estimate(node, right_counts.data())) << c.name << " before any move";
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const std::int32_t *row = node.row_cells(static_cast<std::uint32_t>(i));
        if (together) {
            vorn::CategoricalTally::move_row(row, left, right, node);
        } else {
            left.add_row(row, node);
            right.remove_row(row, node);
        }
        for (std::int32_t s = 0; s < plan.slots(); ++s) {
            ++left_counts[static_cast<std::size_t>(row[s])];
            --right_counts[static_cast<std::size_t>(row[s])];
        }
        ++checked;
        dropped += dropped_cells(node, left_counts.data()) + dropped_cells(node, right_counts.data());
        const double l = left.estimate(node), r = right.estimate(node);
        const double l_expected = straight_estimate(node, left_counts.data());
        const double r_expected = straight_estimate(node, right_counts.data());
        if (l != l_expected && wrong_left++ < 3)
            ADD_FAILURE() << c.name << ": left child of " << i + 1 << " rows " << l << " != " << l_expected;
        if (r != r_expected && wrong_right++ < 3)
            ADD_FAILURE() << c.name << ": right child of " << n - i - 1 << " rows " << r << " != " << r_expected;
    }
    EXPECT_EQ(checked, n - 1);
    EXPECT_EQ(left.size(), n - 1);
    EXPECT_EQ(right.size(), 1);
    if (n > 200000) EXPECT_GT(dropped, 0) << c.name << ": no cell was ever below the share threshold";
}

TEST(CategoricalTally, ChildrenGrownAndShrunkGiveTheCountsOwnEstimate) {
#ifdef VORN_SANITIZED
    const std::int32_t large = 1000;
#else
    const std::int32_t large = 200003;
#endif
    const TallyCase cases[] = {
        {"small, complete", 301, 0.0, 7, false},
        {"small, 30 % missing", 257, 0.3, 40, false},
        {"large, complete", large, 0.0, 40, false},
        {"large, 10 % missing", large, 0.1, 8, false},
        {"large, a column missing everywhere", large, 0.02, 3, true},
        {"large, 95 % missing", large, 0.95, 12, false},
    };
    std::uint64_t seed = 4400;
    for (const TallyCase &c : cases) {
        check_moves(c, ++seed, false);  // add_row and remove_row
        check_moves(c, seed, true);     // move_row
    }
}

}  // namespace
