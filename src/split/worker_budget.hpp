// How many workers a search is granted by the memory their scratch takes.
#ifndef VORN_SPLIT_WORKER_BUDGET_HPP
#define VORN_SPLIT_WORKER_BUDGET_HPP

#include <algorithm>
#include <cstdint>

namespace vorn {

// Workers beyond the first are granted while their scratch (`worker_bytes`
// each) stays within about three tables of the node's n x p doubles; at
// least one always is, and never more than `threads`. Where even those
// cannot be had, the search asks again with fewer.
inline std::int32_t workers_within_budget(std::int32_t n, std::int32_t p, double worker_bytes,
                                          std::int32_t threads) {
    const double budget = 3.0 * 8.0 * static_cast<double>(n) * static_cast<double>(p);
    const double extra = budget / worker_bytes;
    const double granted = 1.0 + std::max(0.0, extra - 1.0);
    return static_cast<std::int32_t>(std::min(static_cast<double>(std::max(threads, 1)), granted));
}

}  // namespace vorn

#endif
