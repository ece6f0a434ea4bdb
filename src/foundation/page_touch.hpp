// The first touch of large fresh scratch tables, as units of work of their
// own. A fresh block gets its pages (and the kernel zeroes them) on the first
// write to each; a table of hundreds of megabytes first written inside one
// unit of work would make that unit long, and a call stopped meanwhile would
// wait for it. Touched here a few megabytes per item, on the call's workers,
// the same pages cost the same time in units that stop promptly.
#ifndef VORN_FOUNDATION_PAGE_TOUCH_HPP
#define VORN_FOUNDATION_PAGE_TOUCH_HPP

#include <cstddef>
#include <vector>

#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn {

class PageTouch {
public:
    template <typename T>
    void add(const ScratchBlock<T> &block) {
        add(block.get(), block.size() * sizeof(T));
    }
    void add(void *block, std::size_t bytes);
    // Writes a byte of every page of every block added; the contents of the
    // blocks are undefined afterwards. False when the call was stopped.
    bool touch(Workers workers);

private:
    struct Region {
        char *first;
        std::size_t bytes;
    };
    std::vector<Region> regions_;
};

}  // namespace vorn

#endif
