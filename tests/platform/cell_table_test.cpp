/*
 * Exercises CellTable, whose constructor fixes the column count and whose rows are added one at a
 * time by appendRow, which returns the new row's index. Texts set into a cell read back byte for
 * byte, including embedded NULs, rewrites and empty texts. Cells past the appended rows or the
 * fixed columns are refused by set and read as empty. Thousands of texts of mixed lengths stay
 * intact until clear empties the table.
 */
#include "platform/cell_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kovrel::platform::CellTable;

TEST(CellTable, KeepsEachCellAndOnlyIt) {
    CellTable table(3);
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.appendRow(), 0u);
    EXPECT_EQ(table.appendRow(), 1u);
    EXPECT_TRUE(table.set(0, 2, "nop"));
    EXPECT_TRUE(table.set(1, 0, std::string("a\0b", 3)));
    EXPECT_TRUE(table.set(0, 2, "mov eax,1"));  // a cell written twice keeps the last text
    EXPECT_EQ(table.get(0, 2), "mov eax,1");
    EXPECT_EQ(table.get(1, 0), std::string("a\0b", 3));
    EXPECT_EQ(table.get(0, 0), "");
    EXPECT_TRUE(table.set(1, 0, ""));
    EXPECT_EQ(table.get(1, 0), "");
}

TEST(CellTable, RefusesCellsOutOfRange) {
    CellTable table(2);
    table.appendRow();
    // row      column
    const size_t cases[][2] = {{1, 0}, {0, 2}, {SIZE_MAX, 0}, {0, SIZE_MAX}};
    for (const auto& c : cases) {
        EXPECT_FALSE(table.set(c[0], c[1], "x")) << c[0] << "," << c[1];
        EXPECT_EQ(table.get(c[0], c[1]), "") << c[0] << "," << c[1];
    }
}

TEST(CellTable, TextsOfEveryLengthSurviveAcrossBlocks) {
    // Lengths around the one-byte and two-byte length prefixes, and one larger than a block.
    const size_t lengths[] = {1, 127, 128, 16383, 16384, 3u << 20, 5};
    CellTable table(1);
    std::vector<size_t> written;
    for (int round = 0; round < 2000; ++round) {
        for (size_t length : lengths) {
            // The 3 MiB text is written only in rounds 0, 500, 1000 and 1500, so the table ends
            // with 2000 × 6 + 4 = 12004 rows.
            if (length > 100000 && round % 500 != 0) continue;
            const size_t row = table.appendRow();
            written.push_back(length);
            ASSERT_TRUE(table.set(row, 0, std::string(length, static_cast<char>('a' + row % 26))));
        }
    }
    for (size_t row = 0; row < table.rowCount(); ++row) {
        const std::string_view cell = table.get(row, 0);
        ASSERT_EQ(cell.size(), written[row]) << row;
        ASSERT_EQ(cell.find_first_not_of(static_cast<char>('a' + row % 26)), std::string_view::npos) << row;
    }
    table.clear();
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.get(0, 0), "");
}
