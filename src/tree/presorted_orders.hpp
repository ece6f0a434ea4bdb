// Each variable sorted once, at the root, and kept sorted within every node
// by stable partitions: a node's share of a variable's order is the order a
// sort of the node's own values gives, equal values by observation number.
#ifndef VORN_TREE_PRESORTED_ORDERS_HPP
#define VORN_TREE_PRESORTED_ORDERS_HPP

#include <cstdint>

#include "split/missing_values.hpp"
#include "split/node_search.hpp"
#include "tree/tree_memory.hpp"

namespace vorn::tree {

// A node of the tree: positions [begin, end) of every table.
struct NodeRange {
    std::int32_t begin, end;
    std::int32_t size() const { return end - begin; }
};

// Fills rows with 0..n-1, sorted_rows with every variable's ascending
// order and columns with its sorted values (for the root's search, until
// the first node is gathered), on the workers the sorts keep busy. False when the sorts' scratch
// cannot be had or the call was stopped.
bool presort(const double *data, TreeMemory &memory);

// The node's values in the data's order (its slice of memory.columns) and
// every observation's position within the node (memory.local_of).
NodeData gather_node(const double *data, TreeMemory &memory, NodeRange node, Workers workers);

// The orders of a gathered node, read from the presorted tables.
class PresortedOrders final : public VariableOrders {
public:
    PresortedOrders(const TreeMemory &memory, NodeRange node, const NodeData &values)
        : memory_(memory), node_(node), values_(values) {}
    void ascending(std::int32_t j, std::int32_t worker, std::uint32_t *order, double *sorted) override;

private:
    const TreeMemory &memory_;
    NodeRange node_;
    NodeData values_;
};

// Sends the first `left` observations of variable j's order left and
// partitions every table stably into the two children, [begin, begin + left)
// and [begin + left, end). `first_worker`..+workers-1 lend their spare rows.
void partition_node(TreeMemory &memory, NodeRange node, std::int32_t j, std::int32_t left,
                    std::int32_t first_worker, Workers workers);

// The same for a subset split of variable j: an observation goes left when
// the side of its code (category number - 1 of the column-major `data`) is
// left; the left child is as large as that set's observations.
void partition_node_by_levels(const double *data, TreeMemory &memory, NodeRange node, std::int32_t j,
                              const LevelSide *sides, std::int32_t first_worker, Workers workers);

// With missing values: sends each observation by the split (its rule on
// variable j, a cut's or a subset's sides) where j is observed, else by the
// first of the list's surrogates that can place it, else to the list's
// blind side, and partitions every table stably; the left child's size.
// `categories` gives each variable's categories (0 for a continuous one).
std::int32_t partition_node_routed(const double *data, TreeMemory &memory, NodeRange node, std::int32_t j,
                                   const NodeAnswer &answer, const SurrogateList &list,
                                   const std::int32_t *categories, std::int32_t first_worker, Workers workers);

}  // namespace vorn::tree

#endif
