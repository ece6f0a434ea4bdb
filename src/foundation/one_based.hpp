// A 0-based array seen from one element before its start, so that position r
// addresses element r - 1. Formed in integer arithmetic, since the pointer
// itself lies outside the array.
#ifndef VORN_FOUNDATION_ONE_BASED_HPP
#define VORN_FOUNDATION_ONE_BASED_HPP

#include <cstdint>

namespace vorn {

template <typename T>
T *one_based(T *zero_based) {
    return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(zero_based) - sizeof(T));
}

}  // namespace vorn

#endif
