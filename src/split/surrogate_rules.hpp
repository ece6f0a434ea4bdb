// The pieces every surrogate search shares: the primary split as a rule on
// its variable's values, each unordered factor's level sides, the choice of a
// variable's best cut, and the ranking of the kept surrogates
// (missing_values.hpp gives the semantics).
#ifndef VORN_SPLIT_SURROGATE_RULES_HPP
#define VORN_SPLIT_SURROGATE_RULES_HPP

#include <cstdint>

#include "criterion/mixed_criterion.hpp"
#include "split/cut_rule.hpp"
#include "split/missing_values.hpp"

namespace vorn {

// The chosen split: a cut sends the observed values at most `last_left` (the
// largest of its left child's) left; a subset sends the categories whose
// side is left (cells of its variable's categories) left.
struct PrimarySplit {
    std::int32_t variable = 0;  // 0-based
    bool subset = false;
    double last_left = 0.0;
    const LevelSide *sides = nullptr;
    std::int32_t categories = 0;

    RowSide side(double value) const {
        if (is_missing(value)) return RowSide::none;
        if (!subset) return value <= last_left ? RowSide::left : RowSide::right;
        if (!CodeRange(categories).contains(value)) return RowSide::none;
        return sides[code_cell(value)] == LevelSide::left ? RowSide::left : RowSide::right;
    }
};

// A level present in A_v with `left` and `right` rows sent each way by the
// primary goes the way most go, the blind rule's way when they are even.
inline LevelSide level_side(std::int64_t left, std::int64_t right, RowSide blind) {
    if (left != right) return left > right ? LevelSide::left : LevelSide::right;
    return blind == RowSide::left ? LevelSide::left : LevelSide::right;
}

// The running best cut of one variable: candidates are offered in order, and
// only more agreeing rows displace the best, so the first with the most wins.
struct BestSurrogateCut {
    bool found = false;
    Surrogate best;

    void offer(std::int32_t agreeing, double below, double above, bool low_left) {
        if (found && agreeing <= best.agreeing) return;
        found = true;
        best.agreeing = agreeing;
        best.threshold = cut_threshold(below, above);
        best.rule = cut_rule_of(below, above, best.threshold);
        best.low_left = low_left;
    }
};

// Whether a cut of A_v's ascending values between positions `low` (rows on
// the low side) and low + 1 of `count` may be a surrogate.
inline bool surrogate_cut_admissible(std::int32_t low, std::int32_t count, double below, double above) {
    return low >= surrogate_smallest_side && count - low >= surrogate_smallest_side && below != above;
}

// The kept candidates of the variables (one per variable, `kept[v]` telling
// which are kept) ranked, the first list.capacity of them into the list in
// rank order; their level sides are copied from `sides` (variable v's at
// v * stride, list.categories of them, a stride no smaller). `order` is
// scratch of p entries.
void rank_surrogates(const Surrogate *candidates, const bool *kept, std::int32_t p, const LevelSide *sides,
                     std::int32_t stride, std::int32_t *order, SurrogateList &list);

}  // namespace vorn

#endif
