#include "split/child_passes.hpp"

#include <algorithm>
#include <cstddef>

#include "split/compensated_sum.hpp"
#include "split/cut_passes.hpp"
#include "split/lane_vectors.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

bool ChildPassMemory::allocate(std::int32_t rows, std::int32_t width) {
    const auto count = static_cast<std::size_t>(rows);
    return order.allocate(count) && sorted.allocate(count) && left_h.allocate(count + 1) &&
           right_h.allocate(count + 1) && left_z.allocate(count + 1) &&
           sums.allocate(3 * static_cast<std::size_t>(width));
}

namespace {

// The four lanes of 0 and 1 that each half byte of observed lanes stands for.
struct ObservedQuarters {
    alignas(32) double lanes[16][4];
    constexpr ObservedQuarters() : lanes{} {
        for (int mask = 0; mask < 16; ++mask)
            for (int t = 0; t < 4; ++t) lanes[mask][t] = (mask >> t) & 1 ? 1.0 : 0.0;
    }
};
constexpr ObservedQuarters observed_quarters{};

// One pass over positions 0..n-1 of the order, forward or backward: after
// each row joins the running sums, H of the child it completes into h, by
// that child's cut's left size. Counted: each lane's count of observed rows
// beside it, and each square divided by its lane's count.
template <bool Counted>
void one_pass(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order, std::int32_t n,
              bool forward, double *h, double *sums) {
    const auto width = static_cast<std::size_t>(node.width);
    const std::size_t vectors = width / 4, bytes = (width + 7) / 8;
    const std::int32_t p = node.p;
    const std::size_t z_vector = static_cast<std::size_t>(p / 4);
    lane_bits4 variables_of_z{};
    for (int t = 0; t < 4; ++t) variables_of_z[t] = t < p % 4 ? -1 : 0;
    double *hi = sums, *lo = sums + width, *counts = sums + 2 * width;
    std::fill(sums, sums + 3 * width, 0.0);
    const std::int32_t lines = (node.width * 8 + 63) / 64;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t position = forward ? k : n - 1 - k;
#if defined(__GNUC__)
        if (k + prefetch_distance < n) {
            const std::int32_t ahead = forward ? position + prefetch_distance : position - prefetch_distance;
            const double *row = node.row(order[ahead]);
            for (std::int32_t l = 0; l < lines; ++l) __builtin_prefetch(row + 8 * l);
            if (Counted) __builtin_prefetch(observed + static_cast<std::size_t>(order[ahead]) * bytes);
        }
#endif
        const double *row = node.row(order[position]);
        const std::uint8_t *seen = Counted ? observed + static_cast<std::size_t>(order[position]) * bytes : nullptr;
        lanes4 squares{};
        for (std::size_t v = 0; v < vectors; ++v) {
            lanes4 h, l, x;
            load_lanes(h, hi + 4 * v);
            load_lanes(l, lo + 4 * v);
            load_lanes(x, row + 4 * v);
            add_compensated(h, l, x);
            store_lanes(hi + 4 * v, h);
            store_lanes(lo + 4 * v, l);
            lanes4 sum = h + l;
            if (v == z_vector) keep_lanes(sum, variables_of_z);
            if constexpr (Counted) {
                lanes4 c, one;
                load_lanes(c, counts + 4 * v);
                load_lanes(one, observed_quarters.lanes[(seen[v / 2] >> (4 * (v % 2))) & 15]);
                c += one;
                store_lanes(counts + 4 * v, c);
                // A comparison gives -1 in the lanes where it holds: a count
                // of 0 (its sum exactly 0) divides as 1.
                const lanes4 divisor = c - __builtin_convertvector(c < 0.5, lanes4);
                squares += sum * sum / divisor;
            } else {
                squares += sum * sum;
            }
        }
        // Forward: the left child of size position + 1; backward: the right
        // child from `position`, whose cut has left size position.
        h[forward ? position + 1 : position] = lane_sum(squares);
    }
}

}  // namespace

VORN_VECTOR_CLONES
void child_square_sums(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                       std::int32_t n, ChildPassMemory &memory) {
    if (observed != nullptr) {
        one_pass<true>(node, observed, order, n, true, memory.left_h.get(), memory.sums.get());
        one_pass<true>(node, observed, order, n, false, memory.right_h.get(), memory.sums.get());
        return;
    }
    one_pass<false>(node, nullptr, order, n, true, memory.left_h.get(), memory.sums.get());
    one_pass<false>(node, nullptr, order, n, false, memory.right_h.get(), memory.sums.get());
}

}  // namespace vorn
