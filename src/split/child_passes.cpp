/*
 * Scores the cuts of one ordered variable in a single forward sweep. A node's compensated state is
 * built by sum_rows, merged from blocks by add_states, and cleared of rows without a split value
 * by remove_missing_rows. cut_totals then rounds that state into memory.sums, and it has to run
 * before stream_children, whose pass gets a right child by subtracting the left sums from those
 * totals. stream_children picks eight-lane or four-lane vectors at run time; both run the same
 * forward_pass template and leave their results by left size in left_ssa, right_ssa and left_z.
 */
#include "split/child_passes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <cstddef>
#include <cstring>

#include "split/compensated_sum.hpp"
#include "split/cut_passes.hpp"
#include "split/cut_rule.hpp"
#include "split/lane_vectors.hpp"
#include "split/missing_values.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

// The arrays read by left size get one entry more than the rows, so that a left size indexes them
// directly without subtracting 1. The chain stops at the first failure and returns false.
bool ChildPassMemory::allocate(std::int32_t rows, std::int32_t width) {
    const auto count = static_cast<std::size_t>(rows);
    return order.allocate(count) && sorted.allocate(count) && left_ssa.allocate(count + 1) &&
           right_ssa.allocate(count + 1) && left_z.allocate(count + 1) &&
           sums.allocate(8 * static_cast<std::size_t>(width));
}

// Per row, 4 bytes of order and 8 of sorted make 12; the three arrays by left size make 24 per
// entry; eight doubles per lane make 64. For 100 rows of 8 lanes that is 1200 + 2424 + 512 = 4136.
// Working in doubles keeps large products from overflowing an integer.
double ChildPassMemory::bytes(std::int32_t rows, std::int32_t width) {
    return 12.0 * rows + 24.0 * (rows + 1.0) + 64.0 * width;
}

namespace {

// The four lanes of 0 and 1 that each half byte of observed lanes stands for.
struct ObservedQuarters {
    alignas(32) double lanes[16][4];
    constexpr ObservedQuarters() : lanes{} {
        // Bit t of the mask becomes lane t, lowest bit first: mask 5 (binary 0101) gives 1, 0, 1,
        // 0.
        for (int mask = 0; mask < 16; ++mask)
            for (int t = 0; t < 4; ++t) lanes[mask][t] = (mask >> t) & 1 ? 1.0 : 0.0;
    }
};
constexpr ObservedQuarters observed_quarters{};

const std::uint8_t *observed_row(const std::uint8_t *observed, const ShiftedNode &node, std::uint32_t i) {
    // The row stride is the width in bits rounded up to whole bytes, so 12 lanes take 2 bytes.
    // Both factors are widened first, since their product can pass 32 bits.
    return observed + static_cast<std::size_t>(i) * static_cast<std::size_t>((node.width + 7) / 8);
}

// Lanes 4v..4v+3 of a row's observed bits, as 0 and 1.
void observed_lanes(lanes4 &to, const std::uint8_t *seen, std::size_t v) {
    // Two vectors share a byte, the even one in its low half. For v = 3 this reads byte 1 shifted
    // right by 4, which is lanes 12 to 15.
    load_lanes(to, observed_quarters.lanes[(seen[v / 2] >> (4 * (v % 2))) & 15]);
}


// One row joins (sign +1) or leaves (sign -1) a state.
void add_row(const ShiftedNode &node, const std::uint8_t *observed, std::uint32_t i, double sign, LaneState s) {
    // The width has to be a multiple of four: lanes left over by this division would not be
    // summed.
    const std::size_t vectors = static_cast<std::size_t>(node.width) / 4;
    const double *row = node.row(i);
    const std::uint8_t *seen = observed != nullptr ? observed_row(observed, node, i) : nullptr;
    lanes4 scale;
    broadcast(scale, sign);
    for (std::size_t v = 0; v < vectors; ++v) {
        lanes4 h, l, x, c, one;
        load_lanes(h, s.hi + 4 * v);
        load_lanes(l, s.lo + 4 * v);
        load_lanes(x, row + 4 * v);
        x *= scale;  // exact
        // A row that leaves is added with its sign turned, and the rounding error of that step
        // goes to lo just as it does for a joining row. Taking rows off therefore costs no more
        // accuracy than adding them.
        add_compensated(h, l, x);
        store_lanes(s.hi + 4 * v, h);
        store_lanes(s.lo + 4 * v, l);
        load_lanes(c, s.counts + 4 * v);
        if (seen != nullptr) observed_lanes(one, seen, v);
        else broadcast(one, 1.0);
        // Counts are whole numbers held in doubles, so adding or taking off 1 is exact.
        c += one * scale;
        store_lanes(s.counts + 4 * v, c);
    }
}

}  // namespace

