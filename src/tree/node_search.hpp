// One node of the tree: its criterion and, where it may be split, the
// library's search over its observations with the engine's smallest child.
#ifndef VORN_TREE_NODE_SEARCH_HPP
#define VORN_TREE_NODE_SEARCH_HPP

#include <cstdint>
#include <vector>

#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "tree/presorted_orders.hpp"
#include "tree/subset_search.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_memory.hpp"

namespace vorn::tree {

struct NodeFindings {
    double criterion = 0.0;       // divisor 1
    double node_criterion = 0.0;  // divisor n: the same bits as criterion / n
    bool searched = false;
    SplitAnswer answer;           // when searched
    double cutpoint = 0.0;        // when answer.left > 0: the rule of the cut
    bool inclusive = false;
    // Whether the answer is a subset split; then `sides` holds the side of
    // each of the k codes and the cut's fields are NaN. The caller sizes
    // `sides` to k before the search of a tree with subset variables, so
    // that the search allocates nothing.
    bool subset = false;
    std::vector<LevelSide> sides;
};

// Workers first_worker..first_worker+workers.count-1 search the node
// together (their scratch is the memory's at those numbers). Anything but
// ok leaves the findings unfinished: out_of_memory, node_too_large (the
// fast search declined and the node is too large for the straightforward
// one) or cancelled.
Status search_node(const double *data, TreeMemory &memory, NodeRange node, const TreeControl &control, bool search,
                   std::int32_t first_worker, Workers workers, NodeFindings &findings);

}  // namespace vorn::tree

#endif
