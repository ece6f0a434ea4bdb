// Each child's H = sum_v P1_v^2 from compensated running sums (P1_v, read as
// fl(hi + lo), compensated_sum.hpp) of its own shifted rows
// (shifted_node.hpp), for searches whose bound takes each child's sums on
// its own (mixed_bound.hpp): the left children's in a forward pass over a
// split variable's order, the right children's in a backward pass, each
// gathering whole rows. H's terms are added in a fixed tree (four-lane
// vectors in increasing order, then lane_sum); the lane of r and the lanes
// past it add exact zeros. The bound holds for any order of these terms.
#ifndef VORN_SPLIT_CHILD_PASSES_HPP
#define VORN_SPLIT_CHILD_PASSES_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

// One worker's memory for the passes over nodes of up to n observations
// whose rows have up to `width` lanes.
struct ChildPassMemory {
    ScratchBlock<std::uint32_t> order;  // n: the split variable's ascending order
    ScratchBlock<double> sorted;        // n: its values in that order
    ScratchBlock<double> left_h;        // n + 1, by left size L: H of the left child 1..L
    ScratchBlock<double> right_h;       // n + 1, by left size L: H of the right child L+1..n
    ScratchBlock<double> left_z;        // n + 1, by left size L: Z of the left child
    ScratchBlock<double> sums;          // 3 width: the running sums, and the lanes' counts

    bool allocate(std::int32_t rows, std::int32_t width);
};

// left_h[L] for L = 1..n and right_h[L] for L = 1..n-1 over the first n
// positions of `order` (rows of `node`).
//
// With `observed` (for each row, (width + 7) / 8 bytes, bit t % 8 of byte
// t / 8 set where lane t is observed; a missing value's lane holds y = 0),
// each lane's count N_v of observed rows runs beside its sum, as a whole
// number in a double, and H = sum_v P1_v^2 / N_v (a lane observed on none of
// the child's rows adds its exact 0, divided by 1): a product and a division
// for each term, added in the same tree.
void child_square_sums(const ShiftedNode &node, const std::uint8_t *observed, const std::uint32_t *order,
                       std::int32_t n, ChildPassMemory &memory);

}  // namespace vorn

#endif
