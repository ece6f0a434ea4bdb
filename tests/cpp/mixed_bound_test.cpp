// The fast mixed search's per-candidate bound: every candidate's literal
// split criterion lies in [lo, hi], and each half of the bound holds on its
// own against the exact criterion (sums of squares in quadruple precision,
// m ln(N / m) in extended precision, over the cells the literal arithmetic
// keeps). Outlier runs drive the literal continuous arithmetic, and the
// drift of a dominant category's share (the same rounding at every addition
// inside one binade) the literal categorical arithmetic, close to their
// halves, so a bound that lost a term fails here even where no answer
// changes. Large nodes hold children of 10^5 rows and more, where the share
// threshold drops rare categories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "criterion/share_count.hpp"
#include "foundation/one_based.hpp"
#include "split/mixed_cut_filter.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "split/mixed_subset_filter.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "vorn.h"

namespace {

using vorn::LevelSide;
using vorn::MixedEstimate;
using vorn::VariableKind;
using vorn::testing::Mixed;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

#ifdef __SIZEOF_FLOAT128__
using quad = __float128;
#else
using quad = long double;
#endif

quad magnitude(quad x) { return x < 0 ? -x : x; }

// The exact criterion of one child (its rows), times n: C* + K*.
quad exact_child(const MixedTable &t, const std::vector<std::int32_t> &rows) {
    const auto size = static_cast<std::int64_t>(rows.size());
    quad total = 0;
    for (std::int32_t v = 0; v < t.node.p; ++v) {
        const double *column = t.node.data.data() + static_cast<std::size_t>(v) * t.node.n;
        if (!vorn::is_categorical(t.kinds[v])) {
            quad sum = 0;
            for (const std::int32_t i : rows) sum += column[i];
            const quad mean = sum / size;
            quad ss = 0;
            for (const std::int32_t i : rows) ss += (column[i] - mean) * (column[i] - mean);
            total += static_cast<quad>(t.weights[v]) * ss;
            continue;
        }
        std::vector<std::int64_t> counts(static_cast<std::size_t>(t.categories[v]), 0);
        for (const std::int32_t i : rows) ++counts[static_cast<std::size_t>(column[i]) - 1];
        long double k = 0;
        for (const std::int64_t m : counts)
            if (m > 0 && vorn::count_takes_part(m, size))
                k += static_cast<long double>(m) * (logl(static_cast<long double>(size)) - logl(static_cast<long double>(m)));
        total += static_cast<quad>(t.weights[v]) * static_cast<quad>(k);
    }
    return total;
}

double literal_child(const MixedTable &t, const std::vector<std::int32_t> &rows, std::int32_t divisor) {
    MixedTable child = t;
    child.node = vorn::testing::empty_node(static_cast<std::int32_t>(rows.size()), t.node.p);
    for (std::int32_t r = 0; r < child.node.n; ++r)
        for (std::int32_t v = 0; v < t.node.p; ++v) child.node.at(r, v) = t.node.data[rows[r] + static_cast<std::size_t>(v) * t.node.n];
    std::vector<const double *> columns;
    for (std::int32_t v = 0; v < t.node.p; ++v) columns.push_back(child.node.data.data() + static_cast<std::size_t>(v) * child.node.n);
    std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
    return vorn::mixed_node_criterion(columns.data(), 1, child.node.n, child.vars(), divisor, cells.data(), terms.data());
}

struct Containment {
    long candidates = 0, outside = 0, literal_outside = 0, approx_outside = 0;
    double worst_literal_ratio = 0.0, worst_approx_ratio = 0.0;

