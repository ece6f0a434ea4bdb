// The checks the engine makes before any other work.
#ifndef VORN_TREE_TREE_INPUT_HPP
#define VORN_TREE_TREE_INPUT_HPP

#include <cstdint>
#include <cstddef>

#include "foundation/worker_threads.hpp"
#include "tree/tree_engine.hpp"

namespace vorn::tree {

// Room for the reason the engine gives.
inline constexpr std::size_t reason_size = 160;

// False, with the reason in `reason`, for input the engine refuses. The
// values are scanned on as many of `workers` as their number keeps busy;
// a scan that was stopped is not finished and says nothing.
bool valid_input(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control, Workers workers,
                 char (&reason)[reason_size]);

// Whether any value is NaN, scanned on as many of `workers` as keep busy;
// false also when the scan was stopped.
bool any_missing_value(const double *data, std::int32_t n, std::int32_t p, Workers workers);

}  // namespace vorn::tree

#endif
