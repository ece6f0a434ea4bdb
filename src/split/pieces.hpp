// The split room's door for a node held in pieces (include/vorn/pieces.h),
// beside the door of a node held whole (node_search.hpp): a cut's threshold
// and rule, the continuous filter's intervals for sums added up in pieces,
// a categorical node searched from its pair counts, and a split's surrogates
// found one variable at a time.
#ifndef VORN_SPLIT_PIECES_HPP
#define VORN_SPLIT_PIECES_HPP

#include "split/counted_node.hpp"
#include "split/cut_rule.hpp"
#include "split/piece_bound.hpp"
#include "split/piece_surrogates.hpp"
#include "split/subset_search.hpp"

#endif
