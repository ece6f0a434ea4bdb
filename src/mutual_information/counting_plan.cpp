#include "mutual_information/counting_plan.hpp"

#include <algorithm>

namespace vorn {

namespace {

// The pair table is used while it holds at most this many cells per
// observation; beyond that sorting the pair's keys costs less than the table.
constexpr std::uint64_t table_cells_per_observation = 16;

// Indicator masks are built when no code exceeds this, and a pair is counted
// from them when it needs at most so many mask intersections (one pass over
// n / 64 words each, against one pass over n codes for the table). Measured
// break-even on uniform codes: about 9 categories a side with a
// population-count instruction, 4 without.
constexpr std::uint32_t mask_width_limit = 16;
constexpr std::int64_t mask_intersections_limit = 64;
constexpr std::int64_t mask_intersections_limit_portable = 9;

// Levels are listed by counting while the tallies are no wider than the
// larger of n and this; beyond, sorting the codes costs less.
constexpr std::size_t tally_width_allowance = std::size_t{1} << 16;

}  // namespace

CountingPlan plan_counting(std::int32_t p, std::int32_t n, std::uint32_t width,
                           JointCounting counting) {
    const auto observations = static_cast<std::size_t>(n);
    const bool pairs = p > 1;
    const bool automatic = counting == JointCounting::automatic;
    const std::uint64_t cells = std::uint64_t(width) * width;
    CountingPlan plan;
    plan.masks = pairs && (counting == JointCounting::indicator_masks ||
                           (automatic && width <= mask_width_limit));
    plan.table = pairs && (counting == JointCounting::table ||
                           (automatic && cells <= table_cells_per_observation *
                                                      std::uint64_t(observations)));
    const bool sorted_pairs =
        pairs && (counting == JointCounting::sorted_keys || (automatic && !plan.table));
    plan.levels_by_counting = width <= std::max(observations, tally_width_allowance);
    plan.keys = sorted_pairs || !plan.levels_by_counting;
    // No variable has more levels than it has observations or categories.
    plan.most_levels = std::min<std::size_t>(observations, width);
    return plan;
}

PairMethod pair_method(const CountingPlan &plan, JointCounting counting, std::size_t row_levels,
                       std::size_t column_levels, bool popcount_instruction) {
    switch (counting) {
    case JointCounting::indicator_masks: return PairMethod::masks;
    case JointCounting::table: return PairMethod::table;
    case JointCounting::sorted_keys: return PairMethod::sorted_keys;
    case JointCounting::automatic: break;
    }
    if (plan.masks) {
        const auto intersections =
            std::int64_t(row_levels - 1) * std::int64_t(column_levels - 1);
        if (intersections <= (popcount_instruction ? mask_intersections_limit
                                                   : mask_intersections_limit_portable))
            return PairMethod::masks;
    }
    return plan.table ? PairMethod::table : PairMethod::sorted_keys;
}

}  // namespace vorn
