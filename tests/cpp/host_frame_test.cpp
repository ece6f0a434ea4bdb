/*
 * Checks that NodeTables, sized at construction and filled by fill_node_tables, holds column-major
 * data both by row and by column with every bit kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bits.hpp"
#include "foundation/host_frame.hpp"

namespace {

TEST(HostFrame, RowAndColumnTablesOfAThreeByTwoMatrix) {
    // Column-major: row 1 is data[1] and data[1 + 3], that is 2 and 5.
    const double data[6] = {1, 2, 3, 4, 5, 6};
    vorn::NodeTables t(3, 2);
    ASSERT_TRUE(t.complete());
    vorn::fill_node_tables(t, data);
    const double rows[3][2] = {{1, 4}, {2, 5}, {3, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(t.rows[i][j], rows[i][j]);
            EXPECT_EQ(t.columns[j][i], rows[i][j]);
        }
}

TEST(HostFrame, ValuesMoveBitForBit) {
    // A NaN compares unequal to itself and -0.0 equal to 0.0, so only comparing bits can show a
    // lost payload or sign.
    const double nan_with_payload = std::bit_cast<double>(0x7ff80000deadbeefULL);
    const double data[4] = {-0.0, nan_with_payload, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min()};
    vorn::NodeTables t(2, 2);
    vorn::fill_node_tables(t, data);
    EXPECT_SAME_BITS(t.columns[0][0], -0.0);
    EXPECT_SAME_BITS(t.columns[0][1], nan_with_payload);
    EXPECT_SAME_BITS(t.rows[0][1], data[2]);
    EXPECT_SAME_BITS(t.rows[1][1], data[3]);
}

TEST(HostFrame, DegenerateSizes) {
    const double one = 7.25;
    vorn::NodeTables single(1, 1);
    vorn::fill_node_tables(single, &one);
    EXPECT_EQ(single.rows[0][0], 7.25);
    EXPECT_EQ(single.columns[0][0], 7.25);

    // No observations: two rows without cells, nothing read from the data.
    vorn::NodeTables empty(0, 2);
    EXPECT_TRUE(empty.complete());
    vorn::fill_node_tables(empty, nullptr);

    // A negative row count leaves rows null yet complete() true, so a null table alone is no sign
    // of a failed allocation.
    vorn::NodeTables negative(-4, 3);
    EXPECT_EQ(negative.rows, nullptr);
    EXPECT_TRUE(negative.complete());
    vorn::fill_node_tables(negative, nullptr);
}

}  // namespace
