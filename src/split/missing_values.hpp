// Missing values in the split search: how a node with missing values is
// split, and how the rows missing the split variable are placed.
//
// A value is missing when it is NaN (criterion/observed_criterion.hpp); the
// search treats NaN so only when asked to (MixedSearchOptions::missing),
// otherwise a NaN makes the node criterion NaN and no split is taken, as
// always. With no missing value in a node every bit of its answer is the
// search's without missing values.
//
// Criterion. A node's criterion, and each child's, takes every variable's
// term over the rows observed on that variable (observed_criterion.hpp).
//
// Choosing a split. A candidate of variable j is scored over the node's m_j
// rows observed on j, exactly as the search scores a candidate of a node made
// of those rows alone: its children are those rows split by the candidate
// (cuts along the index sort's order of j's observed values, subsets of the
// levels present among them), each child's criterion takes every variable's
// term over its observed values, with m_j as the divisor, left child first;
// a child must hold at least the smallest child's number of those rows; a
// cut's threshold is the midpoint of its two observed neighbours. The
// divisor m_j makes candidates of variables with different numbers of
// missing values comparable: the score is the children's impurity per
// observed row, as rpart's impurity of the children over the rows not
// missing the variable, their shares rescaled to the node's. (With the
// node's n as divisor a variable missing on most rows would win by having
// few.) As in rpart, a variable observed on very few rows is favoured; each
// child still needs the smallest child's number of observed rows.
// Candidates are met in (variable, candidate) order and the first strictly
// below the node criterion (all rows, divisor n) and below every candidate
// before it wins. With none, the answer is variable 1, the node criterion
// and the midpoint of the second and third of variable 1's observed values
// in the index sort's order (NaN with fewer than three).
//
// Placing the rest: surrogate splits, as rpart's with usesurrogate = 2 and
// surrogatestyle = 0. For the chosen split, every other variable v is tried
// on the rows observed on both the split variable and v (A_v): the primary
// sends each of them left or right, and a surrogate candidate of v agrees on
// a row when it sends it the same way.
//  - A cut of a continuous variable or an ordered factor: a position between
//    two different neighbours in v's ascending values over A_v with at least
//    two rows of A_v on each side (rpart's rule against surrogates that trim
//    one end); its low side goes left or right, both tried. Candidates are
//    met by position, low side left before low side right, and the first
//    with the most agreeing rows is v's.
//  - An unordered factor: each of its levels present in A_v goes the way the
//    primary sends most of that level's rows, a level split evenly the way
//    the primary sends most of A_v (left on a tie); it needs two rows of A_v
//    on each side. A level not present in A_v is unknown to the surrogate.
//  - v's surrogate is kept only when it agrees on more rows than the blind
//    rule (every row of A_v to the side the primary sends most of A_v to).
//    Kept surrogates are ranked by their number of agreeing rows (so a
//    variable often missing ranks low), ties by column order, and the first
//    max_surrogates (default 5) are the split's.
//  - A row missing the split variable goes where the first of the split's
//    surrogates that can place it sends it (its variable observed and, for a
//    factor, its level known); a row that none can place goes to the side
//    the primary sends most of its observed rows to, the left on a tie
//    (rpart's blind rule; "the larger child, the first on a tie").
// Surrogates are found for every split, also where no row misses its
// variable, so that new rows with missing values can be placed.
//
// Agreement counts are integers, so the fast search and the straightforward
// one find the same surrogates without any bound.
#ifndef VORN_SPLIT_MISSING_VALUES_HPP
#define VORN_SPLIT_MISSING_VALUES_HPP

#include <cstdint>

#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "split/cut_rule.hpp"
#include "split/mixed_answer.hpp"

namespace vorn {

inline constexpr std::int32_t default_max_surrogates = 5;

// Rows of A_v a surrogate must send to each side.
inline constexpr std::int32_t surrogate_smallest_side = 2;

// The side a row takes under a split or a surrogate; none when it cannot
// place the row.
enum class RowSide : std::uint8_t { none = 0, left = 1, right = 2 };

// The blind rule's side for a primary that sends `left` rows left and
// `right` rows right: the larger, the left on a tie.
inline RowSide blind_side(std::int64_t left, std::int64_t right) {
    return left >= right ? RowSide::left : RowSide::right;
}

// A surrogate is kept when it agrees on more rows than the blind rule does
// on the same rows.
inline bool beats_blind_rule(std::int64_t agreeing, std::int64_t left, std::int64_t right) {
    return agreeing > (left >= right ? left : right);
}

// One surrogate of a split.
struct Surrogate {
    std::int32_t variable = 0;  // 0-based
    bool subset = false;        // an unordered factor's levels; otherwise a cut
    // A cut: its midpoint threshold, the rule of its low side, and where the
    // low side goes; a subset's threshold and cutpoint are NaN, as a subset
    // split's threshold is.
    double threshold = 0.0;
    CutRule rule;
    bool low_left = true;
    // Among the rows observed on both: how many it sends the primary's way,
    // how many there are, and how many of them the primary sends left.
    std::int32_t agreeing = 0, observed = 0, primary_left = 0;
};

// Where a surrogate sends a row whose value of its variable is `value`;
// `sides` (a subset's, by category cell of its variable's `categories`)
// serves a subset surrogate, which cannot place a code outside them.
inline RowSide surrogate_side(const Surrogate &s, const LevelSide *sides, std::int32_t categories, double value) {
    if (is_missing(value)) return RowSide::none;
    if (s.subset) {
        if (!CodeRange(categories).contains(value)) return RowSide::none;
        const LevelSide side = sides[code_cell(value)];
        return side == LevelSide::left ? RowSide::left : side == LevelSide::right ? RowSide::right : RowSide::none;
    }
    return s.rule.low(value) == s.low_left ? RowSide::left : RowSide::right;
}

// Whether surrogate a ranks before b: more agreeing rows, then column order.
inline bool ranks_before(const Surrogate &a, const Surrogate &b) {
    return a.agreeing > b.agreeing || (a.agreeing == b.agreeing && a.variable < b.variable);
}

// A split's surrogates and its blind side, in memory the caller owns:
// `capacity` surrogates and, for each, `categories` level sides (surrogate s
// at s * categories).
struct SurrogateList {
    std::int32_t capacity = 0;
    std::int32_t categories = 1;
    Surrogate *items = nullptr;
    LevelSide *sides = nullptr;
    std::int32_t count = 0;
    // The primary's rows observed on its variable, by side.
    std::int32_t left = 0, right = 0;

    LevelSide *sides_of(std::int32_t s) const { return sides + static_cast<std::size_t>(s) * categories; }
    RowSide blind() const { return blind_side(left, right); }
};

}  // namespace vorn

#endif
