// What a best-split search answers for one node, what it did to get there,
// and the pieces every search builds its answer from: the strict sweep over
// scored cuts and the answer when no cut is taken. NodeAnswer is what the
// split door (node_search.hpp) gives its callers.
#ifndef VORN_SPLIT_ANSWER_HPP
#define VORN_SPLIT_ANSWER_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/status.hpp"
#include "split/subset_rule.hpp"

namespace vorn {

struct SurrogateList;

struct SplitAnswer {
    double threshold = 0.0;
    std::int32_t variable = 1;  // 1-based
    double criterion = 0.0;
    std::int32_t left = 0;      // left size of the cut taken; 0 when none is
    // Anything but ok (scratch that cannot be had, a node too large for the
    // straightforward search, a call stopped by its host) writes no result.
    Status status = Status::ok;
    bool refused() const { return status != Status::ok; }
};

inline SplitAnswer refused_answer(Status why = Status::out_of_memory) {
    SplitAnswer answer;
    answer.status = why;
    return answer;
}

// A fast search answers (true) or leaves the node to the door's fallback
// (false) with the reason in its answer's status: ok where the data lie
// beyond what it can show is the straightforward search's answer (the
// straightforward search answers), out_of_memory or cancelled otherwise.
inline bool not_answered(SplitAnswer &answer, Status why) {
    answer = refused_answer(why);
    return false;
}

// What one call did, for tests and benchmarks.
struct SearchStats {
    bool fast_path = false;             // false: answered by the straightforward search
    bool node_criterion_nan = false;    // answered at once from g
    std::int64_t admissible_cuts = 0;   // over all variables
    std::int64_t candidates = 0;        // cuts left after the filter
    std::int64_t exact_evaluations = 0; // cuts scored with the literal arithmetic
    std::int32_t workers = 0;           // threads the fast search was granted
};

// One cut scored with the literal arithmetic.
struct ScoredCut {
    std::int32_t variable;  // 0-based
    std::int32_t left;      // L
    double criterion;
    double threshold;
};

// The cut the straightforward search takes among `cuts`, which must be in
// (variable, L) order and hold every cut that attains the smallest criterion:
// the first strictly below g and below every cut before it. Null when none
// improves on g.
const ScoredCut *first_strict_minimum(const ScoredCut *cuts, std::size_t count, double g);

// The answer for a taken cut.
SplitAnswer answer_for(const ScoredCut &cut);

// No cut taken: variable 1, the node criterion and the default threshold,
// (x(2) + x(3)) * 0.5 of variable 1 in the index sort's order.
SplitAnswer no_cut_answer(double g, double default_threshold);

// The default threshold of a node of n >= 3 observations whose first
// variable's values, in the host's order, are `column`; `index` is scratch
// of n entries for the index sort's order.
double default_threshold(const double *column, std::int32_t n, std::uint32_t *index);

// Without a variable, or with fewer than three observations, there is no
// default threshold either: a quiet NaN stands for it.
SplitAnswer cutless_node_answer(double g);

// Everything the split door finds at one node: its criterion and, when it
// was searched, the library's answer and the rule that sends exactly its
// left child left. Nothing is patched afterwards.
struct NodeAnswer {
    double criterion = 0.0;       // divisor 1
    double node_criterion = 0.0;  // divisor n: the same bits as criterion / n
    bool searched = false;
    // When searched: the variable (1-based), the threshold, the split
    // criterion (divisor n) and the left child's size, 0 when no candidate
    // lowers the criterion; the library's answer, default threshold included.
    SplitAnswer split;
    // A cut: value < cutpoint goes left, or value <= cutpoint when inclusive,
    // also where the midpoint threshold rounds to one of the two values at
    // the cut. NaN for a subset split and where no split is found.
    double cutpoint = 0.0;
    bool inclusive = false;
    // A subset split (threshold and cutpoint NaN): the side of each category
    // of the split variable in `sides`, room the caller gives for the most
    // categories of any variable before the search.
    bool subset = false;
    LevelSide *sides = nullptr;
    // With missing values, a split's surrogates and the primary's observed
    // rows by side (split/missing_values.hpp), into the caller's list; null
    // for none.
    SurrogateList *surrogates = nullptr;
    SearchStats stats;
};

}  // namespace vorn

#endif
