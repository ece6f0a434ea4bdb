/*
 * Allocates the memory for searching one node and hands it out as a view of plain pointers;
 * allocate has to succeed before workspace is called.
 */
#include "split/continuous_workspace.hpp"

#include "foundation/page_touch.hpp"

namespace vorn {

bool ContinuousMemory::allocate(std::int32_t n, std::int32_t p, Workers workers) {
    n_ = n;
    p_ = p;
    workers_ = workers;
    const auto rows = static_cast<std::size_t>(n);
    const std::int32_t width = row_width(p);
    if (!cells_.allocate_paged(shifted_cells(n, p)) || !totals_.allocate(2 * static_cast<std::size_t>(width)) ||
        !centres_.allocate(static_cast<std::size_t>(p)) || !table_.allocate(static_cast<std::size_t>(p)) ||
        !index_.allocate(rows))
        return false;
    const std::int32_t count = workers.count;
    if (!passes_.allocate(static_cast<std::size_t>(count))) return false;
    PageTouch touch;
    for (std::int32_t w = 0; w < count; ++w) {
        // Workers get full-size passes of their own, so none waits for another's buffers.
        if (!passes_[static_cast<std::size_t>(w)].allocate(n, width)) return false;
        passes_[static_cast<std::size_t>(w)].touch_later(touch);
    }
    // Pages are touched once all passes are registered, and failure here fails the whole
    // allocation.
    return touch.touch(workers);
}

// The view owns nothing and must not outlive this object.
ContinuousWorkspace ContinuousMemory::workspace() {
    ContinuousWorkspace w;
    w.shifted = shifted_node_view(n_, p_, cells_.get(), totals_.get(), centres_.get());
    w.table = table_.get();
    w.index = index_.get();
    w.passes = passes_.get();
    w.workers = workers_;
    return w;
}

}  // namespace vorn
