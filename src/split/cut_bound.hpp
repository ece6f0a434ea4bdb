// Rigorous bound on |approximate criterion - literal criterion| for one cut of
// the continuous criterion.
//
// For a child of N observations the literal arithmetic forms, per variable, a
// two-pass variance (mean T/N, then Q = sum s^2 and E = sum s, W = Q - E*E/N),
// then crit = fl(fl(D * fl sum_v fl(W_v / D)) / n). With u = 2^-53,
// gamma_k = k u / (1 - k u), M_v >= max |x_v| and the exact sum of squared
// deviations SS_v of each variable:
//   mean error      |m - mu| <= gamma_N M_v = eps_v,
//   Q               |Q - sum d^2| <= gamma_{N+2} sum d^2, sum d^2 = SS + N eps^2,
//   E               |E - sum d| <= gamma_N sum|d|, sum|d| <= sqrt(N SS) + N eps,
//   E*E/N           one more gamma_2,
// and the identity sum d^2 - (sum d)^2 / N = SS keeps the cancellation exact.
// Summed over the variables with Cauchy-Schwarz, only S = sum_v SS_v and
// M2 = sum_v M_v^2 remain; the p + 2 roundings of crit and the final addition
// of the two children add relative terms in S.
//
// The approximation of a child from values y_iv = fl(x_iv - c_v) shifted by
// the node means: Z and P1_v compensated running sums (compensated_sum.hpp)
// of r_i = fl sum_v y_iv^2 and of y_iv, H = fl sum_v P1_v^2, K = fl(H / N),
// SSa = fl(Z - K). With Y = sum_i sum_v y_iv^2 and A_v = sum_i y_iv exact,
// SS(y) = Y - sum_v A_v^2 / N, and g = (N u')^2 >= gamma_{N-1}^2:
//   shift       sqrt(SS) is a seminorm and |y - (x - c)| <= u |x - c|, so
//               |SS(y) - S| <= (2u + u^2) sum (x - c)^2 <= 3 u' Y;
//   r           |sum_i r_i - Y| <= gamma_p Y;
//   Z           |Z - sum_i r_i| <= (u + g) sum_i r_i;
//   P1          |P1_v - A_v| <= u |A_v| + g sum_i |y_iv| <= (u + g) sqrt(N Y_v),
//               so |sum_v P1_v^2 - sum_v A_v^2| <= (u + g)(2 + u + g) N Y;
//   H           p products and at most p - 1 rounded additions per term in
//               any tree (lanes past p add exact zeros): gamma_p;
//   K, SSa      one rounding each, of a value at most about Y.
// The first-order terms total (2p + 8) u' Y and the ones in g 3 g Y; every
// other term is a product of two or more of p u', u', g, each below 2^-24
// for n, p <= 2^28, and they total less than u' Y + g Y. The final
// a = fl(fl(SSa_L + SSa_R) / n) adds two roundings of a value at most about
// (Y_L + Y_R) / n, so each child's half is ((2p + 12) u' + 4 g) Y, one u' of
// margin kept. Without the compensation Z and P1 alone would add 3N u' Y.
//
// u' = u (1 + 2^-20) gives gamma_k <= k u' for every k <= 2^32, which covers
// n, p <= 2^28. Every term is kept: the bound is within a few per cent of
// attainable worst cases (an outlier followed by a run of equal values).
#ifndef VORN_SPLIT_CUT_BOUND_HPP
#define VORN_SPLIT_CUT_BOUND_HPP

#include <cmath>

namespace vorn {

struct BoundConstants {
    double p = 0.0;       // the number of variables
    double m2 = 0.0;      // sum over variables of (max |x_v|)^2, rounded up
    double root_m2 = 0.0; // sqrt(m2)
    // The absolute slack of widened_bound: every underflow term of the bound
    // and of the approximation (below 2^-1040 in criterion units, covered by
    // 2^-1000) and the literal arithmetic's own (filter_units.hpp).
    double slack = 0x1p-1000;
};

inline constexpr double unit_roundoff = 0x1p-53;
inline constexpr double widened_roundoff = 0x1p-53 * (1.0 + 0x1p-20);

// The two halves of one child's bound: B_literal covers the literal
// criterion's distance from the exact one, B_approx the approximation's.
struct ChildBound {
    double literal;
    double approx;
};

// One child of `count` observations whose computed sum of squared shifted
// values is `z` and whose approximate sum of squared deviations is `ssa`
// (+infinity where unknown); the cut's bound is the sum of both children's
// four terms divided by n.
//
// S, the child's exact sum of squared deviations, is bounded from above two
// ways, and the smaller serves: by Y (1 + 3u'), since S <= sum (x - c)^2; and
// by SSa plus the approximation's half, since |SSa - S| is at most that half
// (S >= 0 allows SSa < 0 to count as 0; the factor 1 + 2^-40 covers the few
// roundings of forming it). The second is the tighter wherever the child's
// mean lies away from the node's, for the approximation's half is now a few
// roundings of Y.
inline ChildBound child_bound_parts(double count, double z, double ssa, const BoundConstants &k) {
    constexpr double u = unit_roundoff;
    constexpr double up = widened_roundoff;
    const double nu = count * up;
    const double y_hat = z * (1.0 + 2.0 * (count + k.p) * up);  // >= Y
    const double approx = ((2.0 * k.p + 12.0) * up + 4.0 * (nu * nu)) * y_hat;
    const double s_hat = std::fmin(y_hat * (1.0 + 3.0 * up),   // >= S
                                   (std::fmax(ssa, 0.0) + approx) * (1.0 + 0x1p-40));
    const double e_hat = 1.0001 * (nu * nu) * k.m2;             // >= sum_v eps_v^2
    const double root_e = 1.00005 * nu * k.root_m2;
    // sqrt(N S) sqrt(E) as a product of roots: the product under one root
    // overflows for data above about 1e77 and would make the bound infinite.
    const double r = ((count + 2.0) * up + 3.0 * (nu * nu)) * s_hat +
                     2.0 * nu * std::sqrt(count * s_hat) * root_e +
                     ((count + 2.0) * up + 2.0 * nu + 3.0 * (nu * nu) + 6.0 * up) * count *
                         e_hat;
    const double sigma = (1.0 + (k.p + 2.0) * up) * (u * s_hat + (1.0 + u) * r) +
                         (k.p + 2.0) * up * s_hat;
    return {(1.0 + u) * sigma + u * s_hat, approx};
}

inline double child_bound(double count, double z, double ssa, const BoundConstants &k) {
    const ChildBound b = child_bound_parts(count, z, ssa, k);
    return b.literal + b.approx;
}

// The bound widened to cover its own rounding (a factor (1 - u)^50 at most),
// the rounding of a -/+ e, and every underflow term (the node's `slack`),
// each with a wide margin.
inline double widened_bound(double e, double a, double slack) {
    return e * (1.0 + 0x1p-29) + 0x1p-50 * std::fabs(a) + slack;
}

}  // namespace vorn

#endif