// Rows are taken by their position in the node, not through a sort order, so disjoint ranges can
// be summed apart and merged with add_states. An empty range leaves a state of zeros.
VORN_VECTOR_CLONES
void sum_rows(const ShiftedNode &node, const std::uint8_t *observed, std::int32_t first, std::int32_t last,
              LaneState state) {
    const auto width = static_cast<std::size_t>(node.width);
    std::fill(state.hi, state.hi + width, 0.0);
    std::fill(state.lo, state.lo + width, 0.0);
    std::fill(state.counts, state.counts + width, 0.0);
    for (std::int32_t i = first; i < last; ++i) add_row(node, observed, static_cast<std::uint32_t>(i), 1.0, state);
}

// The state is continued, not cleared, so it must hold valid values on entry. With count 0 it
// stays as it was.
void add_states(std::int32_t width, const LaneState *blocks, std::int32_t count, LaneState state) {
    for (std::int32_t b = 0; b < count; ++b)
        for (std::int32_t t = 0; t < width; ++t) {
            add_compensated(state.hi[t], state.lo[t], blocks[b].hi[t]);
            // A block's lo goes in as a term of its own. Adding the rounded hi + lo instead would
            // lose the error the block has kept.
            add_compensated(state.hi[t], state.lo[t], blocks[b].lo[t]);
            state.counts[t] += blocks[b].counts[t];
        }
}

// Turns the state of all n rows into that of the rows a cut can divide. The two ends and the
// middle scan cover disjoint positions, so a missing row is taken off exactly once; if all values
// are missing, first reaches n, last stays there, and the first range does all the work.
VORN_VECTOR_CLONES
void remove_missing_rows(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                         const double *sorted, std::int32_t n, LaneState state) {
    // The missing values lie at either end of an ascending order; any other
    // is taken off too.
    std::int32_t first = 0, last = n;
    while (first < n && is_missing(sorted[first])) ++first;
    while (last > first && is_missing(sorted[last - 1])) --last;
    // The cache lines of 64 bytes that one row spans, rounded up: 12 lanes are 96 bytes, so 2
    // lines.
    const std::int32_t lines = (node.width * 8 + 63) / 64;
    const auto remove = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t r = from; r < to; ++r) {
#if defined(__GNUC__)
            // The look-ahead stays inside the range being removed, so order is not read past its
            // end.
            if (r + prefetch_distance < to) {
                const double *ahead = node.row(order[r + prefetch_distance]);
                for (std::int32_t l = 0; l < lines; ++l) __builtin_prefetch(ahead + 8 * l);
            }
#endif
            add_row(node, observed, order[r], -1.0, state);
        }
    };
    remove(0, first);
    remove(last, n);
    // Costs one comparison per position when the middle holds no missing value, and keeps the
    // state right should the order have left one there.
    for (std::int32_t r = first; r < last; ++r)
        if (is_missing(sorted[r])) add_row(node, observed, order[r], -1.0, state);
}

