// The fast mixed search's per-candidate bound with missing values: over the
// rows observed on the split variable, with every term over its observed
// values, each candidate's literal split criterion lies in [lo, hi], and each
// half of the bound holds on its own against the exact criterion (sums of
// squares in quadruple precision, m ln(N_v / m) in extended precision over
// the cells the literal arithmetic keeps at each variable's own count).
// Children of 10^5 rows and more with missing codes take the per-variable
// share thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "criterion/observed_criterion.hpp"
#include "criterion/share_count.hpp"
#include "foundation/one_based.hpp"
#include "split/mixed_cut_filter.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "split/mixed_subset_filter.hpp"
#include "split_families.hpp"
#include "straightforward_missing.hpp"
#include "vorn.h"

namespace {

using vorn::is_missing;
using vorn::LevelSide;
using vorn::MixedEstimate;
using vorn::VariableKind;
using vorn::testing::Mask;
using vorn::testing::Mixed;
using vorn::testing::MixedTable;
using vorn::testing::Rng;

#ifdef __SIZEOF_FLOAT128__
using quad = __float128;
#else
using quad = long double;
#endif

quad magnitude(quad x) { return x < 0 ? -x : x; }

double value(const MixedTable &t, std::int32_t i, std::int32_t v) {
    return t.node.data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * t.node.n];
}

// The exact criterion of one child (its rows), times its divisor: every
// variable over its observed values.
quad exact_child(const MixedTable &t, const std::vector<std::int32_t> &rows) {
    quad total = 0;
    for (std::int32_t v = 0; v < t.node.p; ++v) {
        std::vector<double> observed;
        for (const std::int32_t i : rows)
            if (!is_missing(value(t, i, v))) observed.push_back(value(t, i, v));
        const auto size = static_cast<std::int64_t>(observed.size());
        if (size == 0) continue;
        if (!vorn::is_categorical(t.kinds[v])) {
            quad sum = 0;
            for (const double x : observed) sum += x;
            const quad mean = sum / size;
            quad ss = 0;
            for (const double x : observed) ss += (x - mean) * (x - mean);
            total += static_cast<quad>(t.weights[v]) * ss;
            continue;
        }
        std::vector<std::int64_t> counts(static_cast<std::size_t>(t.categories[v]), 0);
        for (const double x : observed) ++counts[static_cast<std::size_t>(x) - 1];
        long double k = 0;
        for (const std::int64_t m : counts)
            if (m > 0 && vorn::count_takes_part(m, size))
                k += static_cast<long double>(m) * (logl(static_cast<long double>(size)) - logl(static_cast<long double>(m)));
        total += static_cast<quad>(t.weights[v]) * static_cast<quad>(k);
    }
    return total;
}

