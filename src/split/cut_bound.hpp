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
// The right child's sums are not accumulated on their own: one forward pass
// gives the left child's compensated prefix sums, and the right child's are
// the node's totals less them, P1^R_v = fl(T_v - P1^L_v) and
// Z^R = fl(Z_node - Z^L), with T_v and Z_node compensated sums over the whole
// node (n terms, g_n = (n u')^2). For the right child of N observations, with
// A_v the node's exact sums, R = sum_node r, R_R = sum_R r, and G_v =
// sum_node |y_iv|:
//   Z^R         |Z_node - R| and |Z^L - R_L| <= (u + g_n) R each (r >= 0),
//               so |Z^R - R_R| <= u R_R + zeta, zeta = 2 (1 + u)(u + g_n) R;
//   P1^R        |A^L_v| <= |A_v| + |A^R_v| gives
//               |P1^R_v - A^R_v| <= alpha |A^R_v| + beta_v, alpha = u (2 + u),
//               beta_v = 2 (1 + u)(u |A_v| + g_n G_v); hence
//               |sum_v P1^R_v^2 - sum_v A^R_v^2| <= (2 alpha + 2 alpha^2) N Y_R
//                   + 2 sqrt(B2) sqrt(N Y_R) + 2 B2,
//               B2 = sum_v beta_v^2 <= 8 (1 + u)^2 (u^2 sum_v A_v^2 + g_n^2 n Y),
//               by Cauchy-Schwarz and (sum_i |y_iv|)^2 <= n sum_i y_iv^2;
//   A_v         |A_v| (1 - u) <= |T_v| + g_n G_v, so
//               sum_v A_v^2 <= 2 (sum_v T_v^2 + g_n^2 n Y) / (1 - u)^2.
// With the shift, r, H, K, SSa and a as for the left child, the relative
// terms total (2p + 13) u' Y_R and those of second order stay below u' Y_R,
// so the right child's half is (2p + 14) u' Y_R + zeta
// + 2 sqrt(B2) sqrt(Y_R / N) + 2 B2 / N, the absolute terms times 1 + 2^-20
// for the roundings that follow them. Y_R is bounded from its computed Z^R,
// which may even be negative: Y_R <= (max(Z^R, 0) + zeta)(1 + 2 (N + p) u').
// Since R is about Y_L + Y_R, zeta is about two roundings of the node's sum
// of squares; it joins a bound whose left half alone already holds
// (2p + 12) u' Y_L, so the intervals stay about as wide as with a pass of
// its own for the right child.
//
// u' = u (1 + 2^-20) gives gamma_k <= k u' for every k <= 2^32, which covers
// n, p <= 2^28. Every term is kept: the bound is within a few per cent of
// attainable worst cases (an outlier followed by a run of equal values).
#ifndef VORN_SPLIT_CUT_BOUND_HPP
#define VORN_SPLIT_CUT_BOUND_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vorn {

struct BoundConstants {
    double p = 0.0;       // the number of variables
    double m2 = 0.0;      // sum over variables of (max |x_v|)^2, rounded up
    double root_m2 = 0.0; // sqrt(m2)
    // The absolute slack of widened_bound: every underflow term of the bound
    // and of the approximation (below 2^-1040 in criterion units, covered by
    // 2^-1000) and the literal arithmetic's own (filter_units.hpp).
    double slack = 0x1p-1000;
    // The right child's terms from the node's totals: zeta, B2 and sqrt(B2),
    // each rounded up.
    double right_zeta = 0.0;
    double right_b2 = 0.0;
    double right_root_b2 = 0.0;
    // At least the bound e of every cut of the node (complete_node_constants).
    double largest = 0.0;
};

inline constexpr double unit_roundoff = 0x1p-53;
inline constexpr double widened_roundoff = 0x1p-53 * (1.0 + 0x1p-20);

// The two halves of one child's bound: B_literal covers the literal
// criterion's distance from the exact one, B_approx the approximation's.
struct ChildBound {
    double literal;
    double approx;
};

