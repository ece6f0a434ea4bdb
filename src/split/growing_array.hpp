// A growable array of trivially copyable items on malloc/realloc: a failed
// growth is recorded instead of thrown, so that a search can fall back.
#ifndef VORN_SPLIT_GROWING_ARRAY_HPP
#define VORN_SPLIT_GROWING_ARRAY_HPP

#include <cstddef>
#include <cstdlib>
#include <type_traits>

namespace vorn {

template <typename T>
struct GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);
    T *items = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool failed = false;

    GrowingArray() = default;
    GrowingArray(const GrowingArray &) = delete;
    GrowingArray &operator=(const GrowingArray &) = delete;
    ~GrowingArray() { std::free(items); }

    void push(const T &item) {
        if (failed) return;
        if (size == capacity) {
            const std::size_t grown = capacity == 0 ? 64 : 2 * capacity;
            void *block = std::realloc(items, grown * sizeof(T));
            if (block == nullptr) {
                failed = true;
                return;
            }
            items = static_cast<T *>(block);
            capacity = grown;
        }
        items[size++] = item;
    }
    T &operator[](std::size_t i) { return items[i]; }
    const T &operator[](std::size_t i) const { return items[i]; }
};

}  // namespace vorn

#endif
