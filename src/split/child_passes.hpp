// Both children of every cut of one split variable from one forward pass over
// its order, for searches whose bound takes the right child from the totals
// of the cut's rows (mixed_bound.hpp): each row of shifted values
// (shifted_node.hpp) is read once, whole, and joins the left child's
// compensated running sums (P1_v, and Z in the lane of r, each read as
// fl(hi + lo), compensated_sum.hpp); at each admissible cut the right child's
// sums are the totals less them, P1^R_v = fl(T_v - P1^L_v). H's terms are
// added in a fixed tree (four-lane vectors in increasing order, then
// lane_sum); the lane of r and the lanes past it add exact zeros. The bound
// holds for any order of these terms.
#ifndef VORN_SPLIT_CHILD_PASSES_HPP
#define VORN_SPLIT_CHILD_PASSES_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "split/count_bound.hpp"
#include "split/mixed_bound.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

// One worker's memory for the passes over nodes of up to n observations
// whose rows have up to `width` lanes.
struct ChildPassMemory {
    ScratchBlock<std::uint32_t> order;  // n: the split variable's ascending order
    ScratchBlock<double> sorted;        // n: its values in that order
    ScratchBlock<double> left_ssa;      // n + 1, by left size L: SSa of the left child 1..L
    ScratchBlock<double> right_ssa;     // n + 1, by left size L: SSa of the right child L+1..n
    ScratchBlock<double> left_z;        // n + 1, by left size L: Z of the left child
    ScratchBlock<double> sums;          // 8 width: the totals' state and value, the running sums

    bool allocate(std::int32_t rows, std::int32_t width);
    static double bytes(std::int32_t rows, std::int32_t width);
};

// The compensated state of a sum over rows: hi, lo and the lanes' counts of
// observed values (whole numbers in doubles), `width` lanes each.
struct LaneState {
    double *hi, *lo, *counts;
};

// Every lane's compensated sum over rows first..last-1 of the node, into
// `state` (which it sets from zero); counts from `observed` (see below), or
// each lane the rows' count without it.
void sum_rows(const ShiftedNode &node, const std::uint8_t *observed, std::int32_t first, std::int32_t last,
              LaneState state);
// `state` continued with the parts (hi, then lo) of `blocks` states.
void add_states(std::int32_t width, const LaneState *blocks, std::int32_t count, LaneState state);
// `state` continued with the negated rows order[r] of the positions r < n
// whose sorted value is missing (their lanes' counts taken off).
void remove_missing_rows(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                         const double *sorted, std::int32_t n, LaneState state);

// What a pass with missing values needs to pass over cuts before dividing
// their lanes' squares by their counts, for a search of continuous variables
// alone (mixed_cut_filter.hpp): the ceiling U (read afresh at every cut), the
// largest bound of the node's cuts and the bound's constants.
//
// A cut's H = sum_v fl(P1_v^2 / N_v) is at most fl(sum_v P1_v^2 / N_min)
// (1 + 2^-30), N_min >= 1 the least count of its lanes (1 where one is 0):
// each term is at most fl(P1_v^2 / N_min) and the two sums of the same tree
// differ by fewer than 2 p + 2 roundings. So SSa_low = fl(Z - H_up) <= SSa and
// the a formed from them, a_low, is at most the cut's a (rounding is
// monotone); the literal criterion is at least a - e >= a_low - largest, and
// a_low - (largest + 2^-50 |a_low| + slack) > U, the filter's test on a_low,
// puts the cut's literal criterion above U, beyond the answer (subnormal
// squares shift a_low by less than the slack). Such a cut's left_ssa is NaN.
// U falls to the smallest hi of the cuts formed in the pass, each an upper
// bound of its literal criterion.
struct CutScreen {
    const double *ceiling = nullptr;
    double largest = 0.0;
    double slack = 0.0;
    const MixedBoundConstants *constants = nullptr;
    const MixedRightConstants *right = nullptr;
    const CountLogTable *tables = nullptr;
};

// The totals T = fl(hi + lo) of the cut's rows, whose state is `totals`,
// into the passes' memory for stream_children; returns t2 = the sum over
// the variables' lanes of T_v^2 (for mixed_right_constants), and z gets the
// rows' Z.
double cut_totals(const ShiftedNode &node, LaneState totals, ChildPassMemory &memory, double &z);

// For the admissible cuts (admissible_cut with `smallest_child`) of the
// first n positions of `order`, ascending in `sorted`, whose rows' totals
// are in `totals` (hi, lo and counts) and in `memory` (cut_totals):
// left_ssa, right_ssa and left_z by left size (the right child's Z is
// fl(Z - left_z), Z the cut's rows', from cut_totals).
//
// With `observed` (for each row, (width + 7) / 8 bytes, bit t % 8 of byte
// t / 8 set where lane t is observed; a missing value's lane holds y = 0),
// each lane's count N_v of a child's observed rows runs beside its sum (the
// right child's the totals' less the left's) and H = sum_v P1_v^2 / N_v (a
// lane observed on none of the child's rows divides by 1), SSa = Z - H;
// without, SSa = Z - H / N. With missing values and a screen with a ceiling,
// the cuts it passes over have a NaN left_ssa.
void stream_children(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                     const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                     const CutScreen &screen, ChildPassMemory &memory);

}  // namespace vorn

#endif
