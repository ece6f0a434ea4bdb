// The filter's per-cut bound: every admissible cut's literal split criterion,
// in the node's filter units, lies in [a - e, a + e], and each half of the
// bound holds on its own against the exact criterion computed in quadruple
// precision. The outlier-run nodes drive the literal arithmetic close to its
// half of the bound, and the underflowing nodes to its underflow slack, so a
// bound that lost a term fails here even where no answer changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/one_based.hpp"
#include "split/continuous_workspace.hpp"
#include "split/filter_units.hpp"
#include "split/cut_filter.hpp"
#include "split/variable_orders.hpp"
#include "split_families.hpp"
#include "vorn.h"

namespace {

using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

#ifdef __SIZEOF_FLOAT128__
using quad = __float128;
#else
using quad = long double;
#endif

quad magnitude(quad x) { return x < 0 ? -x : x; }

// Exact (to quadruple precision) sum of squared deviations over all variables
// of sorted positions first..last (0-based, inclusive).
quad exact_child(const HostNode &node, const std::vector<std::uint32_t> &order, std::int32_t first,
                 std::int32_t last) {
    quad total = 0;
    for (std::int32_t v = 0; v < node.p; ++v) {
        const double *column = node.data.data() + static_cast<std::size_t>(v) * node.n;
        quad sum = 0;
        for (std::int32_t r = first; r <= last; ++r) sum += column[order[r]];
        const quad mean = sum / (last - first + 1);
        for (std::int32_t r = first; r <= last; ++r) {
            const quad d = column[order[r]] - mean;
            total += d * d;
        }
    }
    return total;
}

// A node's shifted table and one worker's passes, from which the estimates
// of one variable's cuts are read.
struct FilteredNode {
    vorn::NodeData data;
    vorn::ContinuousMemory memory;
    vorn::ContinuousWorkspace work;
    vorn::SortedOrders orders;
    bool in_range = false;

    explicit FilteredNode(const HostNode &node)
        : data{node.data.data(), node.n, node.p}, orders(data) {
        if (!memory.allocate(node.n, node.p, 1) || !orders.allocate(1)) {
            ADD_FAILURE() << "scratch";
            return;
        }
        work = memory.workspace();
        in_range = vorn::fill_shifted_node(data.columns, work.shifted) == vorn::ShiftOutcome::filled;
    }
    const std::uint32_t *order() const { return work.passes[0].order.get(); }

