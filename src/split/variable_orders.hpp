// Where a search gets each split variable's ascending order over a node, and
// the node it searches.
#ifndef VORN_SPLIT_VARIABLE_ORDERS_HPP
#define VORN_SPLIT_VARIABLE_ORDERS_HPP

#include <cstdint>
#include <memory>

#include "foundation/scratch_array.hpp"
#include "split/value_order.hpp"

namespace vorn {

// A node's values, column-major in the host's order of its observations:
// observation i of variable v at i + v n.
struct NodeData {
    const double *columns;
    std::int32_t n, p;
    const double *column(std::int32_t v) const {
        return columns + static_cast<std::size_t>(v) * static_cast<std::size_t>(n);
    }
};

// The filter needs only the sorted sequence of a variable's values and which
// observations lie below each cut; both depend on the values alone, so any
// ascending order serves, ties in any order.
class VariableOrders {
public:
    virtual ~VariableOrders() = default;
    // Variable j's ascending order over the node: order[r] is an observation's
    // 0-based position in the host's order, sorted[r] its value. `worker`
    // (below the workers the source serves) tells which scratch to use.
    virtual void ascending(std::int32_t j, std::int32_t worker, std::uint32_t *order,
                           double *sorted) = 0;
};

// Orders found by sorting each variable's values afresh, for a node that
// arrives on its own.
class SortedOrders final : public VariableOrders {
public:
    explicit SortedOrders(const NodeData &node) : node_(node) {}
    // One sort's scratch per worker; false when it cannot be had.
    bool allocate(std::int32_t workers);
    void ascending(std::int32_t j, std::int32_t worker, std::uint32_t *order, double *sorted) override;

private:
    NodeData node_;
    ScratchArray<ValueOrderScratch> scratch_;
};

}  // namespace vorn

#endif
