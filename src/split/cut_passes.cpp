#include "split/cut_passes.hpp"

namespace vorn {

bool PassMemory::allocate(std::int32_t rows, std::int32_t lanes, std::int32_t variables, bool counted) {
    n = rows;
    width = lanes;
    batch = variables;
    const auto count = static_cast<std::size_t>(rows), cuts = count + 1;
    const auto k = static_cast<std::size_t>(variables);
    return lines.allocate_paged(count * static_cast<std::size_t>(lanes)) && left_z.allocate(cuts) &&
           left_h.allocate(k * cuts) && right_h.allocate(k * cuts) && orders.allocate(k * count) &&
           sorted.allocate(k * count) &&
           (!counted || flags.allocate(count));
}

void PassMemory::touch_later(PageTouch &touch) const {
    touch.add(lines);
    touch.add(left_z);
    touch.add(left_h);
    touch.add(right_h);
    touch.add(orders);
    touch.add(sorted);
}

}  // namespace vorn