double literal_child(const MixedTable &t, const std::vector<std::int32_t> &rows, std::int32_t divisor) {
    const auto n = static_cast<std::int32_t>(rows.size());
    std::vector<double> cells(static_cast<std::size_t>(n) * t.node.p);
    std::vector<const double *> columns;
    for (std::int32_t v = 0; v < t.node.p; ++v) {
        for (std::int32_t r = 0; r < n; ++r) cells[static_cast<std::size_t>(v) * n + r] = value(t, rows[r], v);
        columns.push_back(cells.data() + static_cast<std::size_t>(v) * n);
    }
    std::vector<double> categories(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
    std::vector<double> observed(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(t.node.p));
    return vorn::observed_node_criterion(columns.data(), 1, n, t.vars(), divisor, categories.data(), terms.data(),
                                         counts.data(), observed.data());
}

struct Containment {
    long candidates = 0, outside = 0, literal_outside = 0, approx_outside = 0;
    double worst_literal_ratio = 0.0;

    void check(const MixedTable &t, const MixedEstimate &e, const std::vector<std::int32_t> &left,
               const std::vector<std::int32_t> &right, const vorn::MixedBoundConstants &k) {
        const auto m = static_cast<std::int32_t>(left.size() + right.size());
        const double c = literal_child(t, left, m) + literal_child(t, right, m);
        ++candidates;
        if (!(e.lo <= c && c <= e.hi) && outside++ < 5)
            ADD_FAILURE() << "rank " << e.rank << ": c=" << c << " outside [" << e.lo << ", " << e.hi << "]";
        const quad exact = (exact_child(t, left) + exact_child(t, right)) / m;
        const quad slack = static_cast<quad>(k.slack) + magnitude(exact) * 1e-25;
        const quad literal_half = static_cast<quad>((e.left.literal + e.right.literal) / m) * (1 + 0x1p-29) + slack;
        const quad approx_half =
            static_cast<quad>((e.left.approx + e.right.approx + 4.0 * vorn::widened_roundoff * (e.left.magnitude + e.right.magnitude)) / m) *
                (1 + 0x1p-29) +
            slack;
        const quad literal_error = magnitude(static_cast<quad>(c) - exact), approx_error = magnitude(static_cast<quad>(e.a) - exact);
        if (literal_error > literal_half && literal_outside++ < 5)
            ADD_FAILURE() << "rank " << e.rank << ": the literal half is exceeded";
        if (approx_error > approx_half && approx_outside++ < 5)
            ADD_FAILURE() << "rank " << e.rank << ": the approximation's half is exceeded, a=" << e.a;
        worst_literal_ratio = std::max(worst_literal_ratio, static_cast<double>(literal_error / literal_half));
    }
};

// A node prepared with missing values and the filters' estimates of one
// variable's candidates, each checked over the children it stands for.
struct PreparedNode {
    const MixedTable &t;
    const vorn::MixedVariables vars;
    vorn::MixedSearchMemory memory;
    vorn::MixedNode node;
    vorn::SortedOrders orders;
    vorn::testing::ObservedLevelOrdering ordering;
    bool in_range = false;

    explicit PreparedNode(const MixedTable &table) : t(table), vars(table.vars()), orders(table.data()), ordering(table) {
        if (!memory.allocate(t.node.n, vars, 1, true) || !orders.allocate(1)) {
            ADD_FAILURE() << "scratch";
            return;
        }
        node = memory.node(vars, t.node.n);
        node.missing = true;
        in_range = vorn::fill_mixed_node(t.data(), node, 1);
    }

    template <typename Wanted>
    void check_variable(std::int32_t j, std::int32_t smallest, Containment &out, Wanted wanted) {
        const std::int32_t n = t.node.n;
        std::vector<std::int32_t> observed;  // the rows observed on j, in the node's order
        std::vector<double> values;
        for (std::int32_t i = 0; i < n; ++i)
            if (!is_missing(value(t, i, j))) {
                observed.push_back(i);
                values.push_back(value(t, i, j));
            }
        const auto m = static_cast<std::int32_t>(observed.size());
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
        } else {
            vorn::visit_mixed_cuts(node, j, orders, 0, memory.worker(0), smallest, nullptr, keep);
        }
        std::vector<std::uint32_t> index(static_cast<std::size_t>(m) + 1);
        if (!subsets && m > 0) indexx(static_cast<std::uint32_t>(m), vorn::one_based(values.data()), vorn::one_based(index.data()));
        std::vector<LevelSide> sides(levels.size());
        for (const MixedEstimate &e : estimates) {
            std::vector<std::int32_t> left, right;
            if (subsets) {
                vorn::subset_sides(values.data(), m, t.categories[j], levels.data(), present, order.data(), e.rank, sides.data());
                for (std::int32_t r = 0; r < m; ++r)
                    (sides[static_cast<std::size_t>(values[r]) - 1] == LevelSide::left ? left : right).push_back(observed[r]);
            } else {
                for (std::int32_t r = 0; r < m; ++r)
                    (r < static_cast<std::int32_t>(e.rank) ? left : right).push_back(observed[index[r] - 1]);
            }
            out.check(t, e, left, right, node.constants);
        }
    }
    void check_variable(std::int32_t j, std::int32_t smallest, Containment &out) {
        check_variable(j, smallest, out, [](const MixedEstimate &) { return true; });
    }
};

