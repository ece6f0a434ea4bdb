// The shares of one call, looked up by count, and the running sum of the
// mutual-information terms read from them.
#ifndef VORN_MUTUAL_INFORMATION_SHARE_TERMS_HPP
#define VORN_MUTUAL_INFORMATION_SHARE_TERMS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "criterion/shares.hpp"
#include "foundation/scratch_block.hpp"

namespace vorn {

// shares[c] = c additions of 1/n for c = 0..n, built by the same additions
// that the counts stand for, and the least count whose share takes part.
class CountShares {
public:
    explicit CountShares(std::int32_t n) : shares_(std::size_t(n) + 1) {
        if (!shares_.present()) return;
        fill_shares(shares_.get(), n);
        least_ = least_count_taking_part(shares_.get(), n);
    }

    bool missing() const { return shares_.missing(); }
    const double *table() const { return shares_.get(); }
    bool passes(std::int64_t count) const { return count >= least_; }

private:
    ScratchBlock<double> shares_;
    std::int64_t least_ = 0;
};

// The running sum of the terms, in the order they are offered: each term is
// J * log(J / (A * B)), the product A * B formed first.
struct TermSum {
    const double *shares;
    double sum = 0.0;

    void add(std::int32_t joint_count, std::int32_t first_count, std::int32_t second_count) {
        const double joint = shares[joint_count];
        const double product = shares[first_count] * shares[second_count];
        sum += joint * std::log(joint / product);
    }
};

}  // namespace vorn

#endif
