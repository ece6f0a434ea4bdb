// Mixed tables for the tests: seeded families of nodes with variables of
// every kind, the prefix ordering of unordered factors above 16 levels (the
// subset search's level ordering over the table's categorical variables),
// and the straightforward mixed tree grower that the engine is held to:
// every node's rows gathered in the data's order, its criteria by the mixed
// criterion, its split by a node search (the straightforward one unless
// another is given), its children the partition the answer implies, by the
// engine's stopping rules.
#ifndef VORN_TESTS_STRAIGHTFORWARD_MIXED_HPP
#define VORN_TESTS_STRAIGHTFORWARD_MIXED_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "criterion/mixed_criterion.hpp"
#include "split/mixed_reference_search.hpp"
#include "split_families.hpp"
#include "split/level_order.hpp"
#include "split/subset_search.hpp"
#include "tree/tree_engine.hpp"

namespace vorn::testing {

// A node's cells lie column by column: row i of variable v is node.data[i + v * n]. kinds,
// categories and weights hold one entry for each variable, and a factor's cells are category codes
// from 1 up, stored as doubles.
struct MixedTable {
    HostNode node;
    std::vector<VariableKind> kinds;
    std::vector<std::int32_t> categories;  // 0 for a continuous variable
    std::vector<double> weights;
    std::vector<std::uint8_t> prefixes;  // empty, or p flags: a factor split by prefixes only

    // The view points into this table's vectors, so it is valid only while the table lives and
    // none of them is reallocated. No prefix flags are passed as a null pointer.
    MixedVariables vars() const {
        return MixedVariables{node.p, kinds.data(), categories.data(), weights.data(),
                              prefixes.empty() ? nullptr : prefixes.data()};
    }
    NodeData data() const { return NodeData{node.data.data(), node.n, node.p}; }
    // The floor of 1 keeps buffers sized by this from being empty when every variable is
    // continuous. The table needs at least one variable, since the result of max_element is
    // dereferenced.
    std::int32_t largest_categories() const {
        return std::max<std::int32_t>(1, *std::max_element(categories.begin(), categories.end()));
    }
};

// The subset search's level ordering (split/level_order.hpp) over the
// categorical variables of one node: the ordering of unordered factors above
// 16 levels in a mixed table.
class CategoricalLevelOrdering final : public PrefixOrdering {
public:
    // Recodes the node once, so that each call of order() only has to mark the levels present. The
    // table is held by reference and must outlive the ordering.
    explicit CategoricalLevelOrdering(const MixedTable &table) : table_(table) {
        const auto &node = table.node;
        for (std::int32_t v = 0; v < node.p; ++v)
            if (is_categorical(table.kinds[v])) {
                // A slot is a factor's place among the factors alone. Kinds continuous, unordered,
                // ordered give slot_of_ = -1, 0, 1 and columns_ = 1, 2.
                slot_of_.push_back(static_cast<std::int32_t>(columns_.size()));
                columns_.push_back(v);
                k_ = std::max(k_, table.categories[v]);
            } else {
                slot_of_.push_back(-1);
            }
        const auto slots = static_cast<std::int32_t>(columns_.size());
        // Codes are stored row by row, slots side by side, unlike the node's columns. Totals use
        // the largest category count k_ as the stride for every slot, so narrower factors leave
        // unused entries at zero.
        codes_.assign(static_cast<std::size_t>(node.n) * slots, 0);
        totals_.assign(static_cast<std::size_t>(slots) * k_, 0);
        for (std::int32_t i = 0; i < node.n; ++i)
            for (std::int32_t s = 0; s < slots; ++s) {
                // The test is written as a negation so that NaN fails it too. A skipped cell keeps
                // code 0 and is not counted in totals_.
                const double value = node.data[i + static_cast<std::size_t>(columns_[s]) * node.n];
                // Codes outside their categories make the node criterion NaN: no ordering is asked for.
                if (!(value >= 1.0 && value < table.categories[columns_[s]] + 1.0)) continue;
                // The cast drops a fraction: with 3 categories, 3.75 passes the test above,
                // becomes 3 and is stored as code 2.
                const auto code = static_cast<std::int32_t>(value);
                codes_[static_cast<std::size_t>(i) * slots + s] = code - 1;
                ++totals_[static_cast<std::size_t>(s) * k_ + code - 1];
            }
        scratch_.allocate(node.n, std::max(slots, 1), std::max(k_, 1));
    }

