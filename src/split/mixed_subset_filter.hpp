// The fast mixed search's estimates of the subsets of one unordered factor,
// with their rigorous intervals (mixed_bound.hpp).
//
// Each present level's rows are summed once: their counts of every
// categorical cell, and compensated sums (hi, lo) of r and of every lane's y.
// A child's continuous sums are then compensated sums over its levels' pairs
// (the second-order slack of mixed_bound.hpp with L = the present levels),
// never a pass over its rows; its counts come from the levels' (exhaustive
// search: one level moves between the children per candidate, in Gray-code
// order) or from its levels' rows added as a prefix grows, the other child's
// as the node's less these. So a candidate costs O(cells + L lanes), and
// the node's rows are read once per split variable.
#ifndef VORN_SPLIT_MIXED_SUBSET_FILTER_HPP
#define VORN_SPLIT_MIXED_SUBSET_FILTER_HPP

#include <bit>
#include <cstdint>
#include <cstring>

#include "split/mixed_answer.hpp"
#include "split/mixed_bound.hpp"
#include "split/mixed_node.hpp"
#include "split/compensated_sum.hpp"
#include "split/mixed_worker.hpp"

namespace vorn {

// Variable j's present codes, ascending, into `levels`; per present level
// its size, its sums and (when `counted`) its counts, or else its rows
// grouped, in the worker's memory. With missing values the rows missing j
// take no part, each level's lanes count their observed values
// (w.level_lanes, when a continuous value is missing) and w.split_totals
// counts the cells of the rows observed on j. Returns how many levels are
// present.
std::int32_t gather_levels(const MixedNode &node, std::int32_t j, bool counted, MixedWorker &w, std::int32_t *levels);

// Level l's compensated sum of quantity q (0 for r, t + 1 for lane t): the
// levels' sums lie by level as the hi parts of a row's width lanes (in the
// row's order, r in lane `lanes`), then the lo parts.
struct LevelPart {
    double hi, lo;
};
inline LevelPart level_part(const MixedWorker &w, std::int32_t lanes, std::int32_t l, std::int32_t q) {
    const std::size_t width = static_cast<std::size_t>(row_width(lanes));
    const std::size_t lane = q == 0 ? static_cast<std::size_t>(lanes) : static_cast<std::size_t>(q - 1);
    const double *hi = w.level_sums.get() + static_cast<std::size_t>(l) * 2 * width;
    return {hi[lane], hi[width + lane]};
}

// A child's continuous approximation SSa from its sums (Z, then each lane's
// A) over `count` rows; with missing values from its lanes' counts of
// observed rows (cut_passes.hpp's counted H).
double child_ssa(const double *sums, std::int32_t lanes, double count);
double child_ssa(const double *sums, std::int32_t lanes, const std::int32_t *lane_counts);

// The sums of the levels `set[0..size-1]` into sums (lanes + 1 values), and
// their lanes' counts into lane_counts unless it is null.
void levels_sums(const MixedWorker &w, std::int32_t lanes, const std::int32_t *set, std::int32_t size, double *sums,
                 std::int32_t *lane_counts);

// The estimate of one candidate of a split over `rows` rows (the rows
// observed on the split variable) whose left counts are in w.left's counts
// (left_size rows) and whose children's sums, and with missing values their
// lanes' counts (null otherwise), are given.
MixedEstimate subset_estimate(const MixedNode &node, MixedWorker &w, std::uint32_t rank, std::int32_t left_size,
                              std::int32_t rows, const double *left_sums, const double *right_sums,
                              const std::int32_t *left_lanes, const std::int32_t *right_lanes, std::int32_t present);

// The present levels of unordered factor j, ascending, into `levels`; their count.
std::int32_t present_levels(const MixedNode &node, std::int32_t j, std::int32_t *levels);

// The node's rows observed on categorical variable j.
inline std::int32_t rows_observed_on(const MixedNode &node, std::int32_t j) {
    return node.missing_codes ? node.n - node.totals[node.plan->sink(node.plan->slot_of(j))] : node.n;
}

// Every admissible candidate of unordered factor j (both children of at
// least smallest_child rows), as visit(const MixedEstimate &), in rank order
// for an exhaustive search; returns how many there are, or -1 when the
// factor is searched by prefixes (subset_rule.hpp) and no prefix ordering is
// given.
// `levels` (k entries) receives the present codes and `present` their count;
// above 16 levels `order` holds the prefix ordering of those levels.
template <typename Visit>
std::int64_t visit_mixed_subsets(const MixedNode &node, std::int32_t j, const std::int32_t *order, MixedWorker &w,
                                 std::int32_t smallest_child, std::int32_t *levels, std::int32_t &present,
                                 Visit &&visit) {
    const std::int32_t n = rows_observed_on(node, j), lanes = node.plan->lanes();
    const std::size_t cells = static_cast<std::size_t>(node.plan->counted_cells());
    present = present_levels(node, j, levels);
    const bool exhaustive = exhaustive_subsets(present, node.vars->prefixes_only(j));
    if (!exhaustive && order == nullptr) return -1;
    gather_levels(node, j, exhaustive, w, levels);
    if (present < 2) return 0;
    const auto fits = [&](std::int32_t left) { return left >= smallest_child && n - left >= smallest_child; };
    double *left_sums = w.child_sums.get(), *right_sums = left_sums + (lanes + 1);
    const bool counted = node.observed != nullptr;
    std::int32_t *left_lanes = counted ? w.child_lanes.get() : nullptr;
    std::int32_t *right_lanes = counted ? left_lanes + lanes : nullptr;
    std::int32_t *left_counts = w.left.counts();
    std::int64_t admissible = 0;

    if (exhaustive) {
        const std::uint32_t every = (std::uint32_t{1} << (present - 1)) - 1;
        std::int32_t set[largest_exhaustive_subset_levels], other[largest_exhaustive_subset_levels];
        std::memcpy(left_counts, w.level_counts.get(), cells * sizeof(std::int32_t));
        std::int32_t left_size = w.level_sizes[0];
        std::uint32_t mask = 0;
        for (std::uint32_t t = 0; t <= every; ++t) {
            if (t > 0) {
                const int bit = std::countr_zero(t);
                mask ^= std::uint32_t{1} << bit;
                const std::int32_t *moved = w.level_counts.get() + static_cast<std::size_t>(bit + 1) * cells;
                const bool joins = (mask >> bit) & 1u;
                for (std::size_t c = 0; c < cells; ++c) left_counts[c] += joins ? moved[c] : -moved[c];
                left_size += joins ? w.level_sizes[bit + 1] : -w.level_sizes[bit + 1];
            }
            if (mask == every || !fits(left_size)) continue;
            std::int32_t in = 0, out = 0;
            set[in++] = 0;
            for (std::int32_t l = 1; l < present; ++l) ((mask >> (l - 1)) & 1u ? set[in++] : other[out++]) = l;
            levels_sums(w, lanes, set, in, left_sums, left_lanes);
            levels_sums(w, lanes, other, out, right_sums, right_lanes);
            ++admissible;
            visit(subset_estimate(node, w, mask, left_size, n, left_sums, right_sums, left_lanes, right_lanes, present));
        }
        return admissible;
    }

    // The complement of each prefix, summed backward; the prefix forward.
    double *suffix = w.suffix_sums.get();
    const auto row = [&](std::int32_t r) { return suffix + static_cast<std::size_t>(r) * (lanes + 1); };
    for (std::int32_t q = 0; q <= lanes; ++q) {
        CompensatedSum s;
        for (std::int32_t r = present - 1; r >= 1; --r) {
            const LevelPart part = level_part(w, lanes, order[r], q);
            s.add(part.hi);
            s.add(part.lo);
            row(r)[q] = s.value();
        }
    }
    const auto lanes_of = [&](std::int32_t *table, std::int32_t r) { return table + static_cast<std::size_t>(r) * lanes; };
    if (counted) {
        // The complements' lane counts, exact integers, by prefix length.
        std::memset(lanes_of(w.suffix_lanes.get(), present), 0, static_cast<std::size_t>(lanes) * sizeof(std::int32_t));
        for (std::int32_t r = present - 1; r >= 1; --r)
            for (std::int32_t t = 0; t < lanes; ++t)
                lanes_of(w.suffix_lanes.get(), r)[t] =
                    (r + 1 < present ? lanes_of(w.suffix_lanes.get(), r + 1)[t] : 0) + lanes_of(w.level_lanes.get(), order[r])[t];
        std::memset(left_lanes, 0, static_cast<std::size_t>(lanes) * sizeof(std::int32_t));
    }
    double *running = w.suffix_sums.get() + static_cast<std::size_t>(present + 1) * (lanes + 1);  // hi, lo by q
    std::memset(running, 0, static_cast<std::size_t>(2 * (lanes + 1)) * sizeof(double));
    std::memset(left_counts, 0, cells * sizeof(std::int32_t));
    std::int32_t left_size = 0;
    for (std::int32_t r = 1; r < present; ++r) {
        const std::int32_t l = order[r - 1];
        for (std::int32_t at = w.level_starts[l]; at < w.level_starts[l + 1]; ++at) {
            const std::int32_t *cells_of_row = node.row_cells(w.level_rows[at]);
            for (std::int32_t s = 0; s < node.plan->slots(); ++s) ++left_counts[cells_of_row[s]];
        }
        left_size += w.level_sizes[l];
        if (counted)
            for (std::int32_t t = 0; t < lanes; ++t) left_lanes[t] += lanes_of(w.level_lanes.get(), l)[t];
        for (std::int32_t q = 0; q <= lanes; ++q) {
            const LevelPart part = level_part(w, lanes, l, q);
            CompensatedSum s{running[2 * q], running[2 * q + 1]};
            s.add(part.hi);
            s.add(part.lo);
            running[2 * q] = s.hi;
            running[2 * q + 1] = s.lo;
            left_sums[q] = s.value();
        }
        if (!fits(left_size)) continue;
        ++admissible;
        visit(subset_estimate(node, w, static_cast<std::uint32_t>(r), left_size, n, left_sums, row(r), left_lanes,
                              counted ? lanes_of(w.suffix_lanes.get(), r) : nullptr, present));
    }
    return admissible;
}

}  // namespace vorn

#endif