namespace {

// Lanes o..o+3 (or o..o+7) of a row's observed bits as 0 and 1; o is a
// multiple of the vector's lanes.
void load_observed(lanes4 &to, const std::uint8_t *seen, std::size_t o) { observed_lanes(to, seen, o / 4); }
#if VORN_WIDE_VECTORS
void load_observed(lanes8 &to, const std::uint8_t *seen, std::size_t o) {
    // From the byte's bits directly: halves assembled in memory would stall
    // the wide load that reads them.
    constexpr lane_bits8 bit = {1, 2, 4, 8, 16, 32, 64, 128};
    const lane_bits8 byte = lane_bits8{} + static_cast<std::int64_t>(seen[o / 8]);  // in every lane
    // The comparison gives -1 where the bit is set, and negating it gives 1.0; a byte of 5 sets
    // lanes 0 and 2. A clear bit gives -0.0, which leaves a count unchanged when added.
    to = -__builtin_convertvector((byte & bit) != 0, lanes8);
}
#endif

// A count of 0 (its sum exactly 0, or a residue the bound covers) divides
// as 1: a comparison gives -1 in the lanes where it holds.
template <typename Vec>
void divide_by_count(Vec &x, const Vec &c) { x /= c - __builtin_convertvector(c < 0.5, Vec); }

template <typename Vec>
double least_lane(const Vec &v) {
    double least = lane_of(v, 0);
    for (int t = 1; t < static_cast<int>(sizeof(Vec) / sizeof(double)); ++t) {
        const double x = lane_of(v, t);
        least = x < least ? x : least;
    }
    return least;
}

// The pass over rows in vectors of Vec covering their groups of eight lanes,
// then a four-lane tail where the width is not a multiple of eight; H's
// terms are added as cut_passes.hpp's SquareSums adds them, so that both
// widths give the same bits.
template <typename Vec, bool Counted>
void forward_pass(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                  const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                  const CutScreen &screen, ChildPassMemory &memory) {
    using cut_pass_detail::SquareSums;
    using Bits = typename LaneBits<Vec>::type;
    constexpr int lanes = static_cast<int>(sizeof(Vec) / sizeof(double));
    const auto width = static_cast<std::size_t>(node.width);
    const std::size_t bytes = (width + 7) / 8;
    const std::int32_t p = node.p, groups = node.width / 8;
    // Example: a width of 20 has two groups of eight. Eight-lane vectors cover them with 2
    // vectors, four-lane ones with 4, and in both cases the tail begins at lane 16.
    const std::int32_t vectors = groups * (8 / lanes);
    const bool tail = node.width % 8 != 0;
    const std::size_t tail_at = 8 * static_cast<std::size_t>(groups);
    // The lane of r: the vector that holds it (the tail when it lies past the
    // groups of eight), its place there, and the lanes of that vector that
    // hold variables.
    const bool z_in_tail = p >= 8 * groups;
    // With width 20 and p = 18 the lane of r is place 2 of the tail, and z_vector equals vectors,
    // which no loop index reaches. With p = 10 it is place 2 of vector 1 at eight lanes, or of
    // vector 2 at four.
    const std::int32_t z_vector = z_in_tail ? vectors : p / lanes;
    const int z_lane = z_in_tail ? p - 8 * groups : p % lanes;
    Bits variables_of_z{};
    lane_bits4 variables_of_tail_z{};
    // All bits set (-1) selects a lane, 0 drops it. Just one of the two masks is used in a pass,
    // according to z_in_tail.
    for (int t = 0; t < lanes; ++t) variables_of_z[t] = t < z_lane ? -1 : 0;
    for (int t = 0; t < 4; ++t) variables_of_tail_z[t] = t < z_lane ? -1 : 0;
    double *sums = memory.sums.get();
    // The blocks of sums used here, in units of width: block 3 holds the rounded totals from
    // cut_totals, and blocks 4, 5 and 6 the running hi, lo and counts.
    const double *total = sums + 3 * width;
    double *hi = sums + 4 * width, *lo = sums + 5 * width, *counts = sums + 6 * width;
    // One fill clears hi, lo and counts together, which relies on their lying next to each other
    // in that order.
    std::fill(hi, hi + 3 * width, 0.0);
    double *left_ssa = memory.left_ssa.get(), *right_ssa = memory.right_ssa.get();
    double *left_z = memory.left_z.get();
    const std::int32_t lines = (node.width * 8 + 63) / 64;
    // With n = 10 and a smallest child of 3 this is 7, so left sizes 1 to 7 are visited. Taking at
    // least 1 off also keeps sorted[position + 1] within the n values and the right child
    // non-empty. A result of 0 or less skips the loop.
    const std::int32_t last = n - std::max(smallest_child, 1);  // the largest left size
    const bool screened = Counted && screen.ceiling != nullptr;
    const double node_size = static_cast<double>(n);
    double local = std::numeric_limits<double>::infinity();
    // The screen's least counts of the children, taken at the cut of left size least_at.
    double least_left_then = 0.0, least_right_then = 0.0;
    // Before any counts are taken the stored bounds are 0. The screen raises bounds below 1 to 1,
    // so its first test is weak but valid.
    std::int32_t least_at = 0;
    for (std::int32_t position = 0; position < last; ++position) {
#if defined(__GNUC__)
        if (position + prefetch_distance < last) {
            const double *ahead = node.row(order[position + prefetch_distance]);
            for (std::int32_t l = 0; l < lines; ++l) __builtin_prefetch(ahead + 8 * l);
            // Without missing values observed is null, so no address may be formed from it.
            if (Counted) __builtin_prefetch(observed + static_cast<std::size_t>(order[position + prefetch_distance]) * bytes);
        }
#endif
        const double *row = node.row(order[position]);
        const std::uint8_t *seen = Counted ? observed + static_cast<std::size_t>(order[position]) * bytes : nullptr;
        // Adds the row to the left child's state for the vector at lane o. The vector type is a
        // parameter so that the same body serves the groups of eight and the four-lane tail.
        const auto join = [&]<typename V>(std::size_t o) {
            V h, l, x;
            load_lanes(h, hi + o);
            load_lanes(l, lo + o);
            load_lanes(x, row + o);
            add_compensated(h, l, x);
            store_lanes(hi + o, h);
            store_lanes(lo + o, l);
            if constexpr (Counted) {
                V c, one;
                load_lanes(c, counts + o);
                load_observed(one, seen, o);
                c += one;
                store_lanes(counts + o, c);
            }
        };
        for (std::int32_t k = 0; k < vectors; ++k) join.template operator()<Vec>(static_cast<std::size_t>(lanes * k));
        if (tail) join.template operator()<lanes4>(tail_at);
        const std::int32_t left = position + 1;
        // The row has joined before this test, so a refused cut still leaves the running sums
        // right for the next left size. Its output entries are not written, and readers have to
        // apply the same admissibility rule.
        if (!admissible_cut(left, n, smallest_child, sorted[position], sorted[position + 1])) continue;
        double zl = 0.0, zr = 0.0;
        // The left and right sums of the vector at lane o, the lane of r
        // taken out; whether it holds a variable.
        const auto child_sums = [&](auto &left_sum, auto &right_sum, std::size_t o, bool z_here, const auto &keep) {
            std::remove_reference_t<decltype(left_sum)> h, l, t;
            load_lanes(h, hi + o);
            load_lanes(l, lo + o);
            load_lanes(t, total + o);
            left_sum = h + l;
            // The right sum comes from the rounded total and the rounded left sum, not from the hi
            // and lo parts; this is the P1^R whose error the bound accounts for.
            right_sum = t - left_sum;
            if (z_here) {
                // Z has to be read before the masking below, which clears the lane of r. Without
                // the mask Z squared would enter H.
                zl = lane_of(left_sum, z_lane);
                zr = lane_of(right_sum, z_lane);
                keep_lanes(left_sum, keep);
                keep_lanes(right_sum, keep);
            }
        };
        SquareSums<Vec> left_sums, right_sums;
        lanes4 left_squares, right_squares;
        // The children's squared sums, each lane's square undivided.
        const auto plain_squares = [&] {
            for (std::int32_t k = 0; k < vectors; ++k) {
                Vec left_sum, right_sum;
                child_sums(left_sum, right_sum, static_cast<std::size_t>(lanes * k), k == z_vector, variables_of_z);
                left_sums.add(left_sum);
                right_sums.add(right_sum);
            }
            // Folding brings either vector width to the same four lanes, so the tail's squares are
            // added afterwards in the same place of the tree.
            left_sums.fold(left_squares);
            right_sums.fold(right_squares);
            if (tail) {
                lanes4 left_sum, right_sum;
                child_sums(left_sum, right_sum, tail_at, z_in_tail, variables_of_tail_z);
                left_squares += left_sum * left_sum;
                right_squares += right_sum * right_sum;
            }
        };
        if constexpr (Counted) {
            if (screened) {
                // This cheap trial needs no division by lane. It also sets zl and zr, which the
                // test below reads.
                plain_squares();
                const double left_square_sum = lane_sum(left_squares), right_square_sum = lane_sum(right_squares);
                // Whether a cut with these lower bounds of its children's
                // least counts lies above the ceiling.
                const auto above = [&](double left_least, double right_least) {
                    // A lane with count 0 divides by 1 in the full calculation, so a divisor below
                    // 1 is never needed for the bound.
                    left_least = left_least < 1.0 ? 1.0 : left_least;
                    right_least = right_least < 1.0 ? 1.0 : right_least;
                    const double left_low = zl - left_square_sum / left_least * (1.0 + 0x1p-30);
                    const double right_low = zr - right_square_sum / right_least * (1.0 + 0x1p-30);
                    // Formed with the same operations as the cut's own a further down. Since
                    // rounding is monotone, lower inputs give a result no higher than that a.
                    const double a_low = ((left_low + right_low) + 0.0) / node_size;
                    const double u = local < *screen.ceiling ? local : *screen.ceiling;
                    // Leaving the tiny terms aside, a_low = 5.0 and largest = 0.25 against u = 4.5
                    // give 4.75 > 4.5, and the cut is passed over. A NaN compares false, so such a
                    // cut goes on to the full calculation.
                    return a_low - (screen.largest + 0x1p-50 * std::fabs(a_low) + screen.slack) > u;
                };
                // The least counts taken at an earlier cut bound them still:
                // a left child's counts only grow, and a right child's fall by
                // at most one a row. They are taken afresh where these do not
                // pass the cut over.
                bool passed_over = above(least_left_then, least_right_then - static_cast<double>(left - least_at));
                // Example for the carried bounds: a least right count of 6 taken at left size 10
                // still guarantees 6 - 3 = 3 at left size 13, even if all three rows were observed
                // in that lane.
                if (!passed_over) {
                    Vec least_left, least_right, rest;
                    broadcast(rest, node_size);
                    // Starting from n is neutral, since no lane's count exceeds the number of
                    // rows.
                    least_left = rest;
                    least_right = rest;
                    // Vectors past the one holding r have no variables and are skipped. When r
                    // lies in the tail, z_vector equals vectors and the whole range is scanned.
                    for (std::int32_t k = 0; k <= z_vector && k < vectors; ++k) {
                        const auto o = static_cast<std::size_t>(lanes * k);
                        Vec c, all;
                        load_lanes(c, counts + o);
                        load_lanes(all, totals.counts + o);
                        all -= c;
                        if (k == z_vector) {  // the lanes of r and past it count as n
                            c = variables_of_z ? c : rest;
                            all = variables_of_z ? all : rest;
                        }
                        least_left = c < least_left ? c : least_left;
                        least_right = all < least_right ? all : least_right;
                    }
                    least_left_then = least_lane(least_left);
                    least_right_then = least_lane(least_right);
                    // If r lies before the tail, the tail holds no variables and its counts must
                    // not lower the minimum.
                    if (tail && z_in_tail) {
                        lanes4 c, all, tail_rest;
                        broadcast(tail_rest, node_size);
                        load_lanes(c, counts + tail_at);
                        load_lanes(all, totals.counts + tail_at);
                        all -= c;
                        c = variables_of_tail_z ? c : tail_rest;
                        all = variables_of_tail_z ? all : tail_rest;
                        const double left_tail = least_lane(c), right_tail = least_lane(all);
                        least_left_then = left_tail < least_left_then ? left_tail : least_left_then;
                        least_right_then = right_tail < least_right_then ? right_tail : least_right_then;
                    }
                    // Recorded whether or not the cut is then passed over, so that later cuts
                    // measure their distance from these fresh counts.
                    least_at = left;
                    passed_over = above(least_left_then, least_right_then);
                }
                if (passed_over) {
                    // NaN marks the cut as passed over. Its right_ssa and left_z are not written,
                    // so left_ssa has to be tested before they are read.
                    left_ssa[left] = std::numeric_limits<double>::quiet_NaN();
                    continue;
                }
                // The trial has left undivided squares in these sums; without a reset the divided
                // terms would be added on top of them.
                left_sums = SquareSums<Vec>{};
                right_sums = SquareSums<Vec>{};
            }
            for (std::int32_t k = 0; k < vectors; ++k) {
                const auto o = static_cast<std::size_t>(lanes * k);
                Vec left_sum, right_sum, c, all;
                child_sums(left_sum, right_sum, o, k == z_vector, variables_of_z);
                load_lanes(c, counts + o);
                load_lanes(all, totals.counts + o);
                Vec left_square = left_sum * left_sum, right_square = right_sum * right_sum;
                // The division comes after squaring and lane by lane, because with missing values
                // the lanes of one child can have different counts.
                divide_by_count(left_square, c);
                divide_by_count(right_square, all - c);
                left_sums.add_term(left_square);
                right_sums.add_term(right_square);
            }
            left_sums.fold(left_squares);
            right_sums.fold(right_squares);
            if (tail) {
                lanes4 left_sum, right_sum, c, all;
                child_sums(left_sum, right_sum, tail_at, z_in_tail, variables_of_tail_z);
                load_lanes(c, counts + tail_at);
                load_lanes(all, totals.counts + tail_at);
                lanes4 left_square = left_sum * left_sum, right_square = right_sum * right_sum;
                divide_by_count(left_square, c);
                divide_by_count(right_square, all - c);
                left_squares += left_square;
                right_squares += right_square;
            }
        } else {
            plain_squares();
        }
        left_z[left] = zl;
        if constexpr (Counted) {
            // The squares are already divided by their counts here, so H is just the sum of the
            // lanes.
            left_ssa[left] = zl - lane_sum(left_squares);
            right_ssa[left] = zr - lane_sum(right_squares);
            // A screen with a ceiling must also carry constants, tables and right, which are
            // dereferenced here.
            if (screened) {
                // The cut's hi, as mixed_cut_filter.hpp forms it.
                const MixedBoundConstants &k = *screen.constants;
                const double left_size = static_cast<double>(left), right_size = static_cast<double>(n - left);
                const double a = ((left_ssa[left] + right_ssa[left]) + 0.0) / node_size;
                const MixedChildBound lb = mixed_child_bound(left_size, zl, left_ssa[left], screen.tables->log(left),
                                                             compensation_slack(left_size, 0.0), k);
                const MixedChildBound rb = mixed_right_child_bound(right_size, zr, right_ssa[left],
                                                                   screen.tables->log(n - left), true, *screen.right, k);
                const double hi_cut = a + mixed_candidate_bound(lb, rb, node_size, a, k);
                // An upper bound on this cut's criterion caps the best one, so a lower value makes
                // the screen stricter for the cuts that follow. A NaN leaves local as it was.
                local = hi_cut < local ? hi_cut : local;
            }
        } else {
            // Without missing values all lanes share the child's size, so one division of the
            // summed squares is enough. Both sizes are at least 1 by the choice of last.
            left_ssa[left] = zl - lane_sum(left_squares) / static_cast<double>(left);
            right_ssa[left] = zr - lane_sum(right_squares) / static_cast<double>(n - left);
        }
    }
}

// Turns the run-time question of missing values into a template argument, so the inner loops carry
// no test for it. Without observed there are no counts, and the screen has no effect.
template <typename Vec>
void forward_passes(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                    const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                    const CutScreen &screen, ChildPassMemory &memory) {
    if (observed != nullptr)
        forward_pass<Vec, true>(node, observed, order, sorted, n, smallest_child, totals, screen, memory);
    else
        forward_pass<Vec, false>(node, nullptr, order, sorted, n, smallest_child, totals, screen, memory);
}

// The pass built for each instruction set (vector_clones.hpp), the same bits on every one.
VORN_VECTOR_CLONES
void stream_narrow(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                   const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                   const CutScreen &screen, ChildPassMemory &memory) {
    forward_passes<lanes4>(node, observed, order, sorted, n, smallest_child, totals, screen, memory);
}

#if VORN_WIDE_VECTORS
// Built for wider instructions, so it may run only after wide_vectors_available has said yes, as
// stream_children checks.
VORN_WIDE_TARGET
void stream_wide(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                 const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                 const CutScreen &screen, ChildPassMemory &memory) {
    forward_passes<lanes8>(node, observed, order, sorted, n, smallest_child, totals, screen, memory);
}
#endif

}  // namespace

