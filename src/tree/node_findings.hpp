// One node of the tree: its values gathered, its orders read from the
// presorted tables, and the split door's criterion and answer.
#ifndef VORN_TREE_NODE_FINDINGS_HPP
#define VORN_TREE_NODE_FINDINGS_HPP

#include <cstdint>
#include <vector>

#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "split/missing_values.hpp"
#include "tree/presorted_orders.hpp"
#include "tree/tree_memory.hpp"

namespace vorn::tree {

struct NodeFindings {
    NodeAnswer answer;
    // Room for a subset split's sides (the table's side room), made before
    // the node's round so that the search allocates nothing.
    std::vector<LevelSide> sides;
    // With missing values, room for a split's surrogates and their sides
    // (made with the sides), and the list the search fills.
    std::vector<Surrogate> surrogates;
    std::vector<LevelSide> surrogate_sides;
    SurrogateList list;

    // Makes the rooms: `side_room` categories of sides, and `capacity`
    // surrogates of `categories` sides each.
    void make_room(std::int32_t side_room, std::int32_t capacity, std::int32_t categories, bool missing);
};

// Workers first_worker..first_worker+workers.count-1 search the node
// together (their scratch is the door's at those numbers). Anything but ok
// leaves the findings unfinished: out_of_memory (a fallback's scratch on a
// node too large for the straightforward search) or cancelled.
Status search_node(const double *data, TreeMemory &memory, NodeRange node, bool search, std::int32_t first_worker,
                   Workers workers, NodeFindings &findings);

}  // namespace vorn::tree

#endif
