// The engine's C control (vorn/tree.h) read into its own, for every routine
// of the C interface that takes one.
#ifndef VORN_TREE_C_CONTROL_HPP
#define VORN_TREE_C_CONTROL_HPP

#include <cstdint>

#include "foundation/status.hpp"
#include "tree/tree_engine.hpp"
#include "vorn/tree.h"

namespace vorn::tree {

// A control of an earlier version as a whole one, its later fields at their
// defaults (in `full`); any other control as it is.
const vorn_tree_control *full_control(const vorn_tree_control *given, vorn_tree_control &full);

// The control of data of p variables, checked field by field; invalid_input (or
// out_of_memory) with the reason in `message` when it is refused. The checks
// that need the data are the engine's.
Status read_control(const vorn_tree_control *c, std::int32_t p, TreeControl &control,
                    vorn_message *message);

}  // namespace vorn::tree

#endif
