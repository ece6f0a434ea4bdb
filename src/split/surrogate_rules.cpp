/*
 * Collects the kept variables' indices in the caller's scratch, sorts the indices rather than the
 * candidates, and copies the leading ones into the list.
 */
#include "split/surrogate_rules.hpp"

#include <algorithm>

namespace vorn {

void rank_surrogates(const Surrogate *candidates, const bool *kept, std::int32_t p, const LevelSide *sides,
                     std::int32_t stride, std::int32_t *order, SurrogateList &list) {
    std::int32_t count = 0;
    for (std::int32_t v = 0; v < p; ++v)
        if (kept[v]) order[count++] = v;
    // Variables are distinct, so ranks_before is a strict total order.
    std::sort(order, order + count,
              [&](std::int32_t a, std::int32_t b) { return ranks_before(candidates[a], candidates[b]); });
    list.count = std::min(count, list.capacity);
    for (std::int32_t s = 0; s < list.count; ++s) {
        const std::int32_t v = order[s];
        list.items[s] = candidates[v];
        // A cut has no level sides to copy. For a subset with v = 2, stride 5 and 3 list
        // categories, cells 10 to 12 are copied.
        if (candidates[v].subset)
            std::copy(sides + static_cast<std::size_t>(v) * stride,
                      sides + static_cast<std::size_t>(v) * stride + list.categories, list.sides_of(s));
    }
}

}  // namespace vorn