    // Takes levels as codes from 1 and hands them to order_levels counted from 0. Variable j is
    // counted from 0 and must be a factor, since a continuous one has slot -1. The method is const
    // but writes the shared scratch_, so one object must not serve two calls at once.
    void order(std::int32_t j, const std::int32_t *levels, std::int32_t present, std::int32_t *order) const override {
        const auto slots = static_cast<std::int32_t>(columns_.size());
        const CodedNode coded{table_.node.n, slots, k_, const_cast<std::int32_t *>(codes_.data()),
                              const_cast<std::int32_t *>(totals_.data())};
        // The scratch outlives the call, so marks left by an earlier call must be cleared, or its
        // levels would still pass for present ones.
        std::fill(scratch_.level_of.get(), scratch_.level_of.get() + k_, -1);
        for (std::int32_t l = 0; l < present; ++l) {
            // levels and level_of are inverse to each other: levels {2, 5} give scratch levels {1,
            // 4}, with level_of[1] = 0 and level_of[4] = 1, and -1 everywhere else.
            scratch_.levels[l] = levels[l] - 1;
            scratch_.level_of[levels[l] - 1] = l;
        }
        order_levels(coded, slot_of_[j], present, false, scratch_);
        std::copy(scratch_.order.get(), scratch_.order.get() + present, order);
    }

private:
    const MixedTable &table_;
    std::vector<std::int32_t> columns_, slot_of_, codes_, totals_;
    std::int32_t k_ = 1;
    mutable SubsetScratch scratch_;
};

// ---------------------------------------------------------------- families

enum class Mixed {
    normal_and_uniform, zero_weights, constant_columns, ties, identical_columns, many_levels, one_level,
    extreme_weights, offset_values, outlier_runs, mirror, fractional_codes, latent_classes, default_weights,
    not_finite, count
};

// The names are indexed by the enum's value, so both lists must keep the same order. count has no
// name and must not be passed.
inline const char *name(Mixed family) {
    static const char *const names[] = {"normal_and_uniform", "zero_weights",    "constant_columns", "ties",
                                        "identical_columns",  "many_levels",     "one_level",        "extreme_weights",
                                        "offset_values",      "outlier_runs",    "mirror",           "fractional_codes",
                                        "latent_classes",     "default_weights", "not_finite"};
    return names[static_cast<int>(family)];
}

// Kinds in a random column order, at least one of each when p >= 2.
inline std::vector<VariableKind> random_kinds(Rng &rng, std::int32_t p) {
    std::vector<VariableKind> kinds(static_cast<std::size_t>(p));
    for (auto &kind : kinds) kind = static_cast<VariableKind>(rng.below(3));
    if (p < 2) return kinds;
    const std::int32_t a = rng.below(p);
    // The offset from a runs from 1 to p - 1, so b always differs from a. With p = 4 and a = 3, a
    // draw of 2 gives (3 + 1 + 2) % 4 = 2.
    const std::int32_t b = (a + 1 + rng.below(p - 1)) % p;
    kinds[a] = VariableKind::continuous;
    // Checked after column a is made continuous, because that may have overwritten the only
    // factor.
    if (std::none_of(kinds.begin(), kinds.end(), is_categorical))
        kinds[b] = rng.below(2) ? VariableKind::ordered : VariableKind::unordered;
    return kinds;
}

inline void fill_default_weights(MixedTable &t) {
    std::vector<double> cells(static_cast<std::size_t>(t.largest_categories()));
    // vars() needs a weights array of full length before the defaults exist, so ones stand in. The
    // defaults go to a separate vector, so the array behind the view is not overwritten during the
    // call.
    t.weights.assign(static_cast<std::size_t>(t.node.p), 1.0);
    const MixedVariables vars = t.vars();
    std::vector<double> weights(static_cast<std::size_t>(t.node.p));
    default_variable_weights(t.node.data.data(), t.node.n, vars, weights.data(), cells.data());
    t.weights = weights;
}

// A mixed table of one family: n rows, p variables, factors of up to
// `levels` categories.
inline MixedTable make_mixed(Mixed family, Rng &rng, std::int32_t n, std::int32_t p, std::int32_t levels = 6) {
    // The table depends on the order of the draws: adding, removing or moving one changes what a
    // given seed produces from there on.
    MixedTable t;
    t.node = empty_node(n, p);
    t.kinds = random_kinds(rng, p);
    t.categories.assign(static_cast<std::size_t>(p), 0);
    t.weights.assign(static_cast<std::size_t>(p), 1.0);
    // This sets the upper limit to between 17 and 28. Each factor still draws its own count from 1
    // up, so some may stay at 16 or below.
    if (family == Mixed::many_levels) levels = 17 + rng.below(12);
    for (std::int32_t v = 0; v < p; ++v)
        if (is_categorical(t.kinds[v])) t.categories[v] = 1 + rng.below(levels);
    const auto code = [&](std::int32_t v) { return static_cast<double>(1 + rng.below(t.categories[v])); };
    const auto continuous_value = [&]() {
        switch (family) {
        case Mixed::ties: return static_cast<double>(rng.below(3));
        // Near 1e8 neighbouring doubles are about 1.5e-8 apart, so the offset strips low digits
        // from the deviations and makes sums of squares prone to cancellation.
        case Mixed::offset_values: return 1e8 + rng.normal();
        default: return rng.normal();
        }
    };
    // One class per row, shared by all columns, so that in latent_classes the variables move
    // together. It is drawn for every family, used or not.
    std::vector<std::int32_t> cluster(static_cast<std::size_t>(n));
    for (auto &c : cluster) c = rng.below(3);
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i) {
            double &x = t.node.at(i, v);
            if (!is_categorical(t.kinds[v])) {
                x = continuous_value();
                if (family == Mixed::latent_classes) x += 3.0 * cluster[i];
                continue;
            }
            x = code(v);
            if (family == Mixed::ties && rng.below(4) != 0) x = 1.0;
            // About two in three cells follow the row's class and the rest keep their random code.
            // With 2 categories, classes 0 and 2 both give code 1 and class 1 gives code 2.
            if (family == Mixed::latent_classes && rng.below(3) != 0) x = 1.0 + cluster[i] % t.categories[v];
            // Adds 0, 0.25, 0.5 or 0.75, which truncation removes again: 3.75 still means category
            // 3.
            if (family == Mixed::fractional_codes) x += 0.25 * rng.below(4);
        }
    switch (family) {
    case Mixed::zero_weights:
        for (auto &w : t.weights) w = rng.below(2) ? 0.0 : 0.5 + rng.uniform();
        break;
    case Mixed::constant_columns: {
        // The first three values have no exact double, so sums over a constant column can round.
        // The two zeros compare equal but differ in their sign bit.
        static const double constants[] = {0.1, 1.0 / 3.0, 1e8 + 0.1, -0.0, 0.0};
        for (std::int32_t v = 0; v < p; ++v) {
            if (rng.below(2)) continue;
            const double c = is_categorical(t.kinds[v]) ? static_cast<double>(t.categories[v]) : constants[rng.below(5)];
            for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = c;
        }
        break;
    }
    case Mixed::identical_columns:
        for (std::int32_t v = 1; v < p; ++v) {
            if (rng.below(2)) continue;
            // Kind and category count must go with the values, or copied codes could fall outside
            // the column's categories. Weights are not copied, so equal columns may still weigh
            // differently after the redraw below.
            t.kinds[v] = t.kinds[0];
            t.categories[v] = t.categories[0];
            for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = t.node.at(i, 0);
        }
        break;
    case Mixed::one_level:
        for (std::int32_t v = 0; v < p; ++v)
            if (is_categorical(t.kinds[v]) && rng.below(2)) {
                // The other categories remain declared but empty, and the level kept may be any of
                // them, while constant_columns uses the last.
                const double c = code(v);
                for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = c;
            }
        break;
    case Mixed::extreme_weights:
        for (auto &w : t.weights)
            w = rng.below(10) == 0 ? 0x1p450 : std::ldexp(0.5 + rng.uniform(), rng.below(2) ? rng.below(300) : -rng.below(300));
        break;
    case Mixed::outlier_runs: {
        const double b = 0.5 + rng.uniform();
        const std::int32_t exponent = rng.below(30);
        const double a = b + std::ldexp(1.0 + rng.uniform(), exponent);
        // Column 0 may have been a factor, and its category count has to return to 0 with the
        // change of kind.
        t.kinds[0] = VariableKind::continuous;
        t.categories[0] = 0;
        // Column 0 numbers the rows, so sorting by it puts each other continuous column's single
        // outlier among the first four rows, followed by a run of equal values. Variable 5 has its
        // outlier a at row 5 % 4 = 1.
        for (std::int32_t i = 0; i < n; ++i) t.node.at(i, 0) = static_cast<double>(i);
        for (std::int32_t v = 1; v < p; ++v)
            if (!is_categorical(t.kinds[v]))
                for (std::int32_t i = 0; i < n; ++i) t.node.at(i, v) = i == v % 4 ? a : b;
        break;
    }
    case Mixed::mirror:
        // Row n - 1 - i becomes the reflection of row i. With n = 5, rows 0 and 1 fill rows 4 and
        // 3, and row 2 stays as drawn. For even n, a continuous cut between distinct values with k
        // rows left has a twin with n - k, which puts tie-breaking to the test.
        for (std::int32_t v = 0; v < p; ++v)
            for (std::int32_t i = 0; i < n / 2; ++i) {
                const double x = t.node.at(i, v);
                t.node.at(n - 1 - i, v) = is_categorical(t.kinds[v]) ? x : -x;
            }
        break;
    case Mixed::default_weights:
        // The weights are computed from the data, so this has to follow the filling of the cells.
        fill_default_weights(t);
        break;
    case Mixed::not_finite: {
        static const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     0.0, 0.5};
        const std::int32_t v = rng.below(p), i = rng.below(n);
        // A factor may also get 0 or 0.5, which lie below its first code; in a continuous column
        // those would be ordinary values, so only NaN and infinity are drawn there.
        t.node.at(i, v) = is_categorical(t.kinds[v]) ? bad[rng.below(4)] : bad[rng.below(2)];
        break;
    }
    default:
        break;
    }
    // The excluded families have set weights of their own, which a redraw would destroy. For the
    // others, about one table in three gets uneven weights.
    if (family != Mixed::default_weights && family != Mixed::zero_weights && family != Mixed::extreme_weights &&
        rng.below(3) == 0)
        for (auto &w : t.weights) w = 0.25 + rng.uniform();
    // Shuffling comes last because mirror and outlier_runs place values by row position.
    shuffle_rows(t.node, rng);
    return t;
}

