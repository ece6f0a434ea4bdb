// One node of the tree: its values gathered, its orders read from the
// presorted tables, and the split door's criterion and answer.
#ifndef VORN_TREE_NODE_FINDINGS_HPP
#define VORN_TREE_NODE_FINDINGS_HPP

#include <cstdint>
#include <vector>

#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "tree/presorted_orders.hpp"
#include "tree/tree_memory.hpp"

namespace vorn::tree {

struct NodeFindings {
    NodeAnswer answer;
    // Room for a subset split's sides (the table's side room), made before
    // the node's round so that the search allocates nothing.
    std::vector<LevelSide> sides;
};

// Workers first_worker..first_worker+workers.count-1 search the node
// together (their scratch is the door's at those numbers). Anything but ok
// leaves the findings unfinished: out_of_memory (a fallback's scratch on a
// node too large for the straightforward search) or cancelled.
Status search_node(const double *data, TreeMemory &memory, NodeRange node, bool search, std::int32_t first_worker,
                   Workers workers, NodeFindings &findings);

}  // namespace vorn::tree

#endif