    void check(const MixedTable &t, const MixedEstimate &e, const std::vector<std::int32_t> &left,
               const std::vector<std::int32_t> &right, const vorn::MixedBoundConstants &k) {
        const std::int32_t n = t.node.n;
        const double c = literal_child(t, left, n) + literal_child(t, right, n);
        ++candidates;
        if (!(e.lo <= c && c <= e.hi) && outside++ < 5)
            ADD_FAILURE() << "rank " << e.rank << ": c=" << c << " outside [" << e.lo << ", " << e.hi << "]";
        const quad exact = (exact_child(t, left) + exact_child(t, right)) / n;
        const quad slack = static_cast<quad>(k.slack) + magnitude(exact) * 1e-25;
        const quad literal_half = static_cast<quad>((e.left.literal + e.right.literal) / n) * (1 + 0x1p-29) + slack;
        const quad approx_half =
            static_cast<quad>((e.left.approx + e.right.approx + 4.0 * vorn::widened_roundoff * (e.left.magnitude + e.right.magnitude)) / n) *
                (1 + 0x1p-29) +
            slack;
        const quad literal_error = magnitude(static_cast<quad>(c) - exact), approx_error = magnitude(static_cast<quad>(e.a) - exact);
        literal_outside += literal_error > literal_half;
        approx_outside += approx_error > approx_half;
        worst_literal_ratio = std::max(worst_literal_ratio, static_cast<double>(literal_error / literal_half));
        worst_approx_ratio = std::max(worst_approx_ratio, static_cast<double>(approx_error / approx_half));
    }
    void expect_inside(const char *what) const {
        EXPECT_EQ(outside, 0) << what;
        EXPECT_EQ(literal_outside, 0) << what;
        EXPECT_EQ(approx_outside, 0) << what;
    }
};

// A prepared node and the filters' estimates of one variable's candidates.
struct PreparedNode {
    const MixedTable &t;
    const vorn::MixedVariables vars;  // the node's view points at it
    vorn::MixedSearchMemory memory;
    vorn::MixedNode node;
    vorn::SortedOrders orders;
    vorn::testing::CategoricalLevelOrdering ordering;
    bool in_range = false;

    explicit PreparedNode(const MixedTable &table) : t(table), vars(table.vars()), orders(table.data()), ordering(table) {
        if (!memory.allocate(t.node.n, vars, 1) || !orders.allocate(1)) {
            ADD_FAILURE() << "scratch";
            return;
        }
        node = memory.node(vars, t.node.n);
        in_range = vorn::fill_mixed_node(t.data(), node, 1);
    }

