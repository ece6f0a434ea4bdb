// What a call ended in: one vocabulary for the tree engine, the split
// search and the host glue. The values are those of the engine's C
// interface (vorn_status), which the glue passes on unchanged.
#ifndef VORN_FOUNDATION_STATUS_HPP
#define VORN_FOUNDATION_STATUS_HPP

#include <cstdint>

namespace vorn {

enum class Status : std::int32_t {
    ok = 0,
    invalid_input = 1,   // refused before any other work
    out_of_memory = 2,   // scratch could not be had
    node_too_large = 3,  // declined by the fast search and too large for the straightforward one
    cancelled = 4,       // the host asked the call to stop
    internal_error = 5,  // a failure nothing foresaw
};

// "ok", "invalid input", ...: static strings, also for values outside the list.
const char *status_name(Status status);

}  // namespace vorn

#endif
