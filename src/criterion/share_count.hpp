// Which counts of a child take part in its entropy, without the child's table
// of shares: whether the share of m of N observations (m additions of 1/N to
// 0.0, shares.hpp) is above the share threshold.
//
// The share s of m observations is within gamma_m of q = m / N: the one
// rounding of w = fl(1/N) and the m - 1 of the additions give
// s = q (1 + rho), |rho| <= gamma_m. So s and q lie on the same side of the
// threshold t unless |q - t| <= gamma_m q, that is |m - t N| <= gamma_m m,
// and only then are the additions made. d = fl(m - fl(t N)) errs from m - t N
// by at most u t N + u |d| <= u (m + 2 |d|) + u |d| (t N <= m + |d| + u t N),
// so outside the margin 4 (m + 1) m u + 4 u |d| its sign is that of m - t N,
// which is that of s - t. For N < 10^5 every count from 1 takes part: the
// share of one observation is fl(1/N) >= fl(1/99999) > t. Inside the margin
// (for 10^5 <= N <= 2^31 - 1, |m - t N| <= 2^-22 or so, which needs N within
// a few units of a multiple of 10^5), m <= 21475 additions decide.
#ifndef VORN_CRITERION_SHARE_COUNT_HPP
#define VORN_CRITERION_SHARE_COUNT_HPP

#include <cmath>
#include <cstdint>

#include "criterion/shares.hpp"

namespace vorn {

// Whether the share of m >= 1 of `size` >= 1 observations takes part.
inline bool count_takes_part(std::int64_t m, std::int64_t size) {
    if (size < 100000) return true;
    constexpr double u = 0x1p-53;
    const double count = static_cast<double>(m);
    const double d = count - share_threshold * static_cast<double>(size);
    const double margin = 4.0 * (count + 1.0) * count * u + 4.0 * u * std::fabs(d);
    if (d > margin) return true;
    if (d < -margin) return false;
    const double w = 1.0 / static_cast<double>(size);
    double share = 0.0;
    for (std::int64_t i = 0; i < m; ++i) share += w;
    return takes_part(share);
}

// The least count taking part in a child of `size` >= 1 observations, found
// upwards from `from` (>= 1, and not above the answer): a count takes part
// in a child when it does in any larger one, so along a growing child the
// last answer is a valid start. size itself always takes part.
inline std::int64_t least_count_from(std::int64_t from, std::int64_t size) {
    std::int64_t m = from;
    while (!count_takes_part(m, size)) ++m;
    return m;
}

// The least count taking part in a child of `size` >= 1 observations, found
// downwards from `from` (>= 1, and not below the answer): along a shrinking
// child the last answer is a valid start. Above (from - 1) 10^5 + 1
// observations the count from - 1 cannot take part (its share is below
// 10^-5 by more than the rounding of its additions, which a count of 21475
// at most keeps below 3 10^-12 relative, and its d below -margin), so the
// search is made only at sizes where the answer can have fallen.
inline std::int64_t least_count_below(std::int64_t from, std::int64_t size) {
    std::int64_t m = from;
    while (m > 1 && size <= (m - 1) * 100000 + 1 && count_takes_part(m - 1, size)) --m;
    return m;
}

// The same from no earlier answer.
inline std::int64_t least_count_of_size(std::int64_t size) {
    if (size < 100000) return 1;
    std::int64_t m = static_cast<std::int64_t>(share_threshold * static_cast<double>(size));
    if (m < 1) m = 1;
    while (m > 1 && count_takes_part(m - 1, size)) --m;
    return least_count_from(m, size);
}

}  // namespace vorn

#endif
