// Which ways of counting a call prepares, and which one counts each pair.
// Every way gives the same integer counts, so the choice only trades memory
// against time.
#ifndef VORN_MUTUAL_INFORMATION_COUNTING_PLAN_HPP
#define VORN_MUTUAL_INFORMATION_COUNTING_PLAN_HPP

#include <cstddef>
#include <cstdint>

#include "mutual_information/mutual_information.hpp"

namespace vorn {

enum class PairMethod { masks, table, sorted_keys };

struct CountingPlan {
    bool masks;               // indicator masks built for every level
    bool table;               // a K x K table of pair counts
    bool levels_by_counting;  // levels listed by tallies of K counters, else by sorting
    bool keys;                // n keys, for sorted pairs or the listing by sorting
    std::size_t most_levels;  // the most levels any variable can have
};

// The plan for p variables of n observations whose largest code is width.
CountingPlan plan_counting(std::int32_t p, std::int32_t n, std::uint32_t width,
                           JointCounting counting);

// How the pair of variables with the given numbers of levels is counted: the
// forced way, or else the masks while the pair needs few intersections, then
// the table when there is one, then the sorted keys.
PairMethod pair_method(const CountingPlan &plan, JointCounting counting, std::size_t row_levels,
                       std::size_t column_levels, bool popcount_instruction);

}  // namespace vorn

#endif