// ---------------------------------------------------------------- the grower

// A node search: the answer for a node's table, its winning subset's sides.
using MixedNodeSearch = std::function<MixedAnswer(const MixedTable &, std::int32_t smallest_child,
                                                  const PrefixOrdering &, LevelSide *)>;

inline MixedAnswer straightforward_node_search(const MixedTable &t, std::int32_t smallest_child,
                                               const PrefixOrdering &ordering, LevelSide *sides) {
    return mixed_reference_split(t.data(), t.vars(), smallest_child, &ordering, sides);
}

// Nodes are numbered in the order they are entered: a parent, its whole left subtree, then its
// right one. The table is held by reference and must outlive the grower.
class StraightforwardMixedGrower {
public:
    // The control's stopping rules; its kinds and weights are the table's.
    StraightforwardMixedGrower(const MixedTable &table, const tree::TreeControl &control,
                               MixedNodeSearch search = straightforward_node_search)
        : table_(table), control_(control), search_(std::move(search)) {}

    // Starts afresh on each call. The root is recognised by parent -1, and every row's leaf_of
    // entry is replaced when its leaf is reached.
    tree::GrownTree grow() {
        tree_ = tree::GrownTree{};
        tree_.leaf_of.assign(static_cast<std::size_t>(table_.node.n), -1);
        std::vector<std::int32_t> all(static_cast<std::size_t>(table_.node.n));
        for (std::int32_t i = 0; i < table_.node.n; ++i) all[i] = i;
        grow_node(all, 0, -1);
        return tree_;
    }

private:
    // Row r of the result is row rows[r] of the full table. Kinds, category counts and weights
    // stay those of the full table, so weights are not derived anew for each node.
    MixedTable gather(const std::vector<std::int32_t> &rows) const {
        MixedTable t = table_;
        t.node = empty_node(static_cast<std::int32_t>(rows.size()), table_.node.p);
        for (std::int32_t r = 0; r < t.node.n; ++r)
            for (std::int32_t v = 0; v < t.node.p; ++v)
                t.node.at(r, v) = table_.node.data[rows[r] + static_cast<std::size_t>(v) * table_.node.n];
        return t;
    }

