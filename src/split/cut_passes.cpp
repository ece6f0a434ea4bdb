/*
 * Backs the cut pass with each worker's buffers and with the interval built for a cut that gets
 * past the ceiling.
 */
#include "split/cut_passes.hpp"

#include <cstdint>

namespace vorn {

bool PassMemory::allocate(std::int32_t rows, std::int32_t width) {
    n = rows;
    const auto count = static_cast<std::size_t>(rows);
    // A false return can leave some blocks unallocated although n is already set, so the memory is
    // usable only after true.
    return order.allocate_paged(count) && sorted.allocate_paged(count) &&
           sums.allocate(2 * static_cast<std::size_t>(width) + 16);
}

void PassMemory::touch_later(PageTouch &touch) const {
    touch.add(order);
    touch.add(sorted);
}

double *PassMemory::sum_vectors() const {
    const auto address = reinterpret_cast<std::uintptr_t>(sums.get());
    // Rounds up to a multiple of 64: address 4104 becomes 4160, and the 56 bytes skipped fit in
    // the 16 spare doubles that allocate adds.
    return reinterpret_cast<double *>((address + 63) / 64 * 64);
}

namespace cut_pass_detail {

CutEstimate estimate_of(std::int32_t left, std::int32_t n, double left_z, double right_z, double left_ssa,
                        double right_ssa, double a, const BoundConstants &constants) {
    const double left_size = static_cast<double>(left), right_size = static_cast<double>(n - left);
    const double e =
        cut_bound(left_size, right_size, static_cast<double>(n), left_z, right_z, left_ssa, right_ssa, constants);
    const double w = widened_bound(e, a, constants.slack);
    return CutEstimate{left, a, a - w, a + w, left_z, right_z, left_ssa, right_ssa};
}

}  // namespace cut_pass_detail

}  // namespace vorn
