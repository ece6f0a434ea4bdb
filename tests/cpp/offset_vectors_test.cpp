/*
 * Checks where the offset vectors place their handle and how large a block they request. A range
 * lo..hi asks for hi - lo + 2 elements, and the handle is set so that v[lo - 1] is the block's
 * first element. The same lo must therefore go to offset_block and to the free function, since the
 * block's address is worked out from it.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>

#include "address_sanitizer.hpp"
#include "foundation/offset_vectors.hpp"
#include "vorn.h"

namespace {

// The block behind a handle is what malloc gave; its usable size is at least
// the request (exactly the request under AddressSanitizer, which turns a
// zero-byte request into one byte).
template <typename T>
void expect_block_holds(T *handle, std::int32_t lo, std::size_t elements) {
    // malloc_usable_size needs the address malloc returned, which the handle equals only when lo
    // is 1.
    void *block = vorn::offset_block(handle, lo);
    const std::size_t usable = malloc_usable_size(block);
#if defined(VORN_ADDRESS_SANITIZER)
    EXPECT_EQ(usable, elements == 0 ? 1 : elements * sizeof(T));
#else
    EXPECT_GE(usable, elements * sizeof(T));
#endif
}

TEST(OffsetVectors, OneBasedIntegerVectorIsTheBlockItself) {
    int32_t *v = ivector(1, 50);
    EXPECT_EQ(static_cast<void *>(v), vorn::offset_block(v, 1));
    expect_block_holds(v, 1, 51);
    for (int32_t i = 1; i <= 50; ++i) v[i] = -i;
    EXPECT_EQ(v[50], -50);
    free_ivector(v, 1);
}

TEST(OffsetVectors, ZeroBasedDoubleVectorIsTheBlockPlusOne) {
    const int32_t k = 7;
    double *v = dvector(0, k);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(vorn::offset_block(v, 0)) + sizeof(double),
              reinterpret_cast<std::uintptr_t>(v));
    // Indices 0..7 are eight elements, and the spare one in front makes nine.
    expect_block_holds(v, 0, k + 2);
    for (int32_t i = 0; i <= k; ++i) v[i] = i * 0.5;
    EXPECT_EQ(v[k], 3.5);
    free_dvector(v, 0);
}

TEST(OffsetVectors, EmptyRangeStillHoldsOneElement) {
    // For 5..4 the request is 4 - 5 + 2 = 1 element, reached as v[4].
    uint32_t *v = lvector(5, 4);
    EXPECT_EQ(static_cast<void *>(&v[4]), vorn::offset_block(v, 5));
    expect_block_holds(v, 5, 1);
    v[4] = 0xdeadbeefu;
    EXPECT_EQ(v[4], 0xdeadbeefu);
    free_lvector(v, 5);
}

TEST(OffsetVectors, ZeroElementRequestIsMovedBackByLoMinusOne) {
    double *v = dvector(3, 1);
    // With lo = 3 the handle lies two elements before the block, so the addresses are compared as
    // integers.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(vorn::offset_block(v, 3)),
              reinterpret_cast<std::uintptr_t>(v) + 2 * sizeof(double));
    expect_block_holds(v, 3, 0);
    free_dvector(v, 3);
}

TEST(OffsetVectors, NegativeLowerIndexShiftsForward) {
    int32_t *v = ivector(-3, 3);
    // The request is 3 + 3 + 2 = 8 elements, the spare one being v[-4].
    expect_block_holds(v, -3, 8);
    for (int32_t i = -3; i <= 3; ++i) v[i] = i;
    EXPECT_EQ(v[-3] + v[3], 0);
    EXPECT_EQ(static_cast<void *>(&v[-4]), vorn::offset_block(v, -3));
    free_ivector(v, -3);
}

}  // namespace
