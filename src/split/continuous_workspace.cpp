#include "split/continuous_workspace.hpp"

#include "foundation/page_touch.hpp"

namespace vorn {

bool ContinuousMemory::allocate(std::int32_t n, std::int32_t p, Workers workers) {
    n_ = n;
    p_ = p;
    workers_ = workers;
    const auto rows = static_cast<std::size_t>(n);
    if (!cells_.allocate_paged(shifted_cells(n, p)) || !r_.allocate(rows) ||
        !centres_.allocate(static_cast<std::size_t>(p)) || !table_.allocate(static_cast<std::size_t>(p)) ||
        !index_.allocate(rows))
        return false;
    const std::int32_t count = workers.count;
    if (!passes_.allocate(static_cast<std::size_t>(count))) return false;
    // Batches of split variables save memory traffic on one thread; on
    // several, each worker takes one variable at a time in less memory.
    const std::int32_t batch = count == 1 ? pass_batch(p) : 1;
    PageTouch touch;
    for (std::int32_t w = 0; w < count; ++w) {
        if (!passes_[static_cast<std::size_t>(w)].allocate(n, panel_width(p), batch)) return false;
        passes_[static_cast<std::size_t>(w)].touch_later(touch);
    }
    return touch.touch(workers);
}

ContinuousWorkspace ContinuousMemory::workspace() {
    ContinuousWorkspace w;
    w.shifted = shifted_node_view(n_, p_, cells_.get(), r_.get(), centres_.get());
    w.table = table_.get();
    w.index = index_.get();
    w.passes = passes_.get();
    w.workers = workers_;
    return w;
}

}  // namespace vorn
