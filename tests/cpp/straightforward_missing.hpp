// Tables with missing values for the tests: seeded masks over the mixed
// families (cells missing at random at a given rate, whole missing columns,
// the best variable missing on every row, rows missing everything, NaN of
// every sign and payload), and the straightforward tree grower with
// surrogate routing that the engine is held to: every node's rows gathered
// in the data's order, its criteria over each variable's observed values,
// its split and surrogates by a node search (the straightforward one unless
// another is given), each row sent by the split when it is observed on the
// split variable, else by the first surrogate that can place it, else to the
// blind side.
#ifndef VORN_TESTS_STRAIGHTFORWARD_MISSING_HPP
#define VORN_TESTS_STRAIGHTFORWARD_MISSING_HPP

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "criterion/observed_criterion.hpp"
#include "split/missing_split.hpp"
#include "split/surrogate_rules.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_surrogates.hpp"
#include "straightforward_tree.hpp"

namespace vorn::testing {

// ---------------------------------------------------------------- masks

enum class Mask { at_random, whole_columns, best_variable, empty_rows, count };

inline const char *name(Mask mask) {
    static const char *const names[] = {"at_random", "whole_columns", "best_variable", "empty_rows"};
    return names[static_cast<int>(mask)];
}

// The NaN a host may pass for a missing value: the default quiet NaN, its
// negative (sorted to the other end), and R's NA_real_ (payload 1954).
inline double missing_value(Rng &rng) {
    switch (rng.below(3)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return -std::numeric_limits<double>::quiet_NaN();
    default: return std::bit_cast<double>(std::uint64_t{0x7FF00000000007A2});
    }
}

inline bool any_missing(const MixedTable &t) {
    return std::any_of(t.node.data.begin(), t.node.data.end(), [](double x) { return is_missing(x); });
}

// Cells of the table made missing: each with probability `rate`, and per
// mask whole columns, the column the straightforward search on the complete
// table splits (so that every row misses the best variable), or whole rows.
inline void mask_table(MixedTable &t, Mask mask, double rate, Rng &rng) {
    const std::int32_t n = t.node.n, p = t.node.p;
    std::int32_t best = -1;
    if (mask == Mask::best_variable && n >= 3) {
        std::vector<LevelSide> sides(static_cast<std::size_t>(t.largest_categories()));
        const CategoricalLevelOrdering ordering(t);
        const MixedAnswer answer = mixed_reference_split(t.data(), t.vars(), 2, &ordering, sides.data());
        if (answer.split.left > 0) best = answer.split.variable - 1;
    }
    for (std::int32_t v = 0; v < p; ++v) {
        const bool whole = (mask == Mask::whole_columns && rng.below(3) == 0) || v == best;
        for (std::int32_t i = 0; i < n; ++i)
            if (whole || rng.uniform() < rate) t.node.at(i, v) = missing_value(rng);
    }
    if (mask == Mask::empty_rows)
        for (std::int32_t i = 0; i < n; ++i)
            if (rng.below(6) == 0)
                for (std::int32_t v = 0; v < p; ++v) t.node.at(i, v) = missing_value(rng);
}

inline MixedTable make_missing(Mixed family, Mask mask, double rate, Rng &rng, std::int32_t n, std::int32_t p) {
    MixedTable t = make_mixed(family, rng, n, p);
    mask_table(t, mask, rate, rng);
    return t;
}

// The subset search's level ordering (split/level_order.hpp) over the rows
// observed on the split variable, a missing code of another factor counted
// as one more category: the ordering of unordered factors above 16 levels
// in tables with missing values. (Any ordering that depends on the node
// alone serves the tests; the fast and the straightforward searches are
// given the same.)
class ObservedLevelOrdering final : public PrefixOrdering {
public:
    explicit ObservedLevelOrdering(const MixedTable &table) : table_(table) {}

