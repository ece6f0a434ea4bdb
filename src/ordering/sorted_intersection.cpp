// Common elements of two ascending arrays by one merge walk. An equal pair
// uses up one element of each array, so a shared value is written as often as
// it occurs in the array holding it fewer times. The result is the position in
// the first array where the walk ended, not the number of elements written.
#include <cstdint>

#include "vorn.h"

extern "C" int32_t intersection(const int32_t *first, const int32_t *second, int32_t m,
                                int32_t n, int32_t *output) {
    int32_t i = 0;
    int32_t j = 0;
    int32_t k = 0;
    while (i < m && j < n) {
        if (first[i] < second[j]) {
            ++i;
        } else if (first[i] > second[j]) {
            ++j;
        } else {
            output[k] = second[j];
            ++k;
            ++i;
            ++j;
        }
    }
    return i;
}