    // Sorts variable j, ready for its pass.
    void prepare(std::int32_t j) { vorn::prepare_variable(orders, work.passes[0], 0, j); }
    // Every estimate visit_cuts gives for the prepared variable under `ceiling`.
    std::vector<vorn::CutEstimate> estimates(const double *ceiling) const {
        std::vector<vorn::CutEstimate> cuts;
        vorn::visit_cuts(work.shifted, work.passes[0], vorn::host_smallest_child, ceiling,
                         [&](const vorn::CutEstimate &cut) { cuts.push_back(cut); });
        return cuts;
    }
};

struct Containment {
    long cuts = 0, outside = 0, literal_outside = 0, approx_outside = 0;
    // Children whose approximate sum of squared deviations lies farther from
    // the exact one than the child's own approximation half.
    long child_outside = 0;
    double worst_right_ratio = 0.0;  // |SSa_R - S_R| / the right child's half
    double worst_literal_ratio = 0.0;  // |c - C| / e_literal
    double worst_approx_ratio = 0.0;   // |a - C| / e_approx
    // Cuts whose literal error exceeds the literal half without the literal
    // arithmetic's underflow slack: the slack is needed there.
    long beyond_relative_half = 0;
};

// Checks every admissible cut of variable j of the node from left size
// `first_left` on.
void check_variable(const HostNode &node, std::int32_t j, Containment &out, std::int32_t first_left = 0) {
    const std::int32_t n = node.n, p = node.p;
    FilteredNode filtered(node);
    ASSERT_TRUE(filtered.in_range);
    filtered.prepare(j);
    const double *split_column = node.data.data() + static_cast<std::size_t>(j) * n;
    const std::vector<std::uint32_t> order(filtered.order(), filtered.order() + n);
    const std::vector<vorn::CutEstimate> cuts = filtered.estimates(nullptr);
    const vorn::BoundConstants &constants = filtered.work.shifted.constants;

    // The literal criterion reads the children in the index sort's order.
    std::vector<std::uint32_t> index(n);
    indexx(static_cast<std::uint32_t>(n), vorn::one_based(split_column), vorn::one_based(index.data()));
    std::vector<double> cells(static_cast<std::size_t>(n) * p);
    std::vector<double *> table(p);
    for (std::int32_t v = 0; v < p; ++v) {
        table[v] = cells.data() + static_cast<std::size_t>(v) * n;
        for (std::int32_t r = 0; r < n; ++r) table[v][r] = node.data[index[r] - 1 + static_cast<std::size_t>(v) * n];
    }
    // In filter units: the literal criterion times 2^(2s) (exact products),
    // the exact criterion likewise.
    const vorn::FilterUnits units = filtered.work.shifted.units;
    const quad unit = static_cast<quad>(units.scale) * static_cast<quad>(units.scale);
    const quad underflow = vorn::literal_underflow_slack(p, units);
    // The seed cut of variable 0 (the rows at or below its centre, ahead in
    // its order): admissible where both sides hold the smallest child, its
    // hi then at least its literal criterion.
    const vorn::ShiftedNode &shifted = filtered.work.shifted;
    const std::int32_t smallest = vorn::host_smallest_child;
    if (j == 0 && shifted.seed_left >= smallest && shifted.seed_left <= n - smallest) {
        const std::int32_t seed = shifted.seed_left;
        const double *sorted = filtered.work.passes[0].sorted.get();
        EXPECT_NE(sorted[seed - 1], sorted[seed]) << "the seed cut at L=" << seed << " is not between two values";
        const double c = units.criterion(crit(table.data(), 1, seed, p, 0, n) + crit(table.data(), seed + 1, n, p, 0, n));
        ++out.cuts;
        if (!(c <= shifted.seed_hi)) {
            ++out.outside;
            ADD_FAILURE() << "the seed cut L=" << seed << ": c=" << c << " above its hi " << shifted.seed_hi;
        }
    }
    for (const vorn::CutEstimate &cut : cuts) {
        if (cut.left < first_left) continue;
        const double left = crit(table.data(), 1, cut.left, p, 0, n);
        const double right = crit(table.data(), cut.left + 1, n, p, 0, n);
        const double c = units.criterion(left + right);
        ++out.cuts;
        if (!(cut.lo <= c && c <= cut.hi)) {
            ++out.outside;
            ADD_FAILURE() << "cut L=" << cut.left << " of variable " << j << ": c=" << c
                          << " outside [" << cut.lo << ", " << cut.hi << "] (filter unit 2^"
                          << 2 * units.exponent << ")";
        }
        const auto l = vorn::left_child_bound(cut.left, cut.z_left, cut.ssa_left, constants);
        const auto r = vorn::right_child_bound(n - cut.left, cut.z_right, cut.ssa_right, constants);
        const quad exact_left = exact_child(node, order, 0, cut.left - 1) * unit;
        const quad exact_right = exact_child(node, order, cut.left, n - 1) * unit;
        const quad exact = (exact_left + exact_right) / n;
        const quad slack = 0x1p-1000 + magnitude(exact) * 1e-25;
        const quad left_error = magnitude(static_cast<quad>(cut.ssa_left) - exact_left);
        const quad right_error = magnitude(static_cast<quad>(cut.ssa_right) - exact_right);
        out.child_outside += left_error > static_cast<quad>(l.approx) * (1 + 0x1p-29) + slack * n;
        out.child_outside += right_error > static_cast<quad>(r.approx) * (1 + 0x1p-29) + slack * n;
        out.worst_right_ratio = std::max(out.worst_right_ratio, static_cast<double>(right_error / (static_cast<quad>(r.approx) + slack * n)));
        const quad relative_half = static_cast<quad>((l.literal + r.literal) / n) * (1 + 0x1p-29) + slack;
        const quad e_literal = relative_half + underflow;
        const quad e_approx = static_cast<quad>((l.approx + r.approx) / n) * (1 + 0x1p-29) + slack;
        const quad literal_error = magnitude(static_cast<quad>(c) - exact);
        const quad approx_error = magnitude(static_cast<quad>(cut.a) - exact);
        out.literal_outside += literal_error > e_literal;
        out.approx_outside += approx_error > e_approx;
        out.beyond_relative_half += literal_error > relative_half;
        out.worst_literal_ratio = std::max(out.worst_literal_ratio, static_cast<double>(literal_error / e_literal));
        out.worst_approx_ratio = std::max(out.worst_approx_ratio, static_cast<double>(approx_error / e_approx));
    }
}

// One outlier in a run of equal values, the split variable ordering the run:
// the literal error climbs towards its half of the bound as the child grows.
TEST(SplitBound, OutlierRunsStayInsideAndNearlyReachTheLiteralHalf) {
    struct Row {
        std::int32_t n;
        int seeds;
        double least_worst_ratio;  // the run must bring the literal error this close
    };
#ifdef VORN_SANITIZED
    const Row rows[] = {{22, 12, 0.3}, {200, 12, 0.6}};
#else
    const Row rows[] = {{22, 12, 0.3}, {200, 12, 0.6}, {600, 6, 0.6}, {3000, 2, 0.75}};
#endif
    for (const Row &row : rows) {
        Containment total;
        for (int seed = 1; seed <= row.seeds; ++seed) {
            Rng rng(static_cast<std::uint64_t>(seed) * 1000 + row.n);
            const HostNode node = vorn::testing::make_continuous(Continuous::outlier_runs, rng, row.n, 2);
            check_variable(node, 0, total);
        }
        std::printf("outlier run n=%5d: %ld cuts, worst literal error / literal bound %.3f, "
                    "approximation %.3g\n",
                    row.n, total.cuts, total.worst_literal_ratio, total.worst_approx_ratio);
        EXPECT_EQ(total.outside, 0);
        EXPECT_EQ(total.literal_outside, 0);
        EXPECT_EQ(total.approx_outside, 0);
        EXPECT_EQ(total.child_outside, 0);
        EXPECT_GE(total.worst_literal_ratio, row.least_worst_ratio) << "n=" << row.n;
    }
}

// Step columns, one value before a step and another after it, the split
// variable ordering the observations: a child holds long runs of one shifted
// value far from zero, whose plain running sum can err by about N u times its
// magnitude while the child's spread in that variable is nil. The
// approximation's compensated sums keep it inside its half of the bound; plain
// sums leave it (error / bound about 9).
TEST(SplitBound, StepColumnsStayInsideTheApproximationHalf) {
    Containment total;
    Rng rng(12);
    for (int c = 0; c < 8; ++c) {
        const std::int32_t n = 400 + rng.below(800), p = 2 + rng.below(3);
        HostNode node = vorn::testing::empty_node(n, p);
        for (std::int32_t v = 1; v < p; ++v) {
            const double low = 0.1 + rng.uniform(), high = low + std::ldexp(1.0 + rng.uniform(), rng.below(20));
            const std::int32_t step = n / 4 + rng.below(n / 2);
            for (std::int32_t i = 0; i < n; ++i) node.at(i, v) = i < step ? low : high;
        }
        for (std::int32_t i = 0; i < n; ++i) node.at(i, 0) = static_cast<double>(i);
        check_variable(node, 0, total);
    }
    std::printf("step columns: %ld cuts, worst approximation error / its bound %.3g\n", total.cuts,
                total.worst_approx_ratio);
    EXPECT_EQ(total.outside, 0);
    EXPECT_EQ(total.literal_outside, 0);
    EXPECT_EQ(total.approx_outside, 0);
    EXPECT_EQ(total.child_outside, 0);
}

// A wide child beside a narrow one near the node's mean: the right child's
// sums are the node's totals less the left child's, so its Z carries about
// two roundings of the whole node's sum of squares, far more than its own
// spread. Each child's approximation lies inside its own half only with the
// totals' terms (zeta) in the right child's half: the worst error reaches
// about 0.9 of it, and about 10^5 times a half without zeta.
// Nodes past 8192 rows take the totals in runs (shifted_node.cpp).
TEST(SplitBound, NarrowRightChildStaysInsideItsOwnHalf) {
    Containment total;
    Rng rng(31);
#ifdef VORN_SANITIZED
    const int large = 0;
#else
    const int large = 1;
#endif
    for (int c = 0; c < 8 + large; ++c) {
        const std::int32_t n = c < 8 ? 200 + rng.below(600) : 12000 + rng.below(1000), p = 2 + rng.below(3);
        const std::int32_t wide = c < 8 ? n / 2 + rng.below(n / 3) : n - 300;
        HostNode node = vorn::testing::empty_node(n, p);
        for (std::int32_t v = 1; v < p; ++v) {
            const double spread = std::ldexp(1.0 + rng.uniform(), 10 + rng.below(20));
            for (std::int32_t i = 0; i < n; ++i)
                node.at(i, v) = i < wide ? (i % 2 == 0 ? spread : -spread) * (1.0 + rng.uniform())
                                         : 1e-3 * rng.normal();
        }
        for (std::int32_t i = 0; i < n; ++i) node.at(i, 0) = static_cast<double>(i);
        // The large node's cuts whose right child is narrow, the others' too.
        check_variable(node, 0, total, c < 8 ? 0 : n - 400);
    }
    std::printf("narrow right child: %ld cuts, worst right-child error / its half %.3g\n", total.cuts,
                total.worst_right_ratio);
    EXPECT_EQ(total.outside, 0);
    EXPECT_EQ(total.approx_outside, 0);
    EXPECT_EQ(total.child_outside, 0);
    EXPECT_GT(total.worst_right_ratio, 0.05);  // the case does press on the totals' terms
}

// Every variable of random nodes across the families whose data the filter
// takes: offsets, mixed scales, subnormals and ties included.
TEST(SplitBound, EveryCutOfEveryFamilyIsContained) {
    const Continuous families[] = {
        Continuous::normal,        Continuous::scaled_columns, Continuous::small_integers,
        Continuous::quantised,     Continuous::mirror,         Continuous::offset_normal,
        Continuous::offset_integers, Continuous::constant_columns, Continuous::copied_columns,
        Continuous::clusters,      Continuous::decimals,       Continuous::mixed_scales,
        Continuous::outlier_runs,  Continuous::tied_beside_precise, Continuous::huge_scale,
        Continuous::tiny_scale,    Continuous::underflowing,   Continuous::lone_giant,
        Continuous::zero_blocks,   Continuous::sparse_indicators};
#ifdef VORN_SANITIZED
    const int nodes = 3;
#else
    const int nodes = 25;
#endif
    Rng rng(5);
    for (const Continuous family : families) {
        Containment total;
        for (int c = 0; c < nodes; ++c) {
            const std::int32_t n = 4 + rng.below(120), p = 1 + rng.below(6);
            const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
            if (!FilteredNode(node).in_range) continue;  // outside the guards: the straightforward search answers
            for (std::int32_t j = 0; j < p; ++j) check_variable(node, j, total);
        }
        EXPECT_EQ(total.outside, 0) << name(family);
        EXPECT_EQ(total.literal_outside, 0) << name(family);
        EXPECT_EQ(total.approx_outside, 0) << name(family);
        EXPECT_EQ(total.child_outside, 0) << name(family);
    }
}

// Values near 2^-530, where the literal arithmetic's squares are subnormal
// or vanish: its error is then its underflow, which only the slack of
// filter_units.hpp covers. Values near 1e-125 stay inside the relative half,
// the slack being far below it there; so do values of 1e130 beside normal
// ones, read unscaled.
TEST(SplitBound, ScaledAndUnderflowingNodesStayInside) {
    struct Row {
        Continuous family;
        bool needs_underflow_slack;
    };
    const Row rows[] = {{Continuous::underflowing, true},
                        {Continuous::tiny_scale, false},
                        {Continuous::lone_giant, false}};
    Rng rng(23);
    for (const Row &row : rows) {
        Containment total;
        for (int c = 0; c < 12; ++c) {
            const std::int32_t n = 8 + rng.below(150), p = 1 + rng.below(4);
            const HostNode node = vorn::testing::make_continuous(row.family, rng, n, p);
            ASSERT_TRUE(FilteredNode(node).in_range) << name(row.family);
            for (std::int32_t j = 0; j < p; ++j) check_variable(node, j, total);
        }
        std::printf("%-12s %ld cuts, %ld beyond the relative literal half, worst literal ratio %.3g\n",
                    name(row.family), total.cuts, total.beyond_relative_half, total.worst_literal_ratio);
        EXPECT_EQ(total.outside, 0) << name(row.family);
        EXPECT_EQ(total.literal_outside, 0) << name(row.family);
        EXPECT_EQ(total.approx_outside, 0) << name(row.family);
        EXPECT_EQ(total.child_outside, 0) << name(row.family);
        if (row.needs_underflow_slack) EXPECT_GT(total.beyond_relative_half, 0) << name(row.family);
        else EXPECT_EQ(total.beyond_relative_half, 0) << name(row.family);
    }
}

// A ceiling only passes over cuts whose interval lies wholly above it: every
// cut with lo <= U in the full scan is visited, with the same estimate, in
// the scan under the ceiling U, for ceilings at and between the cuts' own
// bounds.
TEST(SplitBound, CeilingPassesOverOnlyCutsAboveIt) {
    Rng rng(17);
    const Continuous families[] = {Continuous::normal, Continuous::offset_normal,
                                   Continuous::outlier_runs, Continuous::clusters,
                                   Continuous::mirror, Continuous::huge_scale};
    long checked = 0, skipped = 0;
    for (const Continuous family : families)
        for (int c = 0; c < 20; ++c) {
            const std::int32_t n = 20 + rng.below(300), p = 1 + rng.below(20);
            const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
            FilteredNode filtered(node);
            if (!filtered.in_range) continue;
            filtered.prepare(rng.below(p));
            const std::vector<vorn::CutEstimate> all = filtered.estimates(nullptr);
            if (all.empty()) continue;
            std::vector<double> ceilings;
            for (const auto &cut : all) ceilings.push_back(cut.lo);
            std::sort(ceilings.begin(), ceilings.end());
            const double lowest_a = std::min_element(all.begin(), all.end(), [](auto &x, auto &y) { return x.a < y.a; })->a;
            const double lowest_hi = std::min_element(all.begin(), all.end(), [](auto &x, auto &y) { return x.hi < y.hi; })->hi;
            for (const double u : {ceilings.front(), ceilings[ceilings.size() / 4], lowest_a, lowest_hi}) {
                const std::vector<vorn::CutEstimate> seen = filtered.estimates(&u);
                std::size_t k = 0;
                for (const auto &cut : all) {
                    while (k < seen.size() && seen[k].left != cut.left) ++k;
                    const bool visited = k < seen.size();
                    if (cut.lo <= u) {
                        ++checked;
                        EXPECT_TRUE(visited) << name(family) << " L=" << cut.left << " lo=" << cut.lo << " U=" << u;
                        if (visited) EXPECT_EQ(seen[k].lo, cut.lo);
                    } else if (!visited) {
                        ++skipped;
                    }
                    if (!visited) k = 0;
                }
            }
        }
    EXPECT_GT(checked, 0);
    EXPECT_GT(skipped, 0);  // the ceiling does pass over cuts
}

}  // namespace