    void order(std::int32_t j, const std::int32_t *levels, std::int32_t present, std::int32_t *order) const override {
        const HostNode &node = table_.node;
        std::vector<std::int32_t> columns, slot_of(static_cast<std::size_t>(node.p), -1);
        std::int32_t k = 1;
        for (std::int32_t v = 0; v < node.p; ++v)
            if (is_categorical(table_.kinds[v])) {
                slot_of[v] = static_cast<std::int32_t>(columns.size());
                columns.push_back(v);
                k = std::max(k, table_.categories[v] + 1);
            }
        const auto slots = static_cast<std::int32_t>(columns.size());
        std::vector<std::int32_t> codes, totals(static_cast<std::size_t>(slots) * k, 0);
        std::int32_t m = 0;
        for (std::int32_t i = 0; i < node.n; ++i) {
            if (is_missing(node.data[i + static_cast<std::size_t>(j) * node.n])) continue;
            ++m;
            for (std::int32_t s = 0; s < slots; ++s) {
                const double value = node.data[i + static_cast<std::size_t>(columns[s]) * node.n];
                const std::int32_t code = is_missing(value) ? k - 1 : static_cast<std::int32_t>(value) - 1;
                codes.push_back(code);
                ++totals[static_cast<std::size_t>(s) * k + code];
            }
        }
        SubsetScratch scratch;
        scratch.allocate(m, std::max(slots, 1), k);
        const CodedNode coded{m, slots, k, codes.data(), totals.data()};
        std::fill(scratch.level_of.get(), scratch.level_of.get() + k, -1);
        for (std::int32_t l = 0; l < present; ++l) {
            scratch.levels[l] = levels[l] - 1;
            scratch.level_of[levels[l] - 1] = l;
        }
        order_levels(coded, slot_of[j], present, false, scratch);
        std::copy(scratch.order.get(), scratch.order.get() + present, order);
    }

private:
    const MixedTable &table_;
};

// ---------------------------------------------------------------- answers

// A node search's answer with missing values: the split, its subset's
// sides, its surrogates and their sides, and the blind rule's counts.
struct MissingFound {
    MixedAnswer answer;
    std::vector<LevelSide> sides;
    std::vector<Surrogate> surrogates;
    std::vector<LevelSide> surrogate_sides;
    std::int32_t categories = 1, capacity = 0, count = 0, left = 0, right = 0;

    MissingFound(std::int32_t table_categories, std::int32_t max_surrogates)
        : sides(static_cast<std::size_t>(table_categories), LevelSide::absent),
          surrogates(static_cast<std::size_t>(std::max(max_surrogates, 1))),
          surrogate_sides(surrogates.size() * static_cast<std::size_t>(table_categories), LevelSide::absent),
          categories(table_categories), capacity(max_surrogates) {}

