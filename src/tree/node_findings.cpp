/*
 * Prepares the buffers that one node's answer is written to, then runs the search into them.
 * make_room must come before search_node, which gathers the node's values, wraps the presorted
 * orders and points the answer at the rooms that exist.
 */
#include "tree/node_findings.hpp"

#include <algorithm>

namespace vorn::tree {

void NodeFindings::make_room(std::int32_t side_room, std::int32_t capacity, std::int32_t categories, bool missing) {
    if (side_room > 0) sides.assign(static_cast<std::size_t>(side_room), LevelSide::absent);
    if (!missing) return;
    // At least one element even at capacity 0, because search_node takes an empty vector to mean
    // no surrogate list.
    surrogates.assign(static_cast<std::size_t>(std::max(capacity, 1)), Surrogate{});
    surrogate_sides.assign(surrogates.size() * static_cast<std::size_t>(categories), LevelSide::absent);
    list = SurrogateList{};
    list.capacity = capacity;
    list.categories = categories;
    // The list borrows the vectors' storage, so resizing either one means setting these pointers
    // again.
    list.items = surrogates.data();
    list.sides = surrogate_sides.data();
}

Status search_node(const double *data, TreeMemory &memory, NodeRange node, bool search, std::int32_t first_worker,
                   Workers workers, NodeFindings &findings) {
    const NodeData values = gather_node(data, memory, node, workers);
    PresortedOrders orders(memory, node, values);
    findings.answer.sides = findings.sides.empty() ? nullptr : findings.sides.data();
    findings.answer.surrogates = findings.surrogates.empty() ? nullptr : &findings.list;
    return memory.search.search(values, NodePlace{node.begin, first_worker}, orders, workers, search,
                                findings.answer);
}

}  // namespace vorn::tree
