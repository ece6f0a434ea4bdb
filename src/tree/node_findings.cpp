#include "tree/node_findings.hpp"

namespace vorn::tree {

Status search_node(const double *data, TreeMemory &memory, NodeRange node, bool search, std::int32_t first_worker,
                   Workers workers, NodeFindings &findings) {
    const NodeData values = gather_node(data, memory, node, workers);
    PresortedOrders orders(memory, node, values);
    findings.answer.sides = findings.sides.empty() ? nullptr : findings.sides.data();
    return memory.search.search(values, NodePlace{node.begin, first_worker}, orders, workers, search,
                                findings.answer);
}

}  // namespace vorn::tree
