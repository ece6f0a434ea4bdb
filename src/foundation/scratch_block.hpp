// Scratch memory owned by the call that allocates it: one block, released by
// the destructor. Allocation reports failure instead of throwing, so that a
// call can refuse or fall back. A block that is not wanted stays empty; a
// wanted block that could not be had is "missing".
#ifndef VORN_FOUNDATION_SCRATCH_BLOCK_HPP
#define VORN_FOUNDATION_SCRATCH_BLOCK_HPP

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace vorn {

// Large tables that are read a row at a time in scattered order are asked
// for on huge pages, which spare most of the address-translation misses.
// The block is an ordinary heap block for free().
void *allocate_paged(std::size_t bytes);

template <typename T>
class ScratchBlock {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ScratchBlock() = default;
    // A zeroed block of `count` elements.
    explicit ScratchBlock(std::size_t count) { allocate_zeroed(count); }
    ScratchBlock(bool wanted, std::size_t count) {
        if (wanted) allocate_zeroed(count);
    }
    ScratchBlock(const ScratchBlock &) = delete;
    ScratchBlock &operator=(const ScratchBlock &) = delete;
    ScratchBlock(ScratchBlock &&other) noexcept
        : items_(std::exchange(other.items_, nullptr)), size_(std::exchange(other.size_, 0)),
          wanted_(std::exchange(other.wanted_, false)) {}
    ScratchBlock &operator=(ScratchBlock &&other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(wanted_, other.wanted_);
        return *this;
    }
    ~ScratchBlock() { std::free(items_); }

    // False, holding nothing, when the memory cannot be had. Zero elements
    // still make a block of one, so that null always means a failure.
    bool allocate(std::size_t count) { return take(std::malloc(bytes(count)), count); }
    bool allocate_zeroed(std::size_t count) {
        return take(std::calloc(count == 0 ? 1 : count, sizeof(T)), count);
    }
    bool allocate_paged(std::size_t count) { return take(vorn::allocate_paged(bytes(count)), count); }

    bool missing() const { return wanted_ && items_ == nullptr; }
    bool present() const { return items_ != nullptr; }
    T *get() const { return items_; }
    std::size_t size() const { return size_; }
    T &operator[](std::size_t i) const { return items_[i]; }

private:
    static std::size_t bytes(std::size_t count) { return (count == 0 ? 1 : count) * sizeof(T); }
    bool take(void *block, std::size_t count) {
        std::free(items_);
        items_ = static_cast<T *>(block);
        size_ = items_ == nullptr ? 0 : count;
        wanted_ = true;
        return items_ != nullptr;
    }

    T *items_ = nullptr;
    std::size_t size_ = 0;
    bool wanted_ = false;
};

}  // namespace vorn

#endif
