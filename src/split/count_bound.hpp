// Rigorous intervals around the literal categorical criterion of a child,
// from its counts alone and without a logarithm per cell: the filter that
// lets a search over many candidates compute the literal criterion only for
// the few that can still be the best.
//
// The literal value. A child of N observations whose cells (variable v,
// category c) hold counts m has the criterion
//     lit = fl(fl(N * sum_v fl(-T_v)) / n),   T_v = the sum, in category
// order, of fl(s * fl(log s)) over the cells whose share s (m additions of
// fl(1/N) to 0) is above the share threshold: "kept" cells. Whether a cell
// is kept depends on m and N alone, and the kept cells are those with m at
// least m*(N) = least_count_of_size(N) (criterion/share_count.hpp).
//
// The value it approximates. With exact shares m / N and the same kept
// cells, N times the sum over v of -sum_c (m/N) ln(m/N) is
//     F = M ln N - sum_kept m ln m,   M = the kept cells' total count,
// and lit approximates F / n. The filter keeps F in fixed point: S = the sum
// over cells of round(t(m) 2^q), t(m) = fl(m fl(log m)), maintained exactly
// in 64-bit integers as counts change (no rounding accumulates however many
// changes), and D = M round(fl(log N) 2^q) - S_kept, F ~ D 2^-q. The scale q
// is chosen so that every such sum stays below 2^62: p n ln n 2^q <= 2^61.
//
// Error of the fixed-point value (u = 2^-53; log within one unit in the last
// place, so its relative error is at most 2u; m ln m <= m ln N):
//     |D 2^-q - F| <= M 2^-q                 (M cells and one product rounded
//                                               to 2^-(q+1) each, at most)
//                    + 5u M ln N              (the logarithms and products)
//                    + u |D 2^-q|             (D converted to a double).
// Error of the literal value against F / n. The share of m is m/N (1 + e)
// with |e| <= g(m + 1), g(j) = j u / (1 - j u) (fl(1/N) and m - 1 rounded
// additions, the recursive-summation bound); f(s) = s ln s moves by at most
// |ds| (|ln s| + 1) (1 + small); the logarithm and the product add 3u of
// |f|; the sum of the K <= min(k, N) kept terms of one variable adds
// g(K) sum |t|, the p variables' sum g(p), the product by N and the division
// by n one u each. With sum_c s |ln s| = F_v / N and sum_c s <= 1:
//     |lit - F/n| <= ((g(N+1) + g(K) + g(p) + 5u) F + g(N+1) p N) / n.
// The interval takes twice every error term, which covers the second-order
// terms of this first-order account and the rounding of the bound's own
// arithmetic (a few operations of relative u on values it dominates).
#ifndef VORN_SPLIT_COUNT_BOUND_HPP
#define VORN_SPLIT_COUNT_BOUND_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"

namespace vorn {

// t(m) = fl(m fl(log m)) in fixed point, round(t(m) 2^q), and fl(log m),
// for counts 0..n: the one table of m ln m that every count bound reads (the
// categorical cut filter, the subset search and the mixed search). The scale
// q keeps any sum of up to `sums` variables' entries over a child of n rows
// below 2^61: sums n max(1, ln n) 2^q <= 2^61, with a margin. The entries
// depend on the counts alone, so one table serves every node of up to n
// rows. Filled on demand, up to the largest node met; a call's scratch.
class CountLogTable {
public:
    // For nodes of up to n observations, sums of up to `sums` variables'
    // entries, and fl(log m) beside them when `with_logs`.
    bool allocate(std::int32_t n, std::int32_t sums, bool with_logs = false);
    // Entries 0..size hold their values afterwards.
    void reach(std::int32_t size);
    std::int64_t operator[](std::int32_t m) const { return fixed_[static_cast<std::size_t>(m)]; }
    const std::int64_t *fixed() const { return fixed_.get(); }
    // fl(log m), log(0) = 0; only with_logs.
    double log(std::int32_t m) const { return logs_[static_cast<std::size_t>(m)]; }
    int scale() const { return scale_; }
    // 2^-q.
    double grid() const { return unscale_; }
    // x 2^-q as a double (a power of two: exact but for x's own rounding).
    double real(std::int64_t x) const { return static_cast<double>(x) * unscale_; }
    // round(fl(log size) 2^q).
    std::int64_t log_of(std::int64_t size) const;

private:
    ScratchBlock<std::int64_t> fixed_;
    ScratchBlock<double> logs_;
    std::int32_t filled_ = -1;
    int scale_ = 0;
    double unscale_ = 1.0;
};

// The counts of one child in the form the intervals need: its size, S over
// every cell, the cells with a count, and how many cells hold each count
// below `small_limit` (those a share threshold could drop).
struct ChildTally {
    std::int64_t size = 0;
    std::int64_t sum = 0;
    std::int64_t nonzero = 0;
    std::int32_t *small = nullptr;  // small_limit cells; small[0] unused (none when the limit is 1)
    std::int32_t small_limit = 1;

    void clear();
    // A cell's count goes from `from` to `to`.
    void change(std::int32_t from, std::int32_t to, const CountLogTable &table) {
        sum += table[to] - table[from];
        nonzero += static_cast<std::int64_t>(to != 0) - static_cast<std::int64_t>(from != 0);
        if (from < small_limit && from > 0) --small[from];
        if (to < small_limit && to > 0) ++small[to];
    }
    // The same with the change of S given.
    void change(std::int32_t from, std::int32_t to, std::int64_t difference) {
        sum += difference;
        nonzero += static_cast<std::int64_t>(to != 0) - static_cast<std::int64_t>(from != 0);
        if (from < small_limit && from > 0) --small[from];
        if (to < small_limit && to > 0) ++small[to];
    }
};

struct Interval {
    double low = 0.0, high = 0.0;
};

// The shape of the candidates a search scores: p variables, k categories,
// the node's n (the divisor).
struct CountShape {
    std::int32_t n = 0, p = 0, k = 0;
};

// The interval of a child's literal criterion (divisor n), its kept cells
// exact; the child's count limit must exceed any count a share threshold
// drops at its size, which least_count_of_size(largest child size) ensures.
Interval child_interval(const ChildTally &child, const CountShape &shape, const CountLogTable &table);

// The interval of a split's literal criterion, left child's plus right's.
Interval split_interval(const Interval &left, const Interval &right);

// A lower bound on F (every cell kept, no threshold) of the tallied counts,
// for the bound of a family of candidates; 0 for an empty child.
double lower_unthresholded(const ChildTally &child, const CountShape &shape, const CountLogTable &table);

// The same for counts given as a list (a level's own), S and size given.
double lower_unthresholded(std::int64_t size, std::int64_t sum, const CountShape &shape, const CountLogTable &table);

// An upper bound on F (every cell kept) of counts of the given size and S.
double upper_unthresholded(std::int64_t size, std::int64_t sum, const CountShape &shape, const CountLogTable &table);

// The literal error term of a child of up to `size` observations whose F is
// at most `f_up`, in units of the divisor: ((g(N+1) + g(K) + g(p) + 5u) F +
// g(N+1) p N) / n, doubled.
double literal_error(double size, double f_up, const CountShape &shape);

}  // namespace vorn

#endif
