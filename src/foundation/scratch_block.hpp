// A zeroed block of scratch owned for the length of one call and released by
// its destructor. A block that is not wanted stays empty; a wanted block that
// could not be had is "missing", and the call that owns it refuses.
#ifndef VORN_FOUNDATION_SCRATCH_BLOCK_HPP
#define VORN_FOUNDATION_SCRATCH_BLOCK_HPP

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace vorn {

template <typename T>
class ScratchBlock {
    static_assert(std::is_trivial_v<T>);

public:
    ScratchBlock() = default;
    // Zero elements still make a block of one, so that null always means
    // the allocation failed.
    explicit ScratchBlock(std::size_t count)
        : data_(static_cast<T *>(std::calloc(count == 0 ? 1 : count, sizeof(T)))),
          wanted_(true) {}
    ScratchBlock(bool wanted, std::size_t count)
        : ScratchBlock(wanted ? ScratchBlock(count) : ScratchBlock()) {}
    ~ScratchBlock() { std::free(data_); }

    ScratchBlock(ScratchBlock &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          wanted_(std::exchange(other.wanted_, false)) {}
    ScratchBlock &operator=(ScratchBlock &&other) noexcept {
        std::swap(data_, other.data_);
        std::swap(wanted_, other.wanted_);
        return *this;
    }
    ScratchBlock(const ScratchBlock &) = delete;
    ScratchBlock &operator=(const ScratchBlock &) = delete;

    bool missing() const { return wanted_ && data_ == nullptr; }
    bool present() const { return data_ != nullptr; }
    T *get() { return data_; }
    const T *get() const { return data_; }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }

private:
    T *data_ = nullptr;
    bool wanted_ = false;
};

}  // namespace vorn

#endif
