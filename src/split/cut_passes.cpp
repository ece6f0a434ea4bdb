#include "split/cut_passes.hpp"

#include <cstdint>

namespace vorn {

bool PassMemory::allocate(std::int32_t rows, std::int32_t width) {
    n = rows;
    const auto count = static_cast<std::size_t>(rows);
    return order.allocate(count) && sorted.allocate(count) &&
           sums.allocate(2 * static_cast<std::size_t>(width) + 16);
}

void PassMemory::touch_later(PageTouch &touch) const {
    touch.add(order);
    touch.add(sorted);
}

lanes8 *PassMemory::sum_vectors() const {
    const auto address = reinterpret_cast<std::uintptr_t>(sums.get());
    return reinterpret_cast<lanes8 *>((address + 63) / 64 * 64);
}

}  // namespace vorn
