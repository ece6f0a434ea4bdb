// Ascending order of one variable's values for the filter, by a radix sort on
// the values' bits. The filter needs only the sorted sequence of values and
// which observations lie below each admissible cut; both depend on the values
// alone, not on how equal values are ordered, so any correct sort will do.
#ifndef VORN_SPLIT_VALUE_ORDER_HPP
#define VORN_SPLIT_VALUE_ORDER_HPP

#include <cstdint>

namespace vorn {

struct SortRecord {
    std::uint64_t key;
    std::uint64_t index;
};

struct ValueOrderScratch {
    std::int32_t n = 0;
    SortRecord *records = nullptr;   // n: the sort's own buffer
    SortRecord *spare = nullptr;     // n: its second buffer, owned or lent
    bool owns_spare = false;
    std::uint32_t *counts = nullptr; // one histogram per digit
};

// `lent`, when given, is memory of at least n records that the caller does
// not use while a sort runs; the sort then needs only one buffer of its own.
bool allocate_value_order(ValueOrderScratch &scratch, std::int32_t n, void *lent = nullptr);
void release_value_order(ValueOrderScratch &scratch);

// values[0..n-1], none NaN, into order[0..n-1] (0-based observation numbers)
// and sorted[0..n-1] = values[order[r]], ascending. -0 sorts before +0, which
// compare equal and so never delimit a cut.
void ascending_order(const double *values, ValueOrderScratch &scratch, std::uint32_t *order,
                     double *sorted);

}  // namespace vorn

#endif
