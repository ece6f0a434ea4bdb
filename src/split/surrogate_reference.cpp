// Kept step for step as the reference: a cut's agreement is counted by
// sending every row through the cut's rule, never from running counts.
#include "split/surrogate_reference.hpp"

#include <algorithm>
#include <limits>

#include "foundation/scratch_block.hpp"

namespace vorn {

namespace {

// One set of buffers serves the whole search. The sides in primary are filled once and read for
// every variable, values is overwritten by each ordered variable, and candidates, kept and sides
// have a place per variable so that the ranking can read them after the last one.
struct Scratch {
    ScratchBlock<RowSide> primary;        // n
    ScratchBlock<double> values;          // n: A_v's values, ascending
    ScratchBlock<Surrogate> candidates;   // p
    ScratchBlock<bool> kept;              // p
    ScratchBlock<LevelSide> sides;        // p x categories
    ScratchBlock<std::int32_t> order;     // p

    bool allocate(std::int32_t n, std::int32_t p, std::int32_t categories) {
        const auto columns = static_cast<std::size_t>(std::max(p, 1));
        return primary.allocate(static_cast<std::size_t>(n)) && values.allocate(static_cast<std::size_t>(n)) &&
               candidates.allocate(columns) && kept.allocate(columns) &&
               sides.allocate(columns * static_cast<std::size_t>(categories)) && order.allocate(columns);
    }
};

// The rows of A_v (observed on the primary's variable and on v) that the
// surrogate sends the primary's way, and how many it sends each way.
struct Agreement {
    std::int32_t agreeing = 0, left = 0, right = 0;
};

// Works for both kinds of candidate: a subset passes its level sides, a cut passes nullptr and 0.
// It reads s.primary, which must be filled for the whole node beforehand.
Agreement agreement(const NodeData &node, std::int32_t v, const Scratch &s, const Surrogate &candidate,
                    const LevelSide *sides, std::int32_t categories) {
    Agreement a;
    const double *column = node.column(v);
    for (std::int32_t i = 0; i < node.n; ++i) {
        if (s.primary[i] == RowSide::none || is_missing(column[i])) continue;
        const RowSide side = surrogate_side(candidate, sides, categories, column[i]);
        // The primary's side is left or right here, so a row for which the candidate gives none
        // adds to none of the three counts.
        a.agreeing += side == s.primary[i];
        a.left += side == RowSide::left;
        a.right += side == RowSide::right;
    }
    return a;
}

// Variable v's best cut: every position between different neighbours of
// A_v's ascending values, low side left then right.
bool best_cut(const NodeData &node, std::int32_t v, Scratch &s, Surrogate &out) {
    const double *column = node.column(v);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < node.n; ++i)
        if (s.primary[i] != RowSide::none && !is_missing(column[i])) s.values[count++] = column[i];
    std::sort(s.values.get(), s.values.get() + count);
    BestSurrogateCut best;
    // The low side holds `low` values, so values[low - 1] is its last and values[low] the first of
    // the high side. For 1, 1, 2, 3 and a smallest side of 2, only low = 2 passes, between 1 and
    // 2.
    for (std::int32_t low = 1; low < count; ++low) {
        const double below = s.values[low - 1], above = s.values[low];
        if (!surrogate_cut_admissible(low, count, below, above)) continue;
        // Low side left is offered first, and an equal count does not displace the best, so a tie
        // between the two directions keeps low side left and a tie between positions keeps the
        // lower cut.
        for (const bool low_left : {true, false}) {
            Surrogate candidate;
            candidate.threshold = cut_threshold(below, above);
            candidate.rule = cut_rule_of(below, above, candidate.threshold);
            candidate.low_left = low_left;
            best.offer(agreement(node, v, s, candidate, nullptr, 0).agreeing, below, above, low_left);
        }
    }
    // This replaces every field of the candidate, so the caller fills in variable, observed and
    // primary_left afterwards. With fewer than two values the loop never runs and the result is
    // false.
    out = best.best;
    return best.found;
}

// Variable v's level sides: each level present in A_v the way most of its
// rows go; both sides must hold two rows of A_v.
bool level_rule(const NodeData &node, const MixedVariables &vars, std::int32_t v, Scratch &s, RowSide blind,
                LevelSide *sides, Surrogate &out) {
    const std::int32_t k = vars.categories[v];
    const double *column = node.column(v);
    const CodeRange range(k);
    // One pass over the node per level. A level whose rows the primary sends 3 left and 1 right
    // becomes left and contributes 3 agreeing rows.
    for (std::int32_t c = 0; c < k; ++c) {
        std::int64_t left = 0, right = 0;
        for (std::int32_t i = 0; i < node.n; ++i) {
            // The range test precedes code_cell, so only values within the k categories are turned
            // into a cell.
            if (s.primary[i] == RowSide::none || !range.contains(column[i]) || code_cell(column[i]) != c) continue;
            left += s.primary[i] == RowSide::left;
            right += s.primary[i] == RowSide::right;
        }
        // A level without rows in A_v is not written, so it keeps the absent that the caller must
        // have filled in beforehand.
        if (left + right > 0) sides[c] = level_side(left, right, blind);
    }
    out.subset = true;
    out.threshold = out.rule.cutpoint = std::numeric_limits<double>::quiet_NaN();
    // The count goes through the finished rule, so out.subset and all k sides have to be set
    // first.
    const Agreement a = agreement(node, v, s, out, sides, k);
    out.agreeing = a.agreeing;
    return a.left >= surrogate_smallest_side && a.right >= surrogate_smallest_side;
}

}  // namespace

