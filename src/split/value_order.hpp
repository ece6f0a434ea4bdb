// Ascending order of one variable's values for the filter, by a radix sort on
// the values' bits. The filter needs only the sorted sequence of values and
// which observations lie below each admissible cut; both depend on the values
// alone, not on how equal values are ordered, so any correct sort will do.
#ifndef VORN_SPLIT_VALUE_ORDER_HPP
#define VORN_SPLIT_VALUE_ORDER_HPP

#include <cstdint>

#include "foundation/scratch_block.hpp"

namespace vorn {

struct SortRecord {
    std::uint64_t key;
    std::uint64_t index;
};

// The sort's two record buffers and its digit histograms, for up to n values.
struct ValueOrderScratch {
    std::int32_t n = 0;
    ScratchBlock<SortRecord> records, spare;
    ScratchBlock<std::uint32_t> counts;  // one histogram per digit

    bool allocate(std::int32_t count);
};

// values[0..n-1], none NaN, n at most the scratch's, into order[0..n-1]
// (0-based observation numbers) and sorted[0..n-1] = values[order[r]],
// ascending; equal values keep their order. -0 sorts before +0, which compare
// equal and so never delimit a cut.
void ascending_order(const double *values, std::int32_t n, ValueOrderScratch &scratch,
                     std::uint32_t *order, double *sorted);

}  // namespace vorn

#endif
