// The checks the engine makes before any other work.
#ifndef VORN_TREE_TREE_INPUT_HPP
#define VORN_TREE_TREE_INPUT_HPP

#include <cstdint>
#include <string>

#include "tree/tree_engine.hpp"

namespace vorn::tree {

// False, with the reason in `message`, for input the engine refuses.
bool valid_input(const double *data, std::int32_t n, std::int32_t p, const TreeControl &control,
                 std::string &message);

}  // namespace vorn::tree

#endif
