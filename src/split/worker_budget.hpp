// How many workers a search is granted by the memory their scratch takes.
#ifndef VORN_SPLIT_WORKER_BUDGET_HPP
#define VORN_SPLIT_WORKER_BUDGET_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

// The most scratch a search (or a tree) of an n x p table takes, whatever
// the thread count: six tables of its n x p doubles beside the data.
inline double scratch_cap(std::int32_t n, std::int32_t p) {
    return 6.0 * 8.0 * static_cast<double>(n) * static_cast<double>(p);
}

// Workers granted of `threads` while `shared` bytes and `each` bytes per
// worker stay within the cap; at least one always is (where one worker's
// scratch alone passes the cap, as at p = 1, the search still runs, on one).
// Where even those cannot be had, the search asks again with fewer.
inline std::int32_t workers_within_cap(std::int32_t n, std::int32_t p, double shared, double each,
                                       std::int32_t threads) {
    const double fits = std::floor((scratch_cap(n, p) - shared) / each);
    const double granted = std::max(1.0, fits);
    return static_cast<std::int32_t>(std::min(static_cast<double>(std::max(threads, 1)), granted));
}

}  // namespace vorn

#endif
