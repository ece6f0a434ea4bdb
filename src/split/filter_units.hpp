// The units in which the continuous filter reads a node: its values scaled
// by an exact power of two 2^s, every literal criterion by 2^(2s), and the
// guard that keeps every value the filter and the literal arithmetic form
// finite.
//
// Overflow. Let M_v >= max |x_v| over the node and M2 = sum_v M_v^2. In a
// child of N <= n observations the literal arithmetic forms, for variable v,
// partial sums of x (at most 2 N M_v), the mean (2 M_v), deviations (3.01
// M_v), their squares (10 M_v^2) and Q (10 N M_v^2), E (3.1 N M_v), E*E
// (10 N^2 M_v^2), E*E/N, W and the variance W/D (20 N M_v^2); over the
// variables, the sum of the variances (21 N M2), D times it (21 n^2 M2), that
// over n, and the sum of the two children's criteria (21 n M2). The filter
// forms centres (2 M_v), shifted values (3.01 M_v), r (10 M2), Z (10 n M2),
// P1_v (3.1 n M_v), H (10 n^2 M2), and the bound's terms, each at most a few
// times Z or H. So 8 n^2 M2 <= 2^1000 keeps every one of them below 2^1002:
// nothing overflows, the literal criteria are finite and the bound's
// derivation, which assumes as much, holds. It admits every node with
// max |x| <= 2^400 (the range the bound was first derived for) and, at
// n = 10^6 and p = 10, every node up to about 2^476 (1e143); beyond, the
// literal arithmetic may overflow and only the straightforward search knows
// its bits.
//
// Tiny values. When every |x| lies below 2^-400 (and some x is not zero),
// the filter reads x' = x 2^s instead, s = -ilogb(max |x|), so that
// max |x'| lies in [1, 2); s is at most 1023, the largest power of two,
// which leaves max |x'| >= 2^-51 for subnormal data, still inside the range
// the bound was derived for. The argument, for every admissible cut:
//  1. Multiplying a double by 2^s, s >= 0, is exact unless the product
//     overflows (subnormal x included), so x' holds the scaled values
//     exactly, and so does c 2^s 2^s, two such products, for every literal
//     criterion c here (finite, by the guard applied to x').
//  2. The exact criterion C (each child's exact sum of squared deviations,
//     over n) is homogeneous of degree 2: C(x') = 2^(2s) C(x).
//  3. The filter's approximation a' of x' satisfies |a' - C(x')| <= the
//     approximation's half of the bound, computed from x' (cut_bound.hpp):
//     x' lies in the range that derivation covers.
//  4. The literal criterion c of x itself satisfies |c - C(x)| <=
//     B_literal(S, M2) + D, where B_literal is the literal half of
//     cut_bound.hpp from x's own S and M2, and D collects the underflow
//     terms: a product or quotient whose result is subnormal errs by up to
//     t = 2^-1075 besides its relative rounding, while a sum or difference
//     is then exact. Per child and variable the literal arithmetic has
//     N + 4 of them (the mean, N squares, E*E, / N, / D), per child two more
//     (D times the sum, / n). Followed through the operations after them:
//     the squares add up to N t to Q; E*E and / N add at most 1.5 t to
//     E*E/N; the variance (Q - E*E/N) / D then carries (N + 1.5) t / D + t,
//     D times the sum over the variables p (2N + 0.5) t + t, and the
//     criterion, after / n, (p (2N + 0.5) + 1) t / n + t. Both children
//     together (N_L + N_R = n >= 4): at most (2.25 p + 2.5) t, times
//     1 + 2^-20 for the relative roundings that follow each term. The mean's
//     own t enters only through its error bound gamma_N M_v + t, and every
//     term of the literal half that holds it carries a further factor of
//     M_v or sqrt(S) <= 2^-368 (max |x| < 2^-400, N <= 2^31): below 2^-300 t
//     in all. D = (p + 2) 2^-1072 covers the sum with a margin of three.
//  5. B_literal is homogeneous of degree 2 in (S, M2) term by term, so
//     B_literal(S, M2) 2^(2s) is the literal half computed from x'.
// Together, |c 2^(2s) - a'| <= both halves computed from x' + D 2^(2s): the
// filter's interval holds every literal criterion in filter units once the
// slack D 2^(2s) is added to the bound's absolute slack, and since c -> c
// 2^(2s) is exact and increasing, the filter's selection argument holds with
// every literal value compared in these units. For values near 2^-415
// (1e-125) the slack is below 2^-200 of the criteria; where the literal
// arithmetic itself underflows (|x| below about 2^-510) it becomes the
// bound's leading term, and the filter then leaves more cuts to the literal
// arithmetic, as it must: their bits are the underflow's. For subnormal
// data the slack dwarfs every criterion and every cut is evaluated.
//
// Data of 2^-400 <= max |x| keeps s = 0: the filter's units are the
// values' own, and D, below 2^-1040 there, lies inside the absolute slack
// the bound already carries.
#ifndef VORN_SPLIT_FILTER_UNITS_HPP
#define VORN_SPLIT_FILTER_UNITS_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

// Below this largest magnitude the filter reads the values scaled up.
inline constexpr double smallest_unscaled_peak = 0x1p-400;

struct FilterUnits {
    std::int32_t exponent = 0;  // s
    double scale = 1.0;         // 2^s, applied to every value
    // A literal criterion c in filter units, c 2^(2s): two exact products,
    // since 2^(2s) itself may lie beyond the doubles.
    double criterion(double c) const { return c * scale * scale; }
};

// The units for a node whose largest |x| is `peak` > 0.
inline FilterUnits filter_units_for(double peak) {
    FilterUnits units;
    if (peak >= smallest_unscaled_peak) return units;
    units.exponent = std::min(-std::ilogb(peak), 1023);
    units.scale = std::ldexp(1.0, units.exponent);
    return units;
}

// Whether a node of n observations with m2 >= sum_v (max |x'_v|)^2, in filter
// units, keeps every value of the filter and of the literal arithmetic
// finite: 8 n^2 m2 <= 2^1000. An infinite m2 fails.
inline bool within_overflow_guard(std::int32_t n, double m2) {
    const double rows = static_cast<double>(n);
    return m2 <= 0x1p997 / (rows * rows);
}

// D 2^(2s): the literal arithmetic's underflow terms, in filter units, for a
// node of p variables.
inline double literal_underflow_slack(std::int32_t p, const FilterUnits &units) {
    return (static_cast<double>(p) + 2.0) * std::ldexp(1.0, 2 * units.exponent - 1072);
}

}  // namespace vorn

#endif
