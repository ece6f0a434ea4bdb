// Rigorous bound on |approximate criterion - literal criterion| for one
// candidate of a mixed table (mixed_criterion.hpp gives the literal order of
// operations). Notation: u = 2^-53, u' = u (1 + 2^-20), gamma_k = k u / (1 -
// k u) <= k u' for k <= 2^32; n the node's size, N a child's; w_v the
// weights; p_c continuous and p_k categorical variables.
//
// The exact value both sides are held to, per child:
//   C* = sum_v w_v SS_v over the continuous variables (exact sums of squared
//        deviations of the child's values), and
//   K* = sum_v w_v sum_{kept cells} m ln(N / m) over the categorical ones,
// where a cell (v, c) holding m of the child's N rows is kept when its
// literal share (m additions of fl(1/N), share_count.hpp) is above the
// threshold. The kept cells depend on m and N alone and the filter keeps
// exactly the literal's, so the threshold adds no uncertainty. The candidate's
// exact value is X = (C*_L + K*_L + C*_R + K*_R) / n.
//
// Literal side, continuous group. Per variable the two-pass variance of
// cut_bound.hpp: |W_v - SS_v| <= u SS_v + (1 + u) R_v. Then var = W / D, the
// weight's product, the p_c - 1 additions of S_C and the product by D:
// |C - C*| <= (1 + (p_c + 2) u')(u S + (1 + u) R) + (p_c + 2) u' S, where S
// bounds C* and R is cut_bound.hpp's remainder with the weighted constants:
// summing w_v R_v, Cauchy-Schwarz takes sum_v w_v sqrt(SS_v) eps_v to
// sqrt(C*) sqrt(sum_v w_v eps_v^2), so S for sum SS and M2 = sum_v w_v M_v^2
// for sum M_v^2 serve unchanged.
//
// Literal side, categorical group. With q = m / N, the share is
// s = q (1 + rho), |rho| <= gamma_m <= beta = N u'. Assuming the platform's
// log errs by at most lambda = 2^-46 relative (glibc and the BSD/macOS libms
// are within one unit in the last place, 2^-52), a kept cell's term
// fl(s fl(log s)) = q (1 + rho)(ln q + ln(1 + rho))(1 + theta),
// |theta| <= thetabar = lambda + u + lambda u, differs from q ln q by at most
// (beta + thetabar)(q |ln q| + q)(1 + 2^-18). Summed over the kept cells
// (sum q <= 1, sum q |ln q| <= ln k_v): (beta + thetabar)(ln k_v + 1) for
// H_v; the k_v - 1 additions of the cells, the weight's product, the p_k - 1
// additions of S_K and the product by N add gamma_{k_v + p_k} of |H_v|:
//   |K - K*| <= N [(beta + thetabar)(WL + W) + u' WKL] (1 + 2^-16),
// WL = sum w_v ln k_v, W = sum w_v, WKL = sum w_v (k_v + p_k)(ln k_v + 2^-16).
//
// Literal side, the whole candidate: fl(C + K), the division by n and the sum
// of the two children add 3 u' of (C* + K*) besides carrying the groups'
// errors, so |n c - n X| <= sum over the children of
//   (1 + 3 u')(|C - C*| + |K - K*|) + 3 u' (S + N WL)      (K* <= N WL).
//
// Approximation, continuous group. Values y_iv = fl(fl(x_iv - c_v) s_v) with
// s_v = fl(sqrt(w_v)): y = sqrt(w_v)(x - c)(1 + theta), |theta| <= gamma_3, so
// (sqrt(SS) being a seminorm) the exact weighted sum of squared deviations of
// y is within (2 gamma_3 + gamma_3^2) / (1 - gamma_3)^2 Y <= 7 u' Y of C*,
// where Y = sum_i sum_v y_iv^2. The rest is cut_bound.hpp's account (r,
// compensated Z and P1_v, H, K, SSa), with g >= gamma_{N-1}^2 the second-order
// slack of the compensated sums: |SSa - sum SS(y)| <= ((2 p_c + 5) u' + 3 g) Y
// + (u' + g) Y. For a subset's child the sums over its rows are compensated
// sums over its levels' compensated sums (each a pair hi, lo): their exact
// value is within (N u')^2 sum |y| of the child's, and the levels' 2 L pairs
// add the second-order term (2 L u')^2 sum |y|, so g = 1.0001 ((N u')^2 +
// (2 L u')^2) serves there. In all: ((2 p_c + 13) u' + 4 g) Y per child.
//
// Approximation, categorical group. Per variable P = the kept cells' count
// and G = sum of T(m) = round(fl(m fl(log m)) 2^F) 2^-F over the kept cells,
// exact integers in fixed point, and a_v = fl(fl(P fl(log N)) - fl(G)); the
// estimate is the sum of fl(w_v a_v) in categorical order. T(m) errs from
// m ln m by thetabar m ln m + 2^-(F+1), m ln m <= m ln N, so
//   |estimate - K*| <= ((p_k + 1) u' N WL + (2 lambda + 3 u) N ln N W
//                       + 2^-F WK)(1 + 2^-19),      WK = sum w_v k_v.
//
// The candidate's approximation a = fl(fl(fl(SSa_L + SSa_R) + fl(E_L + E_R))
// / n) adds four roundings of values at most Y_L + Y_R + N_L WL + N_R WL.
// Every underflow (a product or quotient whose result is subnormal errs by up
// to 2^-1075 besides its relative rounding; a sum is then exact) is carried
// to the criterion through at most a weight and a count, (n + 8)(p + 8) of
// them per candidate at most: the node's absolute slack
// (1 + W_all)(n + 8)(p + 8) 2^-1073 + 2^-1000 (W_all the sum of every weight)
// covers them all twice over.
//
// Missing values (missing_values.hpp). A candidate's children are then made
// of the rows observed on its split variable, m of them, the divisor m, and
// each variable's term is over its N_v <= N observed rows of a child of N:
// C* = sum_v w_v SS_v over the observed values and K* = sum_v w_v sum over
// the cells kept at size N_v of m ln(N_v / m). Every part of the account
// above, taken per variable with N_v, is at most the same part with N: the
// literal roundings of a term are no more in observed_criterion.hpp's order
// (a variance divided and multiplied back by the same N_v - 1 within its
// group, at most p_c - 1 additions within and across groups), its
// remainder R_v, eps_v = gamma_{N_v} M_v, beta = N_v u', N_v ln N_v and
// K*_v <= N_v ln k_v all grow with the count. The approximation takes each
// lane's sums over the child's observed values (a missing value shifted to
// y = 0 adds nothing to Z or P1_v) and divides each P1_v^2 by its own N_v
// (cut_passes.hpp's counted H, the same number of roundings), and each
// factor's estimate uses its own N_v, P_v and kept cells. So the bound of
// a child of N rows, with its computed Z, holds unchanged.
//
// The right child from the totals (mixed_cut_filter.hpp). A cut's rows are
// the node's rows observed on its split variable (all of them without
// missing values). Their totals T_v (and Z, lane r) are one compensated
// accumulation over the sequence: the parts (hi, lo) of the node's rows'
// compensated sums, block by block of rows, then the negated rows missing
// the split variable. With n the node's rows, g = (n u')^2 >= gamma_n^2 and
// G_v = sum over the node's rows of |y_iv|: each block's hi + lo is within
// gamma_n^2 of its rows' |y| of their exact sum, the sequence's terms total
// at most (2 + 3 gamma_n) G_v over at most 2 n terms, so
// (compensated_sum.hpp) |T_v - A_v| <= u |A_v| + 16 g G_v, A_v the exact
// total of the cut's rows, and likewise |Z - R| <= u R + 16 g R_node (r >= 0,
// R_node over the node's rows, at least R). The left child's sums run over
// its own rows: |P1^L_v - A^L_v| <= u |A^L_v| + g G_v. Then cut_bound.hpp's
// account of the right child holds with its g_n G_v replaced by 8.5 g G_v and
// its sums over the node by sums over the node's rows (the cut's rows are
// among them): alpha = u (2 + u), beta_v = 2 (1 + u)(u |A_v| + 8.5 g G_v),
//   zeta = 2 (1 + u)(u + 8.5 g) R_node, B2 <= 8 (1 + u)^2 (u^2 sum_v A_v^2
//   + 72.25 g^2 n Y_node), sum_v A_v^2 <= 2 (sum_v T_v^2 + 256 g^2 n Y_node)
//   / (1 - u)^2,
// by (sum_i |y_iv|)^2 <= n sum_i y_iv^2. With the weights' shift (7 u' Y),
// the right child's continuous half is ((2 p_c + 15) u' + 4 g) Y_R + zeta +
// 2 sqrt(B2) sqrt(Y_R / N) + 2 B2 / N, the absolute terms times 1 + 2^-20,
// with Y_R <= (max(Z^R, 0) + zeta)(1 + 2 (N + p_c) u'). With missing values
// each lane's square is divided by its own count N_v of the child's observed
// rows (1 where it is 0, A_v = 0 there): |A_v|^2 <= N_v Y_v (the missing
// rows' y are 0) keeps the relative terms, and 1 <= N_v in place of N in the
// absolute ones covers every lane; B2 is then a few roundings of the node's
// totals squared, which the shift by the observed means keeps small.
//
// A screen of cuts by their categorical estimates (mixed_cut_filter.hpp).
// Along the split variable's order a row moves from the right child to the
// left at each step. Per categorical variable v let A_v = N_v ln N_v -
// sum_c f(m_c), f(x) = x ln x, over all of a child's cells (its N_v observed
// rows), and K_v the same sum over the kept cells only, so that with
// K = sum_v w_v K_v (K* of a child above):
//  - 0 <= A_v - K_v <= d_v: every term m ln(N_v / m) is >= 0, and a cell is
//    dropped only when its literal share, within gamma_m of m / N_v, is at
//    most the threshold, so m <= 1.0001 10^-5 N_v and its term is at most
//    1.0001 10^-5 N_v ln N_v; only at N_v >= 10^5, at most k_v cells. So
//    sum_v w_v d_v <= D = 1.0001 10^-5 n ln n WK for a node of n >= 10^5
//    rows, 0 below.
//  - a row joining a child (its cell m -> m + 1, N_v -> N_v + 1) changes A_v
//    by f(N_v + 1) - f(N_v) - (f(m + 1) - f(m)) >= 0, f being convex and
//    m <= N_v; a row leaving it changes A_v by at least -(f(N_v) - f(N_v - 1))
//    >= -(ln N_v + 1) >= -(ln n + 1); a row missing v leaves A_v as it is.
// With alpha the categorical part of a child's approximation bound at n rows
// (categorical_approx, increasing in the count), |E - K| <= alpha for either
// child of any cut, so from the cut of left size L0 to a later one of L:
//   E_L(L) >= K_L(L) - alpha >= A_L(L) - D - alpha >= A_L(L0) - D - alpha
//          >= E_L(L0) - D - 2 alpha,
//   E_R(L) >= A_R(L0) - (L - L0) Lambda - D - alpha >= E_R(L0) - (L - L0) Lambda - D - 2 alpha,
// Lambda = W (ln n + 1). So, the exact E_L(L0) + E_R(L0) being within
// u |S0| of S0 = fl(E_L(L0) + E_R(L0)), the sum of the two estimates at L is
// at least S0 - u |S0| - (4 alpha + 2 D + (L - L0) Lambda),
// and a cut whose a formed with such a lower sum lies above the ceiling by
// the filter's test has its literal criterion above the ceiling too (rounding
// is monotone, so that a is at most the cut's own).
//
// Every term is kept: the continuous halves are within a few per cent of
// attainable worst cases (cut_bound.hpp), and the share's rounding drifts the
// same way at every addition inside one binade (share_ladder.hpp), so the
// categorical literal half is reached within a small factor too.
#ifndef VORN_SPLIT_MIXED_BOUND_HPP
#define VORN_SPLIT_MIXED_BOUND_HPP

