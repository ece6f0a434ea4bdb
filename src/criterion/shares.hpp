// The categorical arithmetic shared by the range entropy, the categorical
// split search and the mutual information: which codes have a category, the
// share of a category as a repeated sum of 1/N, the threshold a share must
// pass to take part in a sum, and the entropy term.
#ifndef VORN_CRITERION_SHARES_HPP
#define VORN_CRITERION_SHARES_HPP

#include <cmath>
#include <cstdint>

namespace vorn {

// A share takes part in an entropy or mutual-information sum only when it is
// strictly greater than this.
constexpr double share_threshold = 1e-5;

constexpr bool takes_part(double share) { return share > share_threshold; }

// The codes that have a category among 1..k. A code is read by truncation
// toward zero to a 32-bit integer, so the codes in range are the doubles in
// [1, k + 1); k + 1 is exact in a double for every 32-bit k, and k <= 0 leaves
// no code in range. NaN and infinities fail, so no code outside the range is
// ever converted.
class CodeRange {
public:
    explicit constexpr CodeRange(std::int32_t k) : limit_(static_cast<double>(k) + 1.0) {}

    // & rather than &&: a scan over many codes then needs no branch.
    constexpr bool contains(double code) const { return (code >= 1.0) & (code < limit_); }

private:
    double limit_;
};

// The zero-based cell of a code in range.
inline std::int32_t code_cell(double code) { return static_cast<std::int32_t>(code) - 1; }

// shares[m] = m additions of 1.0 / size to 0.0, for m = 0..size: the share of
// a category that m of size observations carry, grown by repeated addition of
// 1/N, never formed as m / N. It depends on m alone, so counts may stand for
// shares through this table.
inline void fill_shares(double *shares, std::int32_t size) {
    const double w = 1.0 / static_cast<double>(size);
    double share = 0.0;
    shares[0] = share;
    for (std::int64_t m = 1; m <= size; ++m) {
        share += w;
        shares[m] = share;
    }
}

// The smallest count whose share takes part, size + 1 when none does. Each
// addition of w > 0 rounds to a value no smaller, so the table never falls and
// "shares[m] takes part" is "m >= this count".
inline std::int64_t least_count_taking_part(const double *shares, std::int32_t size) {
    for (std::int64_t m = 0; m <= size; ++m)
        if (takes_part(shares[m])) return m;
    return std::int64_t{size} + 1;
}

// Adds share · ln(share), the product formed first, when the share takes part;
// a share at or below the threshold adds nothing.
inline void add_entropy_term(double &sum, double share) {
    if (takes_part(share)) sum += share * std::log(share);
}

}  // namespace vorn

#endif
