// A categorical node searched from its pair counts alone: the engine's
// answer for a node whose observations are held in pieces.
//
// Under the categorical criterion every number the search forms depends on
// counts only. A child's criterion depends on its size N and on how many of
// its observations carry each code of each variable (the share of a code
// carried m times is m additions of 1/N, the same in any order of the
// observations); every candidate's children are the observations whose code
// of the split variable lies in a set (up to a cut's code, or in a subset of
// levels), so their counts are sums of rows of the pair counts of the split
// variable with each variable. The node criterion, the cuts' and subsets'
// literal criteria, the default threshold (the second and third smallest
// codes of variable 1), the prefix ordering of a factor of many levels
// (level_order.hpp reads the same counts) and the sides of a subset follow,
// with the engine's operations in the engine's order: the search scores every
// candidate literally, in the order and with the tie rule of the engine's
// searches (cuts by left size; subsets by their canonical rank), which the
// engine's filtered searches are held to. So this is the engine's answer for
// the node, bit for bit.
#ifndef VORN_SPLIT_COUNTED_NODE_HPP
#define VORN_SPLIT_COUNTED_NODE_HPP

#include <cstdint>
#include <vector>

#include "foundation/status.hpp"
#include "split/answer.hpp"
#include "split/subset_search.hpp"

namespace vorn {

struct CountedFindings {
    double criterion = 0.0;       // divisor 1
    double node_criterion = 0.0;  // divisor n
    bool searched = false;
    SplitAnswer answer;
    double cutpoint = 0.0;        // when a cut is taken
    bool inclusive = false;
    bool subset = false;
    std::vector<LevelSide> sides;  // k, for a subset split
};

// How a counted node is searched: k >= 1 categories, the smallest child, and
// each variable's subset mode (null: every variable split by cuts along its
// codes, as SubsetMode::skipped).
struct CountedRules {
    std::int32_t k = 1;
    std::int32_t min_size = 2;
    const SubsetMode *modes = nullptr;  // p entries, or null
    // NaN codes are missing: the counts hold k + 1 cells per variable, the
    // last one its missing code.
    bool missing = false;
};

constexpr std::size_t counted_reason_size = 256;

// pairs[(j k + a) p k + v k + b]: the node's observations carrying code a + 1
// of variable j and b + 1 of variable v (with missing values k + 1 in place
// of k, a = k or b = k for the rows missing j or v). invalid_input, with the
// reason, when the counts are not those of n >= 1 observations.
Status counted_node(std::int32_t n, std::int32_t p, const std::int64_t *pairs, const CountedRules &rules,
                    bool search, CountedFindings &findings, char (&reason)[counted_reason_size]);

}  // namespace vorn

#endif
