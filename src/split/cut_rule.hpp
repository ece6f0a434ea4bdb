// The rules every best-split search shares: which cuts are admissible, how a
// better cut displaces the running best, and the threshold of a cut.
#ifndef VORN_SPLIT_CUT_RULE_HPP
#define VORN_SPLIT_CUT_RULE_HPP

#include <cstddef>
#include <cstdint>

namespace vorn {

// A cut at left size L sends sorted positions 1..L left. It is admissible when
// each child holds at least `smallest_child` observations (2 for the host's
// split; the tree engine's min_size) and the neighbours at the cut differ
// (+0 equals -0; a NaN differs from everything), so equal values never part.
inline bool admissible_cut(std::int32_t left, std::int32_t n, std::int32_t smallest_child,
                           double below, double above) {
    return left >= smallest_child && left <= n - smallest_child && below != above;
}

inline constexpr std::int32_t host_smallest_child = 2;

// Only a strictly lower criterion displaces the running best, which starts at
// the node criterion: of equal criteria the first in (variable, cut) order
// wins, and a NaN never wins.
inline bool improves(double running, double criterion) { return running > criterion; }

// The sweep every search ends with: of `count` criteria met in (variable,
// candidate) order, criterion_of(i) the i-th, the index of the first strictly
// below g and below every one before it; -1 when none improves on g.
template <typename Criterion>
std::int64_t first_strict_minimum(std::size_t count, double g, Criterion criterion_of) {
    double running = g;
    std::int64_t taken = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const double c = criterion_of(i);
        if (improves(running, c)) {
            running = c;
            taken = static_cast<std::int64_t>(i);
        }
    }
    return taken;
}

// The threshold of the cut between sorted neighbours x(L) and x(L + 1): the
// two are added first, then halved.
inline double cut_threshold(double below, double above) { return (below + above) * 0.5; }

// The rule that sends exactly a cut's low side low, value < cutpoint or
// value <= cutpoint when inclusive, for neighbours below < above and the
// threshold between them, which may round to either of them (or lie past
// `above` when their sum overflows). Where it equals a neighbour the
// threshold itself is the cutpoint: its bits then do not depend on which of
// +0 and -0 a neighbour is.
struct CutRule {
    double cutpoint = 0.0;
    bool inclusive = false;
    bool low(double value) const { return value < cutpoint || (inclusive && value == cutpoint); }
};

inline CutRule cut_rule_of(double below, double above, double threshold) {
    if (below < threshold && threshold < above) return {threshold, false};
    if (threshold == above) return {threshold, false};
    if (threshold == below) return {threshold, true};
    return {below, true};
}

}  // namespace vorn

#endif