// Every candidate of every variable of tables of every family, mask and
// rate the filter takes.
TEST(MissingBound, EveryCandidateOfEveryFamilyMaskAndRateIsContained) {
#ifdef VORN_SANITIZED
    const int nodes = 2;
#else
    const int nodes = 12;
#endif
    Rng rng(7301);
    for (const double rate : {0.05, 0.3, 0.9}) {
        Containment total;
        for (int f = 0; f < static_cast<int>(Mixed::count); ++f)
            for (int mask = 0; mask < static_cast<int>(Mask::count); ++mask)
                for (int c = 0; c < nodes; ++c) {
                    const auto family = static_cast<Mixed>(f);
                    const std::int32_t n = 4 + rng.below(family == Mixed::many_levels ? 60 : 150), p = 1 + rng.below(6);
                    const MixedTable t = vorn::testing::make_missing(family, static_cast<Mask>(mask), rate, rng, n, p);
                    PreparedNode prepared(t);
                    if (!prepared.in_range) continue;  // the straightforward search answers
                    for (std::int32_t j = 0; j < t.node.p; ++j) prepared.check_variable(j, 2, total);
                }
        EXPECT_EQ(total.outside + total.literal_outside + total.approx_outside, 0) << "rate " << rate;
        EXPECT_GT(total.candidates, 300) << "rate " << rate;
        std::printf("  %2.0f %% missing: %ld candidates, worst literal error / its bound %.3f\n", 100 * rate,
                    total.candidates, total.worst_literal_ratio);
    }
}

// One outlier in a run of equal values, every other value of the run's
// column missing, the split variable ordering the run: the literal error
// still climbs towards its half of the bound.
TEST(MissingBound, OutlierRunsWithGapsNearlyReachTheLiteralHalf) {
    Containment total;
    for (int seed = 1; seed <= 4; ++seed) {
        const std::int32_t n = 1200;
        Rng rng(static_cast<std::uint64_t>(seed) * 1000 + 7);
        const vorn::testing::HostNode run = vorn::testing::outlier_run(rng, n, 2);
        MixedTable t;
        t.node = vorn::testing::empty_node(n, 3);
        for (std::int32_t i = 0; i < n; ++i) {
            t.node.at(i, 0) = run.data[i];
            t.node.at(i, 1) = i % 3 == 2 ? vorn::testing::missing_value(rng) : run.data[i + static_cast<std::size_t>(n)];
            t.node.at(i, 2) = rng.below(4) == 0 ? vorn::testing::missing_value(rng) : 1.0 + rng.below(3);
        }
        t.kinds = {VariableKind::continuous, VariableKind::continuous, VariableKind::unordered};
        t.categories = {0, 0, 3};
        t.weights = {0.0, std::ldexp(1.0, rng.below(40) - 20), 0.0};
        PreparedNode prepared(t);
        ASSERT_TRUE(prepared.in_range);
        prepared.check_variable(0, 2, total);
    }
    std::printf("outlier runs with gaps: %ld cuts, worst literal error / its bound %.3f\n", total.candidates,
                total.worst_literal_ratio);
    EXPECT_EQ(total.outside + total.literal_outside + total.approx_outside, 0);
    EXPECT_GE(total.worst_literal_ratio, 0.3);
}

