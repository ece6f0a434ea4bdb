// An array of objects that are constructed (each worker's scratch, a search's
// candidate lists), owned by the call that makes it, and one such object. Allocation reports
// failure instead of throwing, as ScratchBlock does for plain values, so that
// a call can refuse or ask again with fewer workers.
#ifndef VORN_FOUNDATION_SCRATCH_ARRAY_HPP
#define VORN_FOUNDATION_SCRATCH_ARRAY_HPP

#include <cstddef>
#include <memory>
#include <new>

namespace vorn {

template <typename T>
class ScratchArray {
public:
    // `count` default-constructed objects (one at least, so that null always
    // means a failure); false, holding nothing, when they cannot be had.
    bool allocate(std::size_t count) {
        items_.reset(new (std::nothrow) T[count == 0 ? 1 : count]);
        size_ = items_ != nullptr ? count : 0;
        return items_ != nullptr;
    }
    void release() {
        items_.reset();
        size_ = 0;
    }

    bool present() const { return items_ != nullptr; }
    T *get() const { return items_.get(); }
    std::size_t size() const { return size_; }
    T &operator[](std::size_t i) const { return items_[i]; }

private:
    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0;
};

// One such object, owned likewise: false, holding nothing, when it cannot be
// had.
template <typename T>
bool allocate_one(std::unique_ptr<T> &owner) {
    owner.reset(new (std::nothrow) T);
    return owner != nullptr;
}

}  // namespace vorn

#endif