    // A view of the surrogates for a search to fill, and the search's counts taken back.
    SurrogateList list() const {
        SurrogateList view;
        view.capacity = capacity;
        view.categories = categories;
        view.items = const_cast<Surrogate *>(surrogates.data());
        view.sides = const_cast<LevelSide *>(surrogate_sides.data());
        view.count = count;
        view.left = left;
        view.right = right;
        return view;
    }
    void take(const SurrogateList &view) {
        count = view.count;
        left = view.left;
        right = view.right;
    }
};

inline std::string describe(const Surrogate &s) {
    char text[240];
    std::snprintf(text, sizeof text, "variable %d %s threshold %a cutpoint %a%s low %s agreeing %d of %d (%d left)",
                  s.variable, s.subset ? "subset" : "cut", s.threshold, s.rule.cutpoint, s.rule.inclusive ? " incl" : "",
                  s.low_left ? "left" : "right", s.agreeing, s.observed, s.primary_left);
    return text;
}

inline std::string describe(const MissingFound &f) {
    char text[240];
    const SplitAnswer &a = f.answer.split;
    std::snprintf(text, sizeof text, "variable %d left %d threshold %a criterion %a%s%s rank %u; %d surrogates, %d/%d",
                  a.variable, a.left, a.threshold, a.criterion, f.answer.subset ? " subset" : "",
                  a.refused() ? " refused" : "", f.answer.rank, f.count, f.left, f.right);
    std::string out = text;
    for (std::int32_t s = 0; s < f.count; ++s) out += "\n    " + describe(f.surrogates[s]);
    return out;
}

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool same_surrogate(const Surrogate &a, const Surrogate &b) {
    return a.variable == b.variable && a.subset == b.subset && a.agreeing == b.agreeing && a.observed == b.observed &&
           a.primary_left == b.primary_left &&
           (a.subset || (same_bits(a.threshold, b.threshold) && same_bits(a.rule.cutpoint, b.rule.cutpoint) &&
                         a.rule.inclusive == b.rule.inclusive && a.low_left == b.low_left));
}

// Every bit of both answers, their sides, surrogates and blind counts.
inline bool same_found(const MissingFound &a, const MissingFound &b) {
    const SplitAnswer &x = a.answer.split, &y = b.answer.split;
    if (x.status != y.status || x.variable != y.variable || x.left != y.left || !same_bits(x.threshold, y.threshold) ||
        !same_bits(x.criterion, y.criterion) || a.answer.subset != b.answer.subset)
        return false;
    if (a.answer.subset && (a.answer.rank != b.answer.rank || a.sides != b.sides)) return false;
    if (a.count != b.count || a.left != b.left || a.right != b.right) return false;
    const SurrogateList x_list = a.list(), y_list = b.list();
    for (std::int32_t s = 0; s < a.count; ++s)
        if (!same_surrogate(a.surrogates[s], b.surrogates[s]) ||
            (a.surrogates[s].subset &&
             !std::equal(x_list.sides_of(s), x_list.sides_of(s) + a.categories, y_list.sides_of(s))))
            return false;
    return true;
}

// A node search with missing values.
using MissingNodeSearch =
    std::function<void(const MixedTable &, std::int32_t smallest_child, const PrefixOrdering &, MissingFound &)>;

inline void straightforward_missing_search(const MixedTable &t, std::int32_t smallest_child,
                                           const PrefixOrdering &ordering, MissingFound &found) {
    SurrogateList list = found.list();
    found.answer = missing_reference_split(t.data(), t.vars(), smallest_child, &ordering, found.sides.data(), list);
    found.take(list);
}

// Where a row goes at a split: by the split when it is observed on the split
// variable, else by the first surrogate that can place it, else to the blind
// side.
inline RowSide route_row(const MixedTable &t, std::int32_t row, const PrimarySplit &primary, const SurrogateList &list) {
    const RowSide side = primary.side(t.node.data[row + static_cast<std::size_t>(primary.variable) * t.node.n]);
    if (side != RowSide::none) return side;
    for (std::int32_t s = 0; s < list.count; ++s) {
        const Surrogate &surrogate = list.items[s];
        const double value = t.node.data[row + static_cast<std::size_t>(surrogate.variable) * t.node.n];
        const RowSide by = surrogate_side(surrogate, list.sides_of(s), t.categories[surrogate.variable], value);
        if (by != RowSide::none) return by;
    }
    return list.blind();
}

// ---------------------------------------------------------------- the grower

struct MissingTree {
    tree::GrownTree tree;
    std::vector<MissingFound> splits;  // by node; a leaf's holds no split
};

class StraightforwardMissingGrower {
public:
    StraightforwardMissingGrower(const MixedTable &table, const tree::TreeControl &control, std::int32_t max_surrogates,
                                 MissingNodeSearch search = straightforward_missing_search)
        : table_(table), control_(control), max_surrogates_(max_surrogates), search_(std::move(search)) {}

    MissingTree grow() {
        grown_ = MissingTree{};
        grown_.tree.leaf_of.assign(static_cast<std::size_t>(table_.node.n), -1);
        std::vector<std::int32_t> all(static_cast<std::size_t>(table_.node.n));
        for (std::int32_t i = 0; i < table_.node.n; ++i) all[i] = i;
        grow_node(all, 0, -1);
        return grown_;
    }

private:
    MixedTable gather(const std::vector<std::int32_t> &rows) const {
        MixedTable t = table_;
        t.node = empty_node(static_cast<std::int32_t>(rows.size()), table_.node.p);
        for (std::int32_t r = 0; r < t.node.n; ++r)
            for (std::int32_t v = 0; v < t.node.p; ++v)
                t.node.at(r, v) = table_.node.data[rows[r] + static_cast<std::size_t>(v) * table_.node.n];
        return t;
    }