// Children of 10^5 rows and more whose factors miss some codes: each
// variable's share threshold is that of its own count, which differs from
// the child's size by its missing rows, around multiples of 10^5 above all.
TEST(MissingBound, ChildrenBeyondTheShareThresholdKeepEachVariablesOwnCells) {
#ifdef VORN_SANITIZED
    GTEST_SKIP() << "nodes of 2 10^5 rows";
#endif
    const std::int32_t n = 200011;
    Rng rng(7304);
    MixedTable t;
    t.node = vorn::testing::empty_node(n, 4);
    for (std::int32_t i = 0; i < n; ++i) {
        t.node.at(i, 0) = static_cast<double>(i);
        t.node.at(i, 1) = 1.0;
        t.node.at(i, 2) = 1.0 + rng.below(2);
        t.node.at(i, 3) = rng.below(50) == 0 ? vorn::testing::missing_value(rng) : rng.normal();
    }
    // Rare codes of variable 1 beside a run of its missing values, and
    // missing codes of variable 2 scattered, so that its count at a cut is
    // the cut's size less a few.
    for (const std::int32_t at : {5, 99990, 100000, 100004, 150000, 199999, 200001, 200005}) t.node.at(at, 1) = 2.0;
    for (const std::int32_t at : {3, 7, 100002, 200000}) t.node.at(at, 1) = 3.0;
    for (std::int32_t at = 100006; at < 100012; ++at) t.node.at(at, 1) = vorn::testing::missing_value(rng);
    for (std::int32_t i = 0; i < n; i += 997) t.node.at(i, 2) = vorn::testing::missing_value(rng);
    t.kinds = {VariableKind::continuous, VariableKind::ordered, VariableKind::unordered, VariableKind::continuous};
    t.categories = {0, 3, 2, 0};
    t.weights = {1e-9, 1.0, 0.5, 0.25};
    PreparedNode prepared(t);
    ASSERT_TRUE(prepared.in_range);
    Containment total;
    prepared.check_variable(0, 2, total, [&](const MixedEstimate &e) {
        const std::int32_t l = e.left_size, r = n - l;
        const bool near = std::abs(l - 100000) < 16 || std::abs(r - 100000) < 16 || std::abs(l - 200000) < 12 ||
                          std::abs(r - 200000) < 6;
        return near || l % 20011 == 0;
    });
    prepared.check_variable(2, 2, total);
    std::printf("children of 10^5 rows with missing codes: %ld candidates, worst literal error / its bound %.3g\n",
                total.candidates, total.worst_literal_ratio);
    EXPECT_EQ(total.outside + total.literal_outside + total.approx_outside, 0);
    EXPECT_GE(total.candidates, 60);
}

}  // namespace

namespace {

// A table of continuous variables alone with missing cells, one kind of
// column per variable: normal, offset by 10^8, scaled to 10^-150 or 10^150,
// a few tied values, near-ties (one value and its neighbours), constant, or
// missing everywhere.
MixedTable continuous_with_missing(Rng &rng, std::int32_t n, std::int32_t p, double rate) {
    MixedTable t;
    t.node = vorn::testing::empty_node(n, p);
    t.kinds.assign(static_cast<std::size_t>(p), VariableKind::continuous);
    t.categories.assign(static_cast<std::size_t>(p), 0);
    t.weights.assign(static_cast<std::size_t>(p), 1.0);
    for (std::int32_t v = 0; v < p; ++v) {
        const std::int32_t kind = v == 0 ? 0 : rng.below(7);
        t.weights[static_cast<std::size_t>(v)] = rng.below(3) == 0 ? std::ldexp(1.0, rng.below(20) - 10) : 1.0;
        for (std::int32_t i = 0; i < n; ++i) {
            double x = rng.normal();
            switch (kind) {
            case 1: x = 1e8 + x; break;
            case 2: x *= 1e-150; break;
            case 3: x *= 1e150; break;
            case 4: x = static_cast<double>(rng.below(3)); break;
            case 5: x = std::nextafter(1.0, rng.below(2) == 0 ? 0.0 : 2.0) + (rng.below(2) == 0 ? 0.0 : 0x1p-52); break;
            case 6: x = rng.below(4) == 0 ? 2.5 : vorn::testing::missing_value(rng); break;  // constant, or nearly all missing
            default: break;
            }
            if (rng.uniform() < rate) x = vorn::testing::missing_value(rng);
            t.node.at(i, v) = x;
        }
    }
    return t;
}

}  // namespace

