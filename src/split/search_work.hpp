// How much work the search of one node is, in passes over one value, for
// granting it workers (foundation/worker_threads.hpp). Both fast searches
// pass, for each of the p split variables, over the node's m observations of
// every variable: about m p^2 in all.
#ifndef VORN_SPLIT_SEARCH_WORK_HPP
#define VORN_SPLIT_SEARCH_WORK_HPP

#include <cstdint>

namespace vorn {

inline double node_search_work(std::int32_t m, std::int32_t p) {
    return static_cast<double>(m) * static_cast<double>(p) * static_cast<double>(p);
}

}  // namespace vorn

#endif
