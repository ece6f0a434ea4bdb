// Index sort: fills index[1..n] with the positions 1..n ordered so that the
// values they point to ascend. Quicksort on the index with a median-of-three
// entry, an explicit work stack, the smaller part sorted first and straight
// insertion for ranges of at most seven positions. The order it produces,
// ties and NaN included, is part of the contract: the split search sums the
// values in this order. Every comparison keeps its exact form (strict or not,
// negated or not), since that decides where equal values and NaN go.
//
// Positions, and the sum of two positions, are 32-bit unsigned; n is at most
// 2^31 - 1, so neither wraps.
#include <cstdint>
#include <utility>

#include "ordering/index_sort.hpp"
#include "vorn.h"

namespace {

// A range with last - first below this (at most seven positions) goes to
// straight insertion.
constexpr std::uint32_t kInsertionSpan = 7;
// Work stack positions 1..kStackSize, two per pending range.
constexpr std::int32_t kStackSize = 50;

// Straight insertion of index[first..last]: an entry moves in front of every
// entry whose value is greater than its own or unordered with it.
void insertion_sort(const double *values, std::uint32_t *index, std::uint32_t first,
                    std::uint32_t last) {
    for (std::uint32_t p = first + 1; p <= last; ++p) {
        const std::uint32_t t = index[p];
        const double a = values[t];
        std::uint32_t q = p - 1;
        // first >= 1, so q stops at first - 1 without wrapping.
        while (q >= first && !(values[index[q]] <= a)) {
            index[q + 1] = index[q];
            --q;
        }
        index[q + 1] = t;
    }
}

struct PartitionEnd {
    std::uint32_t i;  // first position of the right part
    std::uint32_t j;  // position of the partitioning entry; the left part ends at j - 1
};

// Median-of-three partition of index[first..last] (at least eight positions).
// After the three exchanges V(first) is not greater than the partitioning
// value and V(last) not less, so neither scan can leave the range, NaN or not.
PartitionEnd partition(const double *values, std::uint32_t *index, std::uint32_t first,
                       std::uint32_t last) {
    const std::uint32_t m = (first + last) >> 1;
    std::swap(index[m], index[first + 1]);
    if (values[index[first]] > values[index[last]]) std::swap(index[first], index[last]);
    if (values[index[first + 1]] > values[index[last]]) std::swap(index[first + 1], index[last]);
    if (values[index[first]] > values[index[first + 1]]) std::swap(index[first], index[first + 1]);

    const std::uint32_t t = index[first + 1];
    const double a = values[t];
    std::uint32_t i = first + 1;
    std::uint32_t j = last;
    for (;;) {
        do ++i; while (values[index[i]] < a);
        do --j; while (values[index[j]] > a);
        if (j < i) break;
        std::swap(index[i], index[j]);
    }
    index[first + 1] = index[j];
    index[j] = t;
    return {i, j};
}

}  // namespace

namespace vorn {

bool index_sort(std::uint32_t n, const double *values, std::uint32_t *index, std::int32_t *stack,
                std::int32_t stack_size) {
    for (uint32_t p = 1; p <= n; ++p) index[p] = p;

    uint32_t first = 1;
    uint32_t last = n;
    int32_t top = 0;
    for (;;) {
        if (last - first < kInsertionSpan) {
            insertion_sort(values, index, first, last);
            if (top == 0) return true;
            last = static_cast<uint32_t>(stack[top]);
            first = static_cast<uint32_t>(stack[top - 1]);
            top -= 2;
            continue;
        }
        const PartitionEnd cut = partition(values, index, first, last);
        top += 2;
        // Checked before the new range is stored.
        if (top > stack_size) return false;
        // Left part first..j - 1, right part i..last; the larger one waits
        // (the right one when both are equal), which bounds the stack depth.
        if (last - cut.i + 1 >= cut.j - first) {
            stack[top] = static_cast<int32_t>(last);
            stack[top - 1] = static_cast<int32_t>(cut.i);
            last = cut.j - 1;
        } else {
            stack[top] = static_cast<int32_t>(cut.j - 1);
            stack[top - 1] = static_cast<int32_t>(first);
            first = cut.i;
        }
    }
}

void index_sort(std::uint32_t n, const double *values, std::uint32_t *index) {
    std::int32_t stack[full_stack_size + 1];
    index_sort(n, values, index, stack, full_stack_size);
}

}  // namespace vorn

// The exported sort: its work stack from ivector(1, 50), whose allocation
// failure is the library's fatal stop, and the fatal stop again when the
// stack is full (the stack is then not released).
extern "C" void indexx(uint32_t n, const double *values, uint32_t *index) {
    // n = 0 lies outside the contract; nothing is read, written or allocated.
    if (n == 0) return;

    int32_t *stack = ivector(1, kStackSize);
    if (!vorn::index_sort(n, values, index, stack, kStackSize)) nrerror("NSTACK too small in indexx.");
    free_ivector(stack, 1);
}
