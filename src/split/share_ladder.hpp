// The shares of a child of N observations, as fill_shares forms them (m
// additions of w = 1.0 / N to 0.0), without a table of N + 1 doubles: a
// subset search scores tens of thousands of children of different sizes per
// node, and a table per child would cost O(N) each.
//
// Why a few rungs describe the whole sequence s(0) = 0, s(i + 1) = s(i) + w:
// while s(i) and the exact sum s(i) + w lie in one binade [2^E, 2^(E+1)]
// (the top included), every double there is a multiple of u = 2^(E - 52), so
// the addition rounds s(i) + w to a multiple of u. Write w / u = Q + f with
// Q whole. If f != 1/2, the sum rounds to s(i) + (Q + [f > 1/2]) u: the same
// step every time. If f = 1/2 the sum is a tie, which goes to the even
// multiple; once one such addition has given an even multiple, every further
// one adds Q (Q even) or Q + 1 (Q odd) and stays even. So after two additions
// inside one binade the step s(i + 2) - s(i + 1) holds for every addition from
// s(j) = s(i + 1) + (j - i - 1) step whose exact sum stays at or below the top:
// s(j) / u <= 2^53 - ceil(w / u), in whole numbers. Elsewhere, near a binade's
// boundary, the additions are made literally, one at a time.
//
// Each rung holds the values of a run of counts as whole multiples of a power
// of two; the binades the sequence visits (w >= 2^-31, s(N) < 2) number at
// most 32, and each gives at most one regular rung and two literal ones: the
// first value in a binade is made literally; a regular rung runs until
// s / u + step exceeds 2^53 - ceil(w / u), and as step >= ceil(w / u) - 1,
// the second addition after it leaves the binade, so at most one more value
// there is made literally. The tests compare every count of every size up to
// 20,000, seeded sizes up to 10^7 and sampled counts of 2^31 - 1 against the
// literal additions.
#ifndef VORN_SPLIT_SHARE_LADDER_HPP
#define VORN_SPLIT_SHARE_LADDER_HPP

#include <cstdint>

namespace vorn {

class ShareLadder {
public:
    // The shares of size >= 1 observations.
    void build(std::int32_t size);
    // The double that `count` additions of 1.0 / size to 0.0 give, for count
    // in 0..size: fill_shares's shares[count], bit for bit.
    double share(std::int32_t count) const;
    std::int32_t rungs() const { return count_; }

    static constexpr std::int32_t capacity = 160;

private:
    // Counts first.. (up to the next rung's first) have the shares
    // (units + (count - first) step) scale, scale a power of two: a whole
    // number below 2^53 times it is exact.
    struct Rung {
        std::int64_t first, units, step;
        double scale;
    };
    void add(std::int64_t first, std::int64_t units, std::int64_t step, int exponent);
    void add_value(std::int64_t first, double value);

    Rung rungs_[capacity];
    std::int32_t count_ = 0;
    // By b = 0..31: the rung that holds count 2^b (or the last one), where a
    // count of b + 1 bits starts its look-up; an octave of counts spans at
    // most two binades of shares, so a few rungs at most.
    std::int32_t octave_[32];
};

}  // namespace vorn

#endif