    // The grower calls this with divisor 1 for the scale on which min_decrease is judged, and with
    // n for the value compared with the split's criterion.
    double criterion(const MixedTable &t, std::int32_t divisor) const {
        std::vector<const double *> columns;
        for (std::int32_t v = 0; v < t.node.p; ++v) columns.push_back(t.node.data.data() + static_cast<std::size_t>(v) * t.node.n);
        std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
        return mixed_node_criterion(columns.data(), 1, t.node.n, t.vars(), divisor, cells.data(), terms.data());
    }

    std::int32_t grow_node(const std::vector<std::int32_t> &rows, std::int32_t depth, std::int32_t parent) {
        // The id is taken and its place reserved before the children are grown, so a parent's id
        // is below those of its descendants and a left child is always id + 1.
        const auto id = static_cast<std::int32_t>(tree_.nodes.size());
        tree_.nodes.emplace_back();
        const MixedTable t = gather(rows);
        const std::int32_t n = t.node.n;
        tree::TreeNode out;
        out.n = n;
        out.depth = depth;
        out.parent = parent;
        out.criterion = criterion(t, 1);
        out.node_criterion = criterion(t, n);
        // The root is grown first, so the total is set before any other node reads it.
        if (parent < 0) root_total_ = out.criterion;
        // Two children of min_size rows need twice that many, and never fewer than 4: min_size 1
        // gives 4, min_size 5 gives 10.
        const std::int32_t smallest = std::max(4, 2 * control_.min_size);
        // The root is searched from 3 rows on even when it is too small to split, so a root of 3
        // rows records its best split and stays a leaf. Other nodes are searched only if they
        // could be split.
        const bool search = depth < control_.max_depth && (parent < 0 ? n >= 3 : n >= smallest && root_total_ > 0.0) &&
                            std::isfinite(out.node_criterion);
        bool split_here = false;
        std::vector<LevelSide> sides(static_cast<std::size_t>(t.largest_categories()), LevelSide::absent);
        MixedAnswer answer;
        if (search) {
            const CategoricalLevelOrdering ordering(t);
            answer = search_(t, control_.min_size, ordering, sides.data());
            // Recorded before the decision to split, so a leaf can carry the variable and
            // threshold of a split that was turned down.
            out.variable = answer.split.variable;
            out.threshold = answer.split.threshold;
            out.split_criterion = answer.split.criterion;
            out.left_size = answer.split.left;
            // Multiplying by n brings the gain to the root total's scale. With n = 10 and criteria
            // 2.0 and 1.5 the decrease is 5; against a root total of 100, min_decrease 0.01 allows
            // the split and 0.1 stops it.
            const double decrease = n * (out.node_criterion - answer.split.criterion);
            // The negated comparison lets a decrease equal to the limit pass, and a NaN one as
            // well.
            split_here = answer.split.left > 0 && n >= smallest && root_total_ > 0.0 &&
                         !(decrease < control_.min_decrease * root_total_);
        }
        if (split_here) {
            const std::int32_t j = answer.split.variable - 1;
            const double *column = t.node.data.data() + static_cast<std::size_t>(j) * n;
            double last_left = 0.0;
            if (answer.subset) {
                for (std::int32_t c = 0; c < t.categories[j]; ++c)
                    if (sides[c] == LevelSide::left) out.left_levels.push_back(c + 1);
            } else {
                // Rows are sent by the largest value on the left, not by the threshold, so
                // rounding of the threshold cannot move a row. For 3, 1, 2, 5 with 2 rows left,
                // last_left is 2 and the rows holding 1 and 2 go left.
                std::vector<double> sorted(column, column + n);
                std::sort(sorted.begin(), sorted.end());
                last_left = sorted[answer.split.left - 1];
            }
            std::vector<std::int32_t> left, right;
            for (std::int32_t r = 0; r < n; ++r) {
                // The code is truncated before it indexes sides, so 2.75 looks up the side of
                // category 2.
                const bool goes_left = answer.subset ? sides[static_cast<std::size_t>(column[r]) - 1] == LevelSide::left
                                                     : column[r] <= last_left;
                (goes_left ? left : right).push_back(rows[r]);
            }
            // Left must be grown before right, since the order of these calls fixes the node
            // numbers. Rows were appended in order, so each child still lists them in the data's
            // order.
            out.left = grow_node(left, depth + 1, id);
            out.right = grow_node(right, depth + 1, id);
        } else {
            for (const std::int32_t row : rows) tree_.leaf_of[row] = id;
        }
        // Stored only now, because growing the children extends tree_.nodes and would invalidate a
        // reference held across those calls.
        tree_.nodes[id] = out;
        return id;
    }

    const MixedTable &table_;
    tree::TreeControl control_;
    MixedNodeSearch search_;
    tree::GrownTree tree_;
    double root_total_ = 0.0;
};

}  // namespace vorn::testing

#endif
