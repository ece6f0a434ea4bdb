/*
 * Gives each status its text; the switch has no default, so a value outside the list reaches the
 * return after it.
 */
#include "foundation/status.hpp"

namespace vorn {

const char *status_name(Status status) {
    switch (status) {
    case Status::ok: return "ok";
    case Status::invalid_input: return "invalid input";
    case Status::out_of_memory: return "out of memory";
    case Status::node_too_large: return "node too large";
    case Status::cancelled: return "cancelled";
    case Status::internal_error: return "internal error";
    }
    return "unknown status";
}

}  // namespace vorn
