// What a best-split search answers for one node, what it did to get there,
// and the pieces every search builds its answer from: the strict sweep over
// scored cuts and the answer when no cut is taken.
#ifndef VORN_SPLIT_ANSWER_HPP
#define VORN_SPLIT_ANSWER_HPP

#include <cstddef>
#include <cstdint>

#include "foundation/status.hpp"

namespace vorn {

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

// How a fast search ended. Declined: the data lie where it cannot show that
// its answer is the straightforward search's, which must answer instead.
enum class FastOutcome { answered, declined, out_of_memory };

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

}  // namespace vorn

#endif
