/*
 * Checks the row-pointer matrices: each row is its own zeroed block, and the free functions take
 * the row count given at allocation. matrix_is_complete tells a usable matrix from one with a
 * missing table or row.
 */
#include <gtest/gtest.h>

#include "bits.hpp"
#include "foundation/row_matrices.hpp"
#include "vorn.h"

namespace {

TEST(RowMatrices, RowsAreSeparateZeroedBlocks) {
    double **m = alloc2dd(3, 2);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 3; ++r) {
        ASSERT_NE(m[r], nullptr);
        for (int c = 0; c < 2; ++c) EXPECT_SAME_BITS(m[r][c], 0.0);
    }
    EXPECT_NE(m[0], m[1]);
    m[2][1] = 4.5;
    EXPECT_TRUE(vorn::matrix_is_complete(m, 3, 2));
    free2dd(m, 3);

    float **f = alloc2df(2, 3);
    ASSERT_NE(f, nullptr);
    // Comparing bits rather than values would also reject a negative zero.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(std::bit_cast<std::uint32_t>(f[r][c]), 0u);
    f[1][2] = 1.5f;
    free2df(f, 2);
}

TEST(RowMatrices, NonPositiveCounts) {
    double **no_rows = alloc2dd(0, 5);
    EXPECT_TRUE(vorn::matrix_is_complete(no_rows, 0, 5));
    free2dd(no_rows, 0);

    // A negative row count yields null, and both free functions accept null whatever count comes
    // with it.
    EXPECT_EQ(alloc2dd(-1, 5), nullptr);
    EXPECT_EQ(alloc2df(-7, 1), nullptr);
    free2dd(nullptr, 3);
    free2df(nullptr, -1);

    double **empty_rows = alloc2dd(2, 0);
    ASSERT_NE(empty_rows, nullptr);
    EXPECT_TRUE(vorn::matrix_is_complete(empty_rows, 2, 0));
    free2dd(empty_rows, 2);
}

TEST(RowMatrices, IncompleteMatricesAreRecognised) {
    double row[2] = {0.0, 0.0};
    double *rows[2] = {row, nullptr};
    EXPECT_FALSE(vorn::matrix_is_complete(rows, 2, 2));
    // Only the rows within the given count are examined, so the null second row does not matter
    // here.
    EXPECT_TRUE(vorn::matrix_is_complete(rows, 1, 2));
    EXPECT_FALSE(vorn::matrix_is_complete(static_cast<double **>(nullptr), 1, 2));
    // Rows without cells may legitimately be null.
    EXPECT_TRUE(vorn::matrix_is_complete(rows, 2, 0));
}

}  // namespace
