// What a search over a mixed table answers, and the candidates it orders.
//
// Candidates are met in (variable, candidate) order. A cut variable's cuts
// (continuous, or an ordered factor's codes) come by left size L, the
// library's rule deciding which are admissible. An unordered factor's
// candidates are partitions of its levels present at the node into two
// non-empty sets, the side holding the lowest present level (in code order)
// called left: up to 16 levels present every partition, ranked by the binary
// number of the left set over the other present levels (bit i for the
// (i + 2)-th), so rank 0 sends the lowest level alone to the left; above 16
// only the prefixes of an ordering of the levels (PrefixOrdering), ranked by
// their length. The first candidate strictly below the node criterion and
// below every candidate before it wins.
#ifndef VORN_SPLIT_MIXED_ANSWER_HPP
#define VORN_SPLIT_MIXED_ANSWER_HPP

#include <cstdint>

#include "split/answer.hpp"
#include "split/subset_rule.hpp"

namespace vorn {

struct MixedAnswer {
    // variable (1-based), criterion and left size as for a cut; a subset
    // split's threshold is NaN and its left size that of the side holding the
    // lowest present level.
    SplitAnswer split;
    bool subset = false;
    std::uint32_t rank = 0;  // the winner's rank among its variable's candidates
};

// The ordering whose prefixes are an unordered factor's candidates above 16
// levels present. Given variable j's present codes (ascending) it writes
// order[r], the index into `levels` of the r-th level of the ordering; the
// same node and variable must always give the same ordering.
class PrefixOrdering {
public:
    virtual ~PrefixOrdering() = default;
    virtual void order(std::int32_t j, const std::int32_t *levels, std::int32_t present, std::int32_t *order) const = 0;
};

}  // namespace vorn

#endif
