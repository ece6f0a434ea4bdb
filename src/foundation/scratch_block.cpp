/*
 * Requests of at least 4 MiB get blocks aligned to 2 MiB huge pages; smaller ones go to malloc,
 * and null reports failure.
 */
#include "foundation/scratch_block.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorn {

void *allocate_paged(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = std::size_t{1} << 21;
    if (bytes >= 2 * huge_page) {
        void *block = nullptr;
        // For example, 5 MiB is rounded up to 6 MiB.
        const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        if (posix_memalign(&block, huge_page, rounded) != 0) return nullptr;
        madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(bytes);
}

}  // namespace vorn
