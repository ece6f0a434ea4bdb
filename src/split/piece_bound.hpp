// Intervals around the literal split criterion of a continuous cut whose
// children's sums were added up in pieces: on several machines, partial sums
// added together in any order.
//
// The sums. For a node of n observations with one centre c_v per variable,
// y_iv = fl(x_iv - c_v) and r_i = fl(sum over v in order of fl(y_iv^2)). A
// child of N observations is known by Z, a computed sum of its r_i, and P1_v,
// computed sums of its y_iv, each formed by any tree of rounded additions
// starting from 0 (a machine's running sums of its rows, added to other
// machines' in any order, added to the sums of other ranges of values).
//
// The approximation. SSa = fl(Z - fl(H / N)), H = fl(sum over v of
// fl(P1_v^2)); the cut's a = fl(fl(SSa_L + SSa_R) / n). For any summation
// tree of K terms, the computed sum s of exact terms t_i satisfies |s -
// sum t_i| <= gamma_{K-1} sum |t_i| (each term passes through at most K - 1
// rounded additions), the bound of a recursive sum. So the derivation of the
// plain (uncompensated) filter holds as it stands:
//   shift     |SS(y) - S| <= gamma_3 Y (S the exact sum of squared deviations
//             of the child's x, Y = sum_i sum_v y_iv^2);
//   Z         |Z - Y| <= gamma_{N+p-1} Y;
//   H / N     |K - sum_v A_v^2 / N| <= gamma_{2N+p-1} Y, A_v the exact sums
//             of y, from |P1_v - A_v| <= gamma_{N-1} sum_i |y_iv| and
//             sum_v sum_i |y_iv| |A_v| <= N Y;
//   SSa       one rounding more: |SSa - S| <= gamma_{3N+2p+2} Y;
//   a         two roundings of a value at most about (Y_L + Y_R) / n.
// Each child's half is therefore (3N + 2p + 6) u' Y, with Y <= Z (1 + 2 (N +
// p) u'). The literal half is the engine's own (cut_bound.hpp): it bounds the
// distance of the literal criterion from the exact one, and depends only on
// N, S <= Y (1 + 3 u') and the node's M2 = sum_v (max |x_v|)^2. The interval
// is a -+ the widened sum of the four halves over n (cut_bound.hpp's
// widening, which covers the rounding of the bound, of a -+ e and every
// underflow term).
//
// Cuts inside a gap. A gap is a run of observations between two cuts whose
// sums are known only as a whole. A cut inside it sends the observations A
// before the gap and a part P of it left, the rest Q and the observations B
// after it right. The exact sum of squared deviations never falls when
// observations join a set (SS(X u W) = SS(X) + SS(W) + |X||W| / |X u W|
// times the squared distance of their means), so C(L) >= (S(A) + S(B)) / n,
// and S(A) >= max(0, SSa_A - its approximation half). The literal criterion
// lies within the literal halves of the two children of C(L), and both halves
// grow with a child's size and its S: a child of at most N_A + N_gap
// observations, whose S is at most Y(A) + Y(gap), bounds the left child's,
// and likewise on the right. So a - the widened sum over n of those two
// literal halves, a = fl(fl(S_low(A) + S_low(B)) / n), is at or below the
// literal criterion of every cut inside the gap.
//
// Range. The bound's derivation needs every value of the literal arithmetic
// finite, and the node's largest magnitude at least 2^-400 (filter_units.hpp);
// outside that range the intervals are the whole line.
#ifndef VORN_SPLIT_PIECE_BOUND_HPP
#define VORN_SPLIT_PIECE_BOUND_HPP

#include <cmath>
#include <cstdint>
#include <limits>

#include "split/cut_bound.hpp"
#include "split/filter_units.hpp"