// Without categorical variables the forward pass screens cuts before their
// lanes' divisions, against the ceiling and the smallest hi it has formed:
// every cut it or the filter passes over has a literal criterion above the
// lesser of the two, so the cuts at or below it are all visited, with the
// bits of a visit without a ceiling.
TEST(MissingBound, ScreenedCutsLieAboveTheCeiling) {
    Rng rng(7305);
    long checked = 0, passed_over = 0, screened = 0;
    for (int c = 0; c < 40; ++c) {
        const double rate = c % 4 == 0 ? 0.05 : c % 4 == 1 ? 0.1 : c % 4 == 2 ? 0.3 : 0.9;
        const MixedTable t = continuous_with_missing(rng, 20 + rng.below(400), 1 + rng.below(7), rate);
        PreparedNode prepared(t);
        if (!prepared.in_range) continue;
        const std::int32_t n = t.node.n;
        for (std::int32_t j = 0; j < t.node.p; ++j) {
            const auto scan = [&](const double *ceiling) {
                std::vector<MixedEstimate> seen;
                vorn::visit_mixed_cuts(prepared.node, j, prepared.orders, 0, prepared.memory.worker(0), 2, ceiling,
                                       [&](const MixedEstimate &e) { seen.push_back(e); });
                return seen;
            };
            const std::vector<MixedEstimate> all = scan(nullptr);
            if (all.empty()) continue;
            std::vector<std::int32_t> observed;
            std::vector<double> values;
            for (std::int32_t i = 0; i < n; ++i)
                if (!is_missing(value(t, i, j))) {
                    observed.push_back(i);
                    values.push_back(value(t, i, j));
                }
            const auto m = static_cast<std::int32_t>(observed.size());
            std::vector<std::uint32_t> index(static_cast<std::size_t>(m) + 1);
            indexx(static_cast<std::uint32_t>(m), vorn::one_based(values.data()), vorn::one_based(index.data()));
            const auto literal = [&](std::uint32_t rank) {
                std::vector<std::int32_t> left, right;
                for (std::int32_t r = 0; r < m; ++r)
                    (r < static_cast<std::int32_t>(rank) ? left : right).push_back(observed[index[r] - 1]);
                return literal_child(t, left, m) + literal_child(t, right, m);
            };
            std::vector<double> los;
            for (const auto &e : all) los.push_back(e.lo);
            std::sort(los.begin(), los.end());
            const double lowest_hi = std::min_element(all.begin(), all.end(), [](auto &x, auto &y) { return x.hi < y.hi; })->hi;
            for (const double u : {los.front(), los[los.size() / 4], lowest_hi, los.back()}) {
                const std::vector<MixedEstimate> seen = scan(&u);
                const double below = std::min(u, lowest_hi);
                for (const auto &e : all) {
                    const auto at = std::find_if(seen.begin(), seen.end(), [&](auto &s) { return s.rank == e.rank; });
                    if (at != seen.end()) {
                        EXPECT_EQ(at->lo, e.lo);
                        EXPECT_EQ(at->hi, e.hi);
                        continue;
                    }
                    ++passed_over;
                    ++checked;
                    screened += u == los.back();  // no lo is above this ceiling: the screen passed it over
                    EXPECT_GT(literal(e.rank), below) << "L=" << e.rank << " U=" << u << " rate " << rate;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(passed_over, 1000);  // the screen and the ceiling do pass over cuts
    EXPECT_GT(screened, 100);
}

// With factors the filter screens cuts by a lower bound of their categorical
// estimates before forming them (mixed_bound.hpp): under ceilings at the
// cuts' own literal criteria, every cut passed over has a literal criterion
// above the ceiling, and every cut visited the estimate of a scan without a
// ceiling; every family, mask and rate, missing codes in the factors
// included.
TEST(MissingBound, CategoricalScreenPassesOverOnlyCutsAboveTheCeiling) {
    Rng rng(7306);
    long checked = 0, passed_over = 0;
    for (int f = 0; f < static_cast<int>(Mixed::count); ++f) {
        for (int c = 0; c < 8; ++c) {
            const auto mask = static_cast<Mask>(c % static_cast<int>(Mask::count));
            const double rate = c % 3 == 0 ? 0.05 : c % 3 == 1 ? 0.3 : 0.9;
            const MixedTable t =
                vorn::testing::make_missing(static_cast<Mixed>(f), mask, rate, rng, 30 + rng.below(250), 2 + rng.below(6));
            if (std::none_of(t.kinds.begin(), t.kinds.end(), vorn::is_categorical)) continue;
            PreparedNode prepared(t);
            if (!prepared.in_range) continue;
            for (std::int32_t j = 0; j < t.node.p; ++j) {
                if (t.kinds[j] == VariableKind::unordered) continue;
                std::vector<std::int32_t> observed;
                std::vector<double> values;
                for (std::int32_t i = 0; i < t.node.n; ++i)
                    if (!is_missing(value(t, i, j))) {
                        observed.push_back(i);
                        values.push_back(value(t, i, j));
                    }
                const auto m = static_cast<std::int32_t>(observed.size());
                if (m < 4) continue;
                std::vector<std::uint32_t> index(static_cast<std::size_t>(m) + 1);
                indexx(static_cast<std::uint32_t>(m), vorn::one_based(values.data()), vorn::one_based(index.data()));
                std::vector<std::pair<std::uint32_t, double>> cuts;  // admissible cuts and their literal criteria
                for (std::int32_t l = 2; l + 2 <= m; ++l) {
                    if (values[index[l - 1] - 1] == values[index[l] - 1]) continue;
                    std::vector<std::int32_t> left, right;
                    for (std::int32_t r = 0; r < m; ++r) (r < l ? left : right).push_back(observed[index[r] - 1]);
                    cuts.emplace_back(static_cast<std::uint32_t>(l), literal_child(t, left, m) + literal_child(t, right, m));
                }
                if (cuts.empty()) continue;
                std::vector<double> literals;
                for (const auto &cut : cuts) literals.push_back(cut.second);
                std::sort(literals.begin(), literals.end());
                const auto scan = [&](const double *ceiling) {
                    std::vector<MixedEstimate> seen;
                    vorn::visit_mixed_cuts(prepared.node, j, prepared.orders, 0, prepared.memory.worker(0), 2, ceiling,
                                           [&](const MixedEstimate &e) { seen.push_back(e); });
                    return seen;
                };
                const std::vector<MixedEstimate> all = scan(nullptr);
                for (const std::size_t q : {std::size_t{0}, literals.size() / 10, literals.size() / 2}) {
                    const double u = literals[q];
                    const std::vector<MixedEstimate> seen = scan(&u);
                    for (const auto &cut : cuts) {
                        ++checked;
                        const auto at = std::find_if(seen.begin(), seen.end(), [&](auto &e) { return e.rank == cut.first; });
                        if (at != seen.end()) {
                            // A visited cut has the estimate of a scan without a ceiling.
                            const auto full = std::find_if(all.begin(), all.end(), [&](auto &e) { return e.rank == cut.first; });
                            EXPECT_TRUE(full != all.end() && full->lo == at->lo && full->hi == at->hi)
                                << name(static_cast<Mixed>(f)) << " j=" << j << " L=" << cut.first;
                            continue;
                        }
                        ++passed_over;
                        EXPECT_GT(cut.second, u) << name(static_cast<Mixed>(f)) << " " << name(mask) << " rate " << rate
                                                 << " j=" << j << " L=" << cut.first;
                    }
                }
            }
        }
    }
    std::printf("categorical screen with missing values: %ld cuts under ceilings, %ld passed over\n", checked, passed_over);
    EXPECT_GT(checked, 0);
    EXPECT_GT(passed_over, checked / 4);
}
