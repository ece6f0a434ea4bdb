#include "foundation/page_touch.hpp"

#include <new>

namespace vorn {

namespace {

// Four megabytes per item; a byte every 4096, the smallest page size.
constexpr std::size_t item_bytes = std::size_t{1} << 22;
constexpr std::size_t page_bytes = 4096;

}  // namespace

void PageTouch::add(void *block, std::size_t bytes) {
    // Small blocks are left to their first use; so is a block that cannot
    // be listed: touching is only ever a head start.
    if (block == nullptr || bytes < item_bytes) return;
    try {
        regions_.push_back({static_cast<char *>(block), bytes});
    } catch (const std::bad_alloc &) {
    }
}

bool PageTouch::touch(Workers workers) {
    std::size_t items = 0;
    double bytes = 0.0;
    for (const Region &r : regions_) {
        items += (r.bytes + item_bytes - 1) / item_bytes;
        bytes += static_cast<double>(r.bytes);
    }
    // A page's first touch costs about as much as a pass over its values.
    return share_work(items, workers.for_work(bytes / 8.0), [&](std::size_t item, std::int32_t) {
        std::size_t region = 0;
        for (std::size_t in_region = (regions_[0].bytes + item_bytes - 1) / item_bytes; item >= in_region;
             in_region = (regions_[region].bytes + item_bytes - 1) / item_bytes) {
            item -= in_region;
            ++region;
        }
        const Region &r = regions_[region];
        const std::size_t offset = item * item_bytes;
        const std::size_t end = r.bytes - offset < item_bytes ? r.bytes : offset + item_bytes;
        volatile char *first = r.first;
        for (std::size_t at = offset; at < end; at += page_bytes) first[at] = 0;
    });
}

}  // namespace vorn
