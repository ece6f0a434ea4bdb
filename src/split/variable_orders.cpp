/*
 * Sorts a node's variables on demand, each worker in its own scratch, so allocate must have
 * succeeded before ascending is called.
 */
#include "split/variable_orders.hpp"

namespace vorn {

bool SortedOrders::allocate(std::int32_t workers) {
    if (!scratch_.allocate(static_cast<std::size_t>(workers))) return false;
    // Each scratch has room for all n values, as one sort covers a whole column.
    for (std::int32_t w = 0; w < workers; ++w)
        if (!scratch_[static_cast<std::size_t>(w)].allocate(node_.n)) return false;
    return true;
}

void SortedOrders::ascending(std::int32_t j, std::int32_t worker, std::uint32_t *order,
                             double *sorted) {
    ascending_order(node_.column(j), node_.n, scratch_[static_cast<std::size_t>(worker)], order,
                    sorted);
}

}  // namespace vorn