// One child of `count` observations whose sum of squared shifted values Y is
// at most `y_hat`, whose approximate sum of squared deviations is `ssa`
// (+infinity where unknown) and whose approximation errs by at most
// `approx`: both halves of its bound; the cut's bound is the sum of both
// children's four terms divided by n.
//
// S, the child's exact sum of squared deviations, is bounded from above two
// ways, and the smaller serves: by Y (1 + 3u'), since S <= sum (x - c)^2; and
// by SSa plus the approximation's half, since |SSa - S| is at most that half
// (S >= 0 allows SSa < 0 to count as 0; the factor 1 + 2^-40 covers the few
// roundings of forming it). The second is the tighter wherever the child's
// mean lies away from the node's, for the approximation's half is now a few
// roundings of Y.
inline ChildBound child_bound_parts(double count, double y_hat, double ssa, double approx, const BoundConstants &k) {
    constexpr double u = unit_roundoff;
    constexpr double up = widened_roundoff;
    const double nu = count * up;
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

// The left child, whose sums run from 0.0 over its own observations: Z is
// its compensated sum of r.
inline ChildBound left_child_bound(double count, double z, double ssa, const BoundConstants &k) {
    constexpr double up = widened_roundoff;
    const double nu = count * up;
    const double y_hat = z * (1.0 + 2.0 * (count + k.p) * up);  // >= Y
    const double approx = ((2.0 * k.p + 12.0) * up + 4.0 * (nu * nu)) * y_hat;
    return child_bound_parts(count, y_hat, ssa, approx, k);
}

// The right child, whose sums are the node's totals less the left child's:
// Z = fl(Z_node - Z^L).
inline ChildBound right_child_bound(double count, double z, double ssa, const BoundConstants &k) {
    constexpr double up = widened_roundoff;
    const double y_hat = (std::fmax(z, 0.0) + k.right_zeta) * (1.0 + 2.0 * (count + k.p) * up);  // >= Y
    const double approx = (2.0 * k.p + 14.0) * up * y_hat +
                          (1.0 + 0x1p-20) * (k.right_zeta + 2.0 * k.right_root_b2 * std::sqrt(y_hat / count) +
                                             2.0 * k.right_b2 / count);
    return child_bound_parts(count, y_hat, ssa, approx, k);
}

inline double child_total(const ChildBound &b) { return b.literal + b.approx; }

// The bound e of the cut at left size L of a node of n observations.
inline double cut_bound(double left_size, double right_size, double node_size, double z_left, double z_right,
                        double ssa_left, double ssa_right, const BoundConstants &k) {
    return (child_total(left_child_bound(left_size, z_left, ssa_left, k)) +
            child_total(right_child_bound(right_size, z_right, ssa_right, k))) /
           node_size;
}

// The right child's constants and the largest bound of any cut, from the
// node's totals (shifted_node.hpp: T_v in lanes 0..p-1, Z_node in lane p).
//
// Largest bound. Both halves of child_bound_parts grow with count, y_hat and
// approx, and S bounded through Y alone is the larger of its two bounds, so
// every child's bound is at most that of a child of n observations whose
// y_hat and approx exceed every child's: from R <= Z_node (1 + 2 (u' + g_n)),
// the left child's Z^L <= R (1 + u' + g_n) and the right child's
// Z^R <= R (1 + u) + zeta, Y_max = (R (1 + u' + g_n) + 2 zeta)
// (1 + 2 (n + p) u') bounds both y_hat, and with N >= 1 in the right child's
// absolute terms (and its relative factor, the larger) approx_max bounds
// both approximation halves. Twice that child's bound over n, times
// 1 + 2^-20, is at least every cut's e.
inline void complete_node_constants(std::int32_t n, const double *totals, BoundConstants &k) {
    constexpr double up = widened_roundoff;
    const double node_size = static_cast<double>(n);
    const auto p = static_cast<std::size_t>(k.p);
    const double g = (node_size * up) * (node_size * up);
    const double grow = 1.0 + 0x1p-20;
    const double r_hat = totals[p] * (1.0 + 2.0 * (up + g)) * grow;      // >= R
    const double y_node = r_hat * (1.0 + 2.0 * k.p * up) * grow;          // >= Y
    double t2 = 0.0;
    for (std::size_t v = 0; v < p; ++v) t2 += totals[v] * totals[v];
    const double a2 = 2.0 * (t2 * grow + g * g * node_size * y_node) * grow;  // >= sum_v A_v^2
    k.right_zeta = 2.0 * (up + g) * r_hat * grow;
    k.right_b2 = 8.0 * (up * up * a2 + g * g * node_size * y_node) * grow;
    k.right_root_b2 = std::sqrt(k.right_b2) * grow;
    const double y_max = (r_hat * (1.0 + up + g) + 2.0 * k.right_zeta) * (1.0 + 2.0 * (node_size + k.p) * up) * grow;
    const double approx_max = ((2.0 * k.p + 14.0) * up + 4.0 * g) * y_max +
                              grow * (k.right_zeta + 2.0 * k.right_root_b2 * std::sqrt(y_max) + 2.0 * k.right_b2);
    const ChildBound widest =
        child_bound_parts(node_size, y_max, std::numeric_limits<double>::infinity(), approx_max, k);
    k.largest = 2.0 * child_total(widest) / node_size * grow;
}

// The bound widened to cover its own rounding (a factor (1 - u)^50 at most),
// the rounding of a -/+ e, and every underflow term (the node's `slack`),
// each with a wide margin.
inline double widened_bound(double e, double a, double slack) {
    return e * (1.0 + 0x1p-29) + 0x1p-50 * std::fabs(a) + slack;
}

}  // namespace vorn

#endif