namespace vorn {

// The node's constants, from its variables' largest magnitudes.
struct PieceNode {
    double n = 0.0;
    BoundConstants constants;
    bool in_range = false;
};

inline PieceNode piece_node(std::int32_t n, std::int32_t p, const double *largest) {
    PieceNode node;
    node.n = static_cast<double>(n);
    double m2 = 0.0, peak = 0.0;
    for (std::int32_t v = 0; v < p; ++v) {
        m2 += largest[v] * largest[v];
        peak = std::fmax(peak, largest[v]);
    }
    // The sum of p squares is within gamma_{2p} of its value, p <= 2^28.
    m2 *= 1.0 + 0x1p-20;
    node.constants.p = static_cast<double>(p);
    node.constants.m2 = m2;
    node.constants.root_m2 = std::sqrt(m2);
    node.constants.slack = 0x1p-1000 + literal_underflow_slack(p, FilterUnits{});
    node.in_range = n >= 1 && n <= (1 << 28) && p >= 1 && p <= (1 << 28) && peak >= smallest_unscaled_peak &&
                    within_overflow_guard(n, m2);
    return node;
}

// One child's sums.
struct PieceChild {
    double count, z;
    const double *sums;
};

inline double approximate_ss(const PieceChild &c, std::int32_t p) {
    double h = 0.0;
    for (std::int32_t v = 0; v < p; ++v) h += c.sums[v] * c.sums[v];
    return c.z - h / c.count;
}

// An upper bound of the child's Y from its computed z.
inline double y_bound(double count, double z, double p) {
    return z * (1.0 + 2.0 * (count + p) * widened_roundoff);
}

inline double approximation_half(double count, double y_hat, double p) {
    return (3.0 * count + 2.0 * p + 6.0) * widened_roundoff * y_hat;
}

// The literal half of a child of at most `count` observations whose Y is at
// most y_hat. cut_bound.hpp's child takes its computed z, from which it forms
// z (1 + 2 (count + p) u') >= Y: handing it y_hat makes that at least y_hat.
inline double literal_half(double count, double y_hat, const BoundConstants &k) {
    return child_bound_parts(count, y_hat, std::numeric_limits<double>::infinity(), 0.0, k).literal;
}

struct PieceInterval {
    double low, high;
};

inline PieceInterval cut_interval(const PieceNode &node, std::int32_t p, const PieceChild &left,
                                  const PieceChild &right) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!node.in_range) return {-inf, inf};
    const BoundConstants &k = node.constants;
    const double a = (approximate_ss(left, p) + approximate_ss(right, p)) / node.n;
    const double y_left = y_bound(left.count, left.z, k.p), y_right = y_bound(right.count, right.z, k.p);
    const double e = (literal_half(left.count, y_left, k) + approximation_half(left.count, y_left, k.p) +
                      literal_half(right.count, y_right, k) + approximation_half(right.count, y_right, k.p)) /
                     node.n;
    const double w = widened_bound(e, a, k.slack);
    return {a - w, a + w};
}

// At or below the literal criterion of every cut inside a gap of gap_count
// observations with computed z gap_z, between `before` and `after`.
inline double gap_low_end(const PieceNode &node, std::int32_t p, const PieceChild &before, const PieceChild &after,
                          double gap_count, double gap_z) {
    if (!node.in_range) return -std::numeric_limits<double>::infinity();
    const BoundConstants &k = node.constants;
    const auto exact_low = [&](const PieceChild &c, double y_hat) {
        if (c.count <= 0.0) return 0.0;
        return std::fmax(0.0, approximate_ss(c, p) - approximation_half(c.count, y_hat, k.p) * (1.0 + 0x1p-40));
    };
    const double y_before = before.count > 0.0 ? y_bound(before.count, before.z, k.p) : 0.0;
    const double y_after = after.count > 0.0 ? y_bound(after.count, after.z, k.p) : 0.0;
    const double y_gap = y_bound(gap_count, gap_z, k.p);
    const double a = (exact_low(before, y_before) + exact_low(after, y_after)) / node.n;
    // The rounded sums of two upper bounds, made upper bounds again.
    const double grow = 1.0 + 0x1p-50;
    const double e = (literal_half(before.count + gap_count, (y_before + y_gap) * grow, k) +
                      literal_half(after.count + gap_count, (y_after + y_gap) * grow, k)) /
                     node.n;
    return a - widened_bound(e, a, k.slack);
}

}  // namespace vorn

#endif
