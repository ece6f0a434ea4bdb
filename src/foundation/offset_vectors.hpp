// Offset vectors: one malloc block of hi - lo + 2 elements, reached through a
// handle that is the block's address moved back by lo - 1 elements.
#ifndef VORN_FOUNDATION_OFFSET_VECTORS_HPP
#define VORN_FOUNDATION_OFFSET_VECTORS_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/wrapping_count.hpp"
#include "vorn.h"

namespace vorn {

// The handle is formed in integer arithmetic: it usually points outside the
// block, which pointer arithmetic may not express.
template <typename T>
T *offset_handle(void *block, std::int32_t lo) {
    const std::intptr_t shift = (static_cast<std::intptr_t>(lo) - 1) *
                                static_cast<std::intptr_t>(sizeof(T));
    return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(block) -
                                 static_cast<std::uintptr_t>(shift));
}

template <typename T>
void *offset_block(T *handle, std::int32_t lo) {
    const std::intptr_t shift = (static_cast<std::intptr_t>(lo) - 1) *
                                static_cast<std::intptr_t>(sizeof(T));
    return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(handle) +
                                    static_cast<std::uintptr_t>(shift));
}

// Element count hi - lo + 2 in 32-bit signed arithmetic (wrapping), widened
// with its sign: a negative count becomes a size no allocator can meet.
template <typename T>
T *allocate_offset_vector(std::int32_t lo, std::int32_t hi, const char *failure_message) {
    const std::int32_t count = wrapping_count(lo, hi, 2u);
    const auto bytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(count)) * sizeof(T);
    void *block = count < 0 ? nullptr : std::malloc(bytes);
    if (block == nullptr) nrerror(failure_message);
    return offset_handle<T>(block, lo);
}

template <typename T>
void release_offset_vector(T *handle, std::int32_t lo) {
    std::free(offset_block(handle, lo));
}

}  // namespace vorn

#endif