// Rounds each lane's state once and stores it in the block of memory.sums that forward_pass reads
// as its totals. Any later change to the state calls for running this again.
double cut_totals(const ShiftedNode &node, LaneState totals, ChildPassMemory &memory, double &z) {
    const auto width = static_cast<std::size_t>(node.width);
    double *total = memory.sums.get() + 3 * width;
    double t2 = 0.0;
    for (std::size_t t = 0; t < width; ++t) {
        total[t] = totals.hi[t] + totals.lo[t];
        // Stops before lane p, which holds Z and not a variable.
        if (t < static_cast<std::size_t>(node.p)) t2 += total[t] * total[t];
    }
    z = total[node.p];
    return t2;
}

// The counts in totals must cover exactly the n rows of order, since the right child's counts are
// found by subtraction. Rows with a missing split value therefore have to be taken off beforehand.
void stream_children(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                     const double *sorted, std::int32_t n, std::int32_t smallest_child, LaneState totals,
                     const CutScreen &screen, ChildPassMemory &memory) {
#if VORN_WIDE_VECTORS
    if (wide_vectors_available()) {
        stream_wide(node, observed, order, sorted, n, smallest_child, totals, screen, memory);
        return;
    }
#endif
    stream_narrow(node, observed, order, sorted, n, smallest_child, totals, screen, memory);
}

}  // namespace vorn