    static double criterion(const MixedTable &t, std::int32_t divisor) {
        std::vector<const double *> columns;
        for (std::int32_t v = 0; v < t.node.p; ++v) columns.push_back(t.node.data.data() + static_cast<std::size_t>(v) * t.node.n);
        std::vector<double> cells(static_cast<std::size_t>(t.largest_categories())), terms(static_cast<std::size_t>(t.node.p));
        std::vector<double> observed(static_cast<std::size_t>(t.node.n) + 1);
        std::vector<std::int32_t> counts(static_cast<std::size_t>(t.node.p));
        return observed_node_criterion(columns.data(), 1, t.node.n, t.vars(), divisor, cells.data(), terms.data(),
                                       counts.data(), observed.data());
    }

    std::int32_t grow_node(const std::vector<std::int32_t> &rows, std::int32_t depth, std::int32_t parent) {
        const auto id = static_cast<std::int32_t>(grown_.tree.nodes.size());
        grown_.tree.nodes.emplace_back();
        grown_.splits.emplace_back(table_.largest_categories(), max_surrogates_);
        const MixedTable t = gather(rows);
        const std::int32_t n = t.node.n;
        tree::TreeNode out;
        out.n = n;
        out.depth = depth;
        out.parent = parent;
        out.criterion = criterion(t, 1);
        out.node_criterion = criterion(t, n);
        if (parent < 0) root_total_ = out.criterion;
        const std::int32_t smallest = std::max(4, 2 * control_.min_size);
        const bool search = depth < control_.max_depth && (parent < 0 ? n >= 3 : n >= smallest && root_total_ > 0.0) &&
                            std::isfinite(out.node_criterion);
        MissingFound found(table_.largest_categories(), max_surrogates_);
        bool split_here = false;
        if (search) {
            const ObservedLevelOrdering ordering(t);
            search_(t, control_.min_size, ordering, found);
            out.variable = found.answer.split.variable;
            out.threshold = found.answer.split.threshold;
            out.split_criterion = found.answer.split.criterion;
            out.left_size = found.answer.split.left;
            const double decrease = n * (out.node_criterion - found.answer.split.criterion);
            split_here = found.answer.split.left > 0 && n >= smallest && root_total_ > 0.0 &&
                         !(decrease < control_.min_decrease * root_total_);
        }
        if (split_here) {
            const std::int32_t j = found.answer.split.variable - 1;
            double last_left = 0.0;
            if (found.answer.subset) {
                for (std::int32_t c = 0; c < t.categories[j]; ++c)
                    if (found.sides[c] == LevelSide::left) out.left_levels.push_back(c + 1);
            } else {
                std::vector<double> observed;
                const double *column = t.node.data.data() + static_cast<std::size_t>(j) * n;
                for (std::int32_t r = 0; r < n; ++r)
                    if (!is_missing(column[r])) observed.push_back(column[r]);
                std::sort(observed.begin(), observed.end());
                last_left = observed[static_cast<std::size_t>(found.answer.split.left) - 1];
            }
            const PrimarySplit primary = primary_of(t.vars(), found.answer, found.sides.data(), last_left);
            std::vector<std::int32_t> left, right;
            const SurrogateList list = found.list();
            for (std::int32_t r = 0; r < n; ++r)
                (route_row(t, r, primary, list) == RowSide::left ? left : right).push_back(rows[r]);
            grown_.splits[id] = found;
            out.left = grow_node(left, depth + 1, id);
            out.right = grow_node(right, depth + 1, id);
        } else {
            for (const std::int32_t row : rows) grown_.tree.leaf_of[row] = id;
        }
        grown_.tree.nodes[id] = out;
        return id;
    }

    const MixedTable &table_;
    tree::TreeControl control_;
    std::int32_t max_surrogates_;
    MissingNodeSearch search_;
    MissingTree grown_;
    double root_total_ = 0.0;
};

// Empty when both trees agree node for node, split for split and surrogate
// for surrogate, bit for bit, and in every row's leaf; else the first
// difference.
inline std::string missing_tree_difference(const MissingTree &a, const MissingTree &b) {
    const std::string nodes = tree_difference(a.tree, b.tree);
    if (!nodes.empty()) return nodes;
    for (std::size_t i = 0; i < a.tree.nodes.size(); ++i)
        if (a.tree.nodes[i].left >= 0 && !same_found(a.splits[i], b.splits[i]))
            return "node " + std::to_string(i) + ":\n  " + describe(a.splits[i]) + "\n  " + describe(b.splits[i]);
    return "";
}

}  // namespace vorn::testing

#endif