#include <cmath>
#include <cstdint>

#include "split/cut_bound.hpp"

namespace vorn {

// The relative error assumed of the platform's log.
inline constexpr double log_error = 0x1p-46;

// The node's constants of the bound.
struct MixedBoundConstants {
    double continuous = 0.0;   // p_c
    double categorical = 0.0;  // p_k
    double m2 = 0.0;           // sum over the continuous variables of w_v (max |x_v|)^2, rounded up
    double root_m2 = 0.0;
    double weight = 0.0;       // W: sum of the categorical weights, rounded up
    double weight_log = 0.0;   // WL
    double weight_cells_log = 0.0;  // WKL
    double weight_cells = 0.0;      // WK
    double grid = 0.0;         // 2^-F
    double slack = 0.0;        // the absolute slack, in criterion units
};

// One child's bound, both halves, in the units of n times the criterion.
struct MixedChildBound {
    double literal = 0.0;
    double approx = 0.0;
    double magnitude = 0.0;  // an upper bound of |SSa| + |E|, for the final roundings
};

// The categorical part of a child's approximation bound: at most
// |estimate - K*| for a child of `count` observations, log_count
// fl(log count).
inline double categorical_approx(double count, double log_count, const MixedBoundConstants &k) {
    constexpr double u = unit_roundoff;
    constexpr double up = widened_roundoff;
    const double k_hat = count * k.weight_log;
    return ((k.categorical + 1.0) * up * k_hat + (2.0 * log_error + 3.0 * u) * count * log_count * k.weight +
            k.grid * k.weight_cells) *
           (1.0 + 0x1p-19);
}

// The screen's drift of the categorical estimates of a node's cuts (the
// derivation above): a cut's fl(E_L + E_R) is at least that of a cut d rows
// before it less fixed + d per_row + 2^-48 of its magnitude.
struct CategoricalDrift {
    double fixed = 0.0;    // 4 alpha + 2 D, rounded up
    double per_row = 0.0;  // Lambda, rounded up
};

// For the cuts of n rows (log_n = fl(log n)).
inline CategoricalDrift categorical_drift(std::int32_t n, double log_n, const MixedBoundConstants &k) {
    const double rows = static_cast<double>(n), ln_n = log_n * (1.0 + 0x1p-40), grow = 1.0 + 0x1p-20;
    const double dropped = n >= 100000 ? 1.0001e-5 * rows * ln_n * k.weight_cells * grow : 0.0;
    CategoricalDrift d;
    d.fixed = (4.0 * categorical_approx(rows, log_n, k) + 2.0 * dropped) * grow;
    d.per_row = k.weight * (ln_n + 1.0) * grow;
    return d;
}

// A lower bound of a cut's fl(E_L + E_R), `rows` rows after the cut whose
// sum was `sum`: each operation errs by at most u of its result, which the
// factor 1 + 2^-20 and the term 2^-48 |sum| cover.
inline double categorical_floor(double sum, double rows, const CategoricalDrift &d) {
    return sum - ((d.fixed + rows * d.per_row) * (1.0 + 0x1p-20) + 0x1p-48 * std::fabs(sum));
}

// A child of `count` observations whose weighted squared shifted values sum
// to at most y_hat and whose continuous approximation ssa errs by at most
// approx_c; log_count fl(log count).
inline MixedChildBound mixed_child_bound_parts(double count, double y_hat, double approx_c, double ssa,
                                               double log_count, const MixedBoundConstants &k) {
    constexpr double u = unit_roundoff;
    constexpr double up = widened_roundoff;
    MixedChildBound b;
    const double nu = count * up;
    const double k_hat = count * k.weight_log;  // >= K*
    double literal_c = 0.0, s_hat = 0.0;
    if (k.continuous > 0.0) {
        b.approx = approx_c;
        s_hat = std::fmin(y_hat * (1.0 + 7.0 * up), (std::fmax(ssa, 0.0) + b.approx) * (1.0 + 0x1p-40));
        const double e_hat = 1.0001 * (nu * nu) * k.m2;
        const double root_e = 1.00005 * nu * k.root_m2;
        // cut_bound.hpp's remainder R, the product under one root kept apart.
        const double r = ((count + 2.0) * up + 3.0 * (nu * nu)) * s_hat +
                         2.0 * nu * std::sqrt(count * s_hat) * root_e +
                         ((count + 2.0) * up + 2.0 * nu + 3.0 * (nu * nu) + 6.0 * up) * count * e_hat;
        literal_c = (1.0 + (k.continuous + 2.0) * up) * (u * s_hat + (1.0 + u) * r) + (k.continuous + 2.0) * up * s_hat;
    }
    double literal_k = 0.0;
    if (k.categorical > 0.0) {
        const double thetabar = log_error + u + log_error * u;
        literal_k = count * ((nu + thetabar) * (k.weight_log + k.weight) + up * k.weight_cells_log) * (1.0 + 0x1p-16);
        b.approx += categorical_approx(count, log_count, k);
    }
    b.literal = (1.0 + 3.0 * up) * (literal_c + literal_k) + 3.0 * up * (s_hat + k_hat);
    b.magnitude = (k.continuous > 0.0 ? y_hat * (1.0 + 0x1p-20) : 0.0) + k_hat + b.approx;
    return b;
}

// A child of `count` observations whose sums run over its own rows: z its
// computed sum of r (the weighted squared shifted values), ssa its
// continuous approximation, log_count fl(log count); g the second-order
// slack of its compensated sums.
inline MixedChildBound mixed_child_bound(double count, double z, double ssa, double log_count, double g,
                                         const MixedBoundConstants &k) {
    constexpr double up = widened_roundoff;
    double y_hat = 0.0, approx_c = 0.0;
    if (k.continuous > 0.0) {
        y_hat = z * (1.0 + 2.0 * (count + k.continuous) * up);  // >= Y
        approx_c = ((2.0 * k.continuous + 13.0) * up + 4.0 * g) * y_hat;
    }
    return mixed_child_bound_parts(count, y_hat, approx_c, ssa, log_count, k);
}

// The right child's terms when its sums are the totals of the cut's rows
// less the left child's (the derivation in the header's last part).
struct MixedRightConstants {
    double g = 0.0;          // g_n = (n u')^2 of the node's n rows
    double zeta = 0.0;
    double b2 = 0.0;
    double root_b2 = 0.0;
    double y_node = 0.0;     // >= Y over the node's rows
    double r_node = 0.0;     // >= R over the node's rows
};

// From the node's n rows, its computed Z over them (z_node), and t2, the sum
// over the lanes of the squared totals T_v of the cut's rows; each term
// rounded up.
inline MixedRightConstants mixed_right_constants(std::int32_t n, double z_node, double t2,
                                                 const MixedBoundConstants &k) {
    constexpr double up = widened_roundoff;
    const double node_size = static_cast<double>(n);
    const double grow = 1.0 + 0x1p-20;
    MixedRightConstants c;
    c.g = (node_size * up) * (node_size * up);
    const double g = c.g;
    c.r_node = z_node * (1.0 + 2.0 * (up + 16.0 * g)) * grow;                    // >= R
    c.y_node = c.r_node * (1.0 + 2.0 * k.continuous * up) * grow;               // >= Y
    const double a2 = 2.0 * (t2 * grow + 256.0 * g * g * node_size * c.y_node) * grow;  // >= sum_v A_v^2
    c.zeta = 2.0 * (up + 9.0 * g) * c.r_node * grow;
    c.b2 = 8.0 * (up * up * a2 + 81.0 * g * g * node_size * c.y_node) * grow;
    c.root_b2 = std::sqrt(c.b2) * grow;
    return c;
}

// The right child of `count` observations, z = fl(Z - Z^L) its computed Z,
// from the totals; `counted` when each lane's square is divided by its own
// count (the absolute terms then divide by 1 instead of the count).
inline MixedChildBound mixed_right_child_bound(double count, double z, double ssa, double log_count, bool counted,
                                               const MixedRightConstants &c, const MixedBoundConstants &k) {
    constexpr double up = widened_roundoff;
    double y_hat = 0.0, approx_c = 0.0;
    if (k.continuous > 0.0) {
        const double divisor = counted ? 1.0 : count;
        y_hat = (std::fmax(z, 0.0) + c.zeta) * (1.0 + 2.0 * (count + k.continuous) * up);  // >= Y
        approx_c = ((2.0 * k.continuous + 15.0) * up + 4.0 * c.g) * y_hat +
                   (1.0 + 0x1p-20) * (c.zeta + 2.0 * c.root_b2 * std::sqrt(y_hat / divisor) + 2.0 * c.b2 / divisor);
    }
    return mixed_child_bound_parts(count, y_hat, approx_c, ssa, log_count, k);
}

// The candidate's bound in criterion units, widened to cover its own
// rounding (a factor (1 - u)^60 at most) and the rounding of a -/+ e.
inline double mixed_candidate_bound(const MixedChildBound &left, const MixedChildBound &right, double n,
                                    double a, const MixedBoundConstants &k) {
    const double e = (left.literal + left.approx + right.literal + right.approx +
                      4.0 * widened_roundoff * (left.magnitude + right.magnitude)) /
                     n;
    return e * (1.0 + 0x1p-29) + 0x1p-50 * std::fabs(a) + k.slack;
}

// The second-order slack of a child's compensated sums: over its rows
// (levels = 0), or over `levels` levels' own compensated sums.
inline double compensation_slack(double count, double levels) {
    const double nu = count * widened_roundoff, lu = 2.0 * levels * widened_roundoff;
    return 1.0001 * (nu * nu + lu * lu);
}

}  // namespace vorn

#endif