    // Every candidate of variable j, or those `wanted` says, checked.
    template <typename Wanted>
    void check_variable(std::int32_t j, std::int32_t smallest, Containment &out, Wanted wanted) {
        const std::int32_t n = t.node.n;
        const double *column = t.node.data.data() + static_cast<std::size_t>(j) * n;
        std::vector<MixedEstimate> estimates;
        const auto keep = [&](const MixedEstimate &e) {
            if (wanted(e)) estimates.push_back(e);
        };
        std::vector<std::int32_t> levels(static_cast<std::size_t>(t.largest_categories())), order(levels.size());
        std::int32_t present = 0;
        const bool subsets = t.kinds[j] == VariableKind::unordered;
        if (subsets) {
            present = vorn::present_levels(node, j, levels.data());
            ordering.order(j, levels.data(), present, order.data());
            vorn::visit_mixed_subsets(node, j, order.data(), memory.worker(0), smallest, levels.data(), present, keep);
        }
        else
            vorn::visit_mixed_cuts(node, j, orders, 0, memory.worker(0), smallest, nullptr, keep);
        std::vector<std::uint32_t> index(static_cast<std::size_t>(n));
        if (!subsets) indexx(static_cast<std::uint32_t>(n), vorn::one_based(column), vorn::one_based(index.data()));
        std::vector<LevelSide> sides(levels.size());
        for (const MixedEstimate &e : estimates) {
            std::vector<std::int32_t> left, right;
            if (subsets) {
                vorn::subset_sides(column, n, t.categories[j], levels.data(), present, order.data(), e.rank, sides.data());
                for (std::int32_t i = 0; i < n; ++i)
                    (sides[static_cast<std::size_t>(column[i]) - 1] == LevelSide::left ? left : right).push_back(i);
            } else {
                for (std::int32_t r = 0; r < n; ++r)
                    (r < static_cast<std::int32_t>(e.rank) ? left : right).push_back(static_cast<std::int32_t>(index[r]) - 1);
            }
            out.check(t, e, left, right, node.constants);
        }
    }
    void check_variable(std::int32_t j, std::int32_t smallest, Containment &out) {
        check_variable(j, smallest, out, [](const MixedEstimate &) { return true; });
    }
};

// Every candidate of every variable of random tables of every family the
// filter takes.
TEST(MixedBound, EveryCandidateOfEveryFamilyIsContained) {
#ifdef VORN_SANITIZED
    const int nodes = 4;
#else
    const int nodes = 30;
#endif
    Rng rng(7201);
    for (int f = 0; f < static_cast<int>(Mixed::count); ++f) {
        const auto family = static_cast<Mixed>(f);
        Containment total;
        for (int c = 0; c < nodes; ++c) {
            const std::int32_t n = 4 + rng.below(family == Mixed::many_levels ? 60 : 150), p = 1 + rng.below(6);
            const MixedTable t = vorn::testing::make_mixed(family, rng, n, p);
            PreparedNode prepared(t);
            if (!prepared.in_range) continue;  // the straightforward search answers
            for (std::int32_t j = 0; j < t.node.p; ++j) prepared.check_variable(j, 2, total);
        }
        total.expect_inside(name(family));
        if (family != Mixed::not_finite && family != Mixed::extreme_weights) EXPECT_GT(total.candidates, 0) << name(family);
    }
}

// One outlier in a run of equal values of a weighted continuous variable,
// the split variable ordering the run, and a factor of weight 0: the literal
// error climbs towards its half of the bound as the child grows.
TEST(MixedBound, OutlierRunsNearlyReachTheLiteralHalf) {
#ifdef VORN_SANITIZED
    for (const std::int32_t n : {200}) {
#else
    for (const std::int32_t n : {200, 1200}) {
#endif
        Containment total;
        for (int seed = 1; seed <= 4; ++seed) {
            Rng rng(static_cast<std::uint64_t>(seed) * 1000 + n);
            MixedTable t;
            const vorn::testing::HostNode run = vorn::testing::outlier_run(rng, n, 2);
            t.node = vorn::testing::empty_node(n, 3);
            for (std::int32_t i = 0; i < n; ++i) {
                t.node.at(i, 0) = run.data[i];
                t.node.at(i, 1) = run.data[i + static_cast<std::size_t>(n)];
                t.node.at(i, 2) = 1.0 + rng.below(3);
            }
            t.kinds = {VariableKind::continuous, VariableKind::continuous, VariableKind::unordered};
            t.categories = {0, 0, 3};
            t.weights = {0.0, std::ldexp(1.0, rng.below(40) - 20), 0.0};
            PreparedNode prepared(t);
            ASSERT_TRUE(prepared.in_range);
            prepared.check_variable(0, 2, total);
        }
        std::printf("outlier runs n=%d: %ld cuts, worst literal error / its bound %.3f, approximation %.3g\n", n,
                    total.candidates, total.worst_literal_ratio, total.worst_approx_ratio);
        total.expect_inside("outlier runs");
        EXPECT_GE(total.worst_literal_ratio, 0.5) << "n=" << n;
    }
}

// A dominant category whose share drifts: N additions of fl(1/N) err by about
// N u / 4 in the worst sizes, every addition in [1/2, 1) rounding the same
// way, so the literal entropy of the child errs by about N u / 4 and its
// criterion by N^2 u / 4 over n, the order of the categorical literal half.
// The cuts run along a continuous variable of weight 0.
TEST(MixedBound, ShareDriftReachesTheCategoricalLiteralHalf) {
    Containment total;
    Rng rng(7203);
#ifdef VORN_SANITIZED
    for (const std::int32_t n : {2000}) {
#else
    for (const std::int32_t n : {2000, 6000}) {
#endif
        MixedTable t;
        t.node = vorn::testing::empty_node(n, 2);
        for (std::int32_t i = 0; i < n; ++i) {
            t.node.at(i, 0) = static_cast<double>(i);
            t.node.at(i, 1) = rng.below(200) == 0 ? 2.0 : 1.0;
        }
        t.kinds = {VariableKind::continuous, VariableKind::ordered};
        t.categories = {0, 2};
        t.weights = {0.0, 1.0};
        PreparedNode prepared(t);
        ASSERT_TRUE(prepared.in_range);
        // The sizes whose share of one row lies far from its double: the
        // additions then round the same way by most of half a unit.
        prepared.check_variable(0, 2, total, [n](const MixedEstimate &e) {
            const double w = 1.0 / e.left_size, drift = std::fabs(std::ldexp(w, 53) - std::round(std::ldexp(w, 53)));
            return drift > 0.4 || e.left_size % 997 == 0 || e.left_size > n - 3;
        });
    }
    std::printf("share drift: %ld cuts, worst literal error / its bound %.3f, approximation %.3g\n", total.candidates,
                total.worst_literal_ratio, total.worst_approx_ratio);
    total.expect_inside("share drift");
    EXPECT_GE(total.worst_literal_ratio, 0.05);
}

// Children of 10^5 rows and more, with rare categories: cells of one or two
// rows are dropped by the share threshold at some sizes and kept at others,
// around multiples of 10^5 above all. Sampled cuts, every subset.
TEST(MixedBound, ChildrenBeyondTheShareThresholdAreContained) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "nodes of 2 10^5 rows";
#endif
    const std::int32_t n = 200003;
    Rng rng(7204);
    MixedTable t;
    t.node = vorn::testing::empty_node(n, 3);
    for (std::int32_t i = 0; i < n; ++i) {
        t.node.at(i, 0) = static_cast<double>(i);
        t.node.at(i, 1) = 1.0;
        t.node.at(i, 2) = 1.0 + rng.below(2);
    }
    // Rare codes 2..4 of variable 1 at chosen places along variable 0.
    for (const std::int32_t at : {5, 99990, 100000, 100004, 150000, 199999, 200001}) t.node.at(at, 1) = 2.0;
    for (const std::int32_t at : {3, 7, 100002, 200000}) t.node.at(at, 1) = 3.0;
    t.node.at(50000, 1) = 4.0;
    t.kinds = {VariableKind::continuous, VariableKind::ordered, VariableKind::unordered};
    t.categories = {0, 4, 2};
    t.weights = {1e-9, 1.0, 0.5};
    PreparedNode prepared(t);
    ASSERT_TRUE(prepared.in_range);
    Containment total;
    prepared.check_variable(0, 2, total, [&](const MixedEstimate &e) {
        const std::int32_t l = e.left_size, r = n - l;
        const bool near = std::abs(l - 100000) < 6 || std::abs(r - 100000) < 6 || std::abs(l - 200000) < 6 ||
                          std::abs(r - 200000) < 3;
        return near || l % 20011 == 0;
    });
    prepared.check_variable(2, 2, total);
    std::printf("children of 10^5 rows: %ld candidates, worst literal error / its bound %.3g, approximation %.3g\n",
                total.candidates, total.worst_literal_ratio, total.worst_approx_ratio);
    total.expect_inside("large children");
    EXPECT_GE(total.candidates, 30);
}

// A ceiling only passes over cuts whose interval lies wholly above it: every
// cut with lo <= U of the full scan is visited, with the same estimate, in
// the scan under the ceiling U, for ceilings at and between the cuts' own
// bounds.
TEST(MixedBound, CeilingPassesOverOnlyCutsAboveIt) {
    Rng rng(7206);
    long checked = 0, skipped = 0;
    for (int c = 0; c < 60; ++c) {
        const Mixed family = c % 3 == 0 ? Mixed::latent_classes : c % 3 == 1 ? Mixed::outlier_runs : Mixed::default_weights;
        const MixedTable t = vorn::testing::make_mixed(family, rng, 30 + rng.below(300), 2 + rng.below(8));
        PreparedNode prepared(t);
        if (!prepared.in_range) continue;
        std::int32_t j = rng.below(t.node.p);
        while (t.kinds[j] == VariableKind::unordered) j = (j + 1) % t.node.p;
        const auto scan = [&](const double *ceiling) {
            std::vector<MixedEstimate> seen;
            vorn::visit_mixed_cuts(prepared.node, j, prepared.orders, 0, prepared.memory.worker(0), 2, ceiling,
                                   [&](const MixedEstimate &e) { seen.push_back(e); });
            return seen;
        };
        const std::vector<MixedEstimate> all = scan(nullptr);
        if (all.empty()) continue;
        std::vector<double> ceilings;
        for (const auto &e : all) ceilings.push_back(e.lo);
        std::sort(ceilings.begin(), ceilings.end());
        const double lowest_hi = std::min_element(all.begin(), all.end(), [](auto &x, auto &y) { return x.hi < y.hi; })->hi;
        for (const double u : {ceilings.front(), ceilings[ceilings.size() / 4], lowest_hi}) {
            const std::vector<MixedEstimate> seen = scan(&u);
            for (const auto &e : all) {
                const auto at = std::find_if(seen.begin(), seen.end(), [&](auto &s) { return s.rank == e.rank; });
                if (e.lo <= u) {
                    ++checked;
                    EXPECT_TRUE(at != seen.end()) << name(family) << " L=" << e.rank << " lo=" << e.lo << " U=" << u;
                    if (at != seen.end()) EXPECT_EQ(at->lo, e.lo);
                } else {
                    skipped += at == seen.end();
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(skipped, 0);  // the ceiling does pass over cuts
}

// The literal split criteria of the admissible cuts of variable j (by left
// size, children of 2 rows at least), for the ranks `wanted` says.
template <typename Wanted>
std::vector<std::pair<std::uint32_t, double>> cut_literals(const MixedTable &t, std::int32_t j, Wanted wanted) {
    const std::int32_t n = t.node.n;
    const double *column = t.node.data.data() + static_cast<std::size_t>(j) * n;
    std::vector<std::uint32_t> index(static_cast<std::size_t>(n));
    indexx(static_cast<std::uint32_t>(n), vorn::one_based(column), vorn::one_based(index.data()));
    std::vector<std::pair<std::uint32_t, double>> out;
    for (std::int32_t l = 2; l + 2 <= n; ++l) {
        if (!wanted(l) || column[index[l - 1] - 1] == column[index[l] - 1]) continue;
        std::vector<std::int32_t> left, right;
        for (std::int32_t r = 0; r < n; ++r) (r < l ? left : right).push_back(static_cast<std::int32_t>(index[r]) - 1);
        out.emplace_back(static_cast<std::uint32_t>(l), literal_child(t, left, n) + literal_child(t, right, n));
    }
    return out;
}

// Cuts passed over under a ceiling U (by the screen of the categorical
// estimates, or by their own estimate) have literal criteria above U, and
// the cuts visited the estimates of a scan without a ceiling, for ceilings
// at the cuts' own literal criteria: every family, and children of 10^5
// rows and more where rare cells leave and join the kept ones.
TEST(MixedBound, ScreenedCutsLieAboveTheCeiling) {
    Rng rng(7208);
    long checked = 0, passed_over = 0;
    const auto check = [&](const MixedTable &t, std::int32_t j, const std::vector<std::pair<std::uint32_t, double>> &cuts,
                           const char *what) {
        PreparedNode prepared(t);
        if (!prepared.in_range || cuts.empty()) return;
        std::vector<double> literals;
        for (const auto &c : cuts) literals.push_back(c.second);
        std::sort(literals.begin(), literals.end());
        const auto scan = [&](const double *ceiling) {
            std::vector<MixedEstimate> seen;
            vorn::visit_mixed_cuts(prepared.node, j, prepared.orders, 0, prepared.memory.worker(0), 2, ceiling,
                                   [&](const MixedEstimate &e) { seen.push_back(e); });
            return seen;
        };
        const std::vector<MixedEstimate> all = scan(nullptr);
        for (const std::size_t q : {std::size_t{0}, literals.size() / 10, literals.size() / 2, literals.size() - 1}) {
            const double u = literals[q];
            const std::vector<MixedEstimate> seen = scan(&u);
            for (const auto &c : cuts) {
                ++checked;
                const auto at = std::find_if(seen.begin(), seen.end(), [&](auto &e) { return e.rank == c.first; });
                if (at != seen.end()) {
                    // A visited cut has the estimate of a scan without a ceiling.
                    const auto full = std::find_if(all.begin(), all.end(), [&](auto &e) { return e.rank == c.first; });
                    EXPECT_TRUE(full != all.end() && full->lo == at->lo && full->hi == at->hi)
                        << what << " j=" << j << " L=" << c.first;
                    continue;
                }
                ++passed_over;
                EXPECT_GT(c.second, u) << what << " j=" << j << " L=" << c.first;
            }
        }
    };
    for (int f = 0; f < static_cast<int>(Mixed::count); ++f) {
        const auto family = static_cast<Mixed>(f);
        for (int c = 0; c < 6; ++c) {
            const MixedTable t = vorn::testing::make_mixed(family, rng, 30 + rng.below(300), 2 + rng.below(7));
            for (std::int32_t j = 0; j < t.node.p; ++j)
                if (t.kinds[j] != VariableKind::unordered)
                    check(t, j, cut_literals(t, j, [](std::int32_t) { return true; }), name(family));
        }
    }
    // Every row alone in its cell of a factor: a row leaving the right child
    // lowers that child's size x entropy by nearly ln N + 1, the most the
    // screen's drift allows per row.
    for (const std::int32_t n : {40, 300, 1500}) {
        for (const double continuous_weight : {0.0, 1e-6, 1.0}) {
            MixedTable t;
            t.node = vorn::testing::empty_node(n, 3);
            for (std::int32_t i = 0; i < n; ++i) {
                t.node.at(i, 0) = static_cast<double>(rng.below(n / 2 + 1));
                t.node.at(i, 1) = static_cast<double>(i + 1);
                t.node.at(i, 2) = rng.normal();
            }
            t.kinds = {VariableKind::continuous, VariableKind::unordered, VariableKind::continuous};
            t.categories = {0, n, 0};
            t.weights = {continuous_weight, 1.0, continuous_weight};
            check(t, 0, cut_literals(t, 0, [](std::int32_t) { return true; }), "one row a level");
        }
    }
#ifndef VORN_SANITIZED
    // A large node: a rare code of the factor at chosen places along the
    // split variable, a near-uniform second factor, cuts near the children's
    // sizes of 10^5 and 2 10^5.
    const std::int32_t n = 200003;
    MixedTable t;
    t.node = vorn::testing::empty_node(n, 4);
    for (std::int32_t i = 0; i < n; ++i) {
        t.node.at(i, 0) = static_cast<double>(i) + 0.25 * rng.uniform();
        t.node.at(i, 1) = 1.0;
        t.node.at(i, 2) = 1.0 + rng.below(3);
        t.node.at(i, 3) = rng.normal() + (i > 120000 ? 0.5 : 0.0);
    }
    for (const std::int32_t at : {5, 99990, 100000, 100004, 150000, 199999, 200001}) t.node.at(at, 1) = 2.0;
    for (const std::int32_t at : {3, 7, 100002, 200000}) t.node.at(at, 1) = 3.0;
    t.kinds = {VariableKind::continuous, VariableKind::unordered, VariableKind::unordered, VariableKind::continuous};
    t.categories = {0, 3, 3, 0};
    t.weights = {1e-11, 1.0, 0.5, 1e-5};
    const auto near = [&](std::int32_t l) {
        const std::int32_t r = n - l;
        return std::abs(l - 100000) < 6 || std::abs(r - 100000) < 6 || std::abs(l - 200000) < 4 ||
               std::abs(r - 200000) < 3 || l % 4999 == 0 || std::abs(l - 120000) < 40;
    };
    check(t, 0, cut_literals(t, 0, near), "large node");
#endif
    std::printf("categorical screen: %ld cuts under ceilings, %ld passed over\n", checked, passed_over);
    EXPECT_GT(checked, 0);
    EXPECT_GT(passed_over, checked / 4);  // the screen and the ceiling do pass over cuts
}

// The platform's log within the relative error the bound assumes, on
// shares and counts of every scale.
TEST(MixedBound, LogIsWithinTheAssumedError) {
    Rng rng(7205);
    long worse = 0;
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 == 0 ? std::ldexp(1.0 + rng.uniform(), -rng.below(20)) : static_cast<double>(2 + rng.below(1 << 30));
        if (x == 1.0) continue;
        const long double exact = logl(static_cast<long double>(x));
        const double error = static_cast<double>(fabsl((static_cast<long double>(std::log(x)) - exact) / exact));
        worst = std::max(worst, error);
        worse += error > vorn::log_error;
    }
    EXPECT_EQ(worse, 0) << "worst relative error " << worst;
}

}  // namespace
