// An allocator interposed in the test binary: malloc, calloc, realloc, free,
// posix_memalign and their aligned relatives go through it to glibc. While
// armed it counts the allocations of the call under test, fails the k-th one
// (or the k-th and every later one), and tracks the blocks made while armed,
// so that one still live at disarming is a leak.
#ifndef VORN_TESTS_ALLOC_FAILING_ALLOCATOR_HPP
#define VORN_TESTS_ALLOC_FAILING_ALLOCATOR_HPP

#include <cstddef>

namespace vorn::alloc_test {

enum class Shortage {
    only_kth,       // only the k-th allocation fails
    kth_onwards,    // the k-th and every later allocation fail
    first_and_kth,  // the first and the k-th fail: a fallback's own allocations
};

// Counts the allocations from now on, failing as the shortage says (k >= 1).
void arm(long fail_at, Shortage shortage);

struct ArmedCall {
    long allocations;   // allocation requests made while armed
    bool forced;        // at least one of them was made to fail
    bool reached;       // the k-th request was made
    long live_blocks;   // blocks made while armed and not released
    std::size_t live_bytes;
    std::size_t peak_bytes;  // the most bytes live at once while armed
};
ArmedCall disarm();

}  // namespace vorn::alloc_test

#endif