// False means that the scratch memory could not be had; the list is then empty, with its left and
// right counts not yet reset.
bool reference_surrogates(const NodeData &node, const MixedVariables &vars, const PrimarySplit &primary,
                          SurrogateList &list) {
    list.count = 0;
    Scratch s;
    if (!s.allocate(node.n, vars.p, list.categories)) return false;
    list.left = list.right = 0;
    const double *split_column = node.column(primary.variable);
    for (std::int32_t i = 0; i < node.n; ++i) {
        s.primary[i] = primary.side(split_column[i]);
        list.left += s.primary[i] == RowSide::left;
        list.right += s.primary[i] == RowSide::right;
    }
    for (std::int32_t v = 0; v < vars.p; ++v) {
        // Set before the skip below, so that the primary's own variable also has a defined entry
        // when the ranking reads kept. Its candidate stays unwritten, which is harmless because
        // only kept candidates are read.
        s.kept[v] = false;
        if (v == primary.variable) continue;
        Surrogate &candidate = s.candidates[v];
        candidate = Surrogate{};
        const std::int32_t left = [&] {
            std::int32_t c = 0;
            for (std::int32_t i = 0; i < node.n; ++i)
                c += s.primary[i] == RowSide::left && !is_missing(node.column(v)[i]);
            return c;
        }();
        // Within A_v the primary's side is left or right, so observed - left is the number of rows
        // it sends right.
        const std::int32_t observed = [&] {
            std::int32_t c = 0;
            for (std::int32_t i = 0; i < node.n; ++i)
                c += s.primary[i] != RowSide::none && !is_missing(node.column(v)[i]);
            return c;
        }();
        // Variable v's sides start at v * list.categories, for example at 6 for v = 2 and 3
        // categories. A variable's own category count must therefore not exceed list.categories.
        LevelSide *sides = s.sides.get() + static_cast<std::size_t>(v) * list.categories;
        std::fill(sides, sides + list.categories, LevelSide::absent);
        const RowSide blind = blind_side(left, observed - left);
        const bool found = vars.kinds[v] == VariableKind::unordered
                               ? level_rule(node, vars, v, s, blind, sides, candidate)
                               : best_cut(node, v, s, candidate);
        candidate.variable = v;
        candidate.observed = observed;
        candidate.primary_left = left;
        // A candidate has to exist and also beat the blind rule on the same A_v rows, given as the
        // primary's left and right counts there.
        s.kept[v] = found && beats_blind_rule(candidate.agreeing, left, observed - left);
    }
    rank_surrogates(s.candidates.get(), s.kept.get(), vars.p, s.sides.get(), list.categories, s.order.get(), list);
    return true;
}

}  // namespace vorn
