#include "spreadsheet/formats/biff/XLSDBCell.h"
#include "spreadsheet/model/XLSBlob.h"

#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using qmtest::Hex;

// Block at rows 32..63: ROW records for rows 32 and 34 at 1000 and 1020; row 32's cells at 1040
// and 1050, row 34's at 1060 (a 14-byte NUMBER); the DBCELL at 1074.
TEST(DBCell, OffsetsOfAFixedLayout) {
    TXLSDBCell block(32, 1000);
    block.SetRowOffset(34, 1060);
    block.SetRowOffset(32, 1040);
    block.SetRowOffset(64, 9999); // outside the block: ignored
    block.SetRecordPosition(1074);
    EXPECT_EQ(block.FirstUsedRow(), 32);
    EXPECT_EQ(block.LastUsedRow(), 34);
    EXPECT_EQ(Hex(block.BuildRecord()), "D7 00 08 00 4A 00 00 00 14 00 14 00");

    // Only the third row used: one distance, from the end of the first ROW record.
    TXLSDBCell third(0, 1000);
    third.SetRowOffset(2, 1040);
    third.SetRecordPosition(1050);
    EXPECT_EQ(Hex(third.BuildRecord()), "D7 00 06 00 32 00 00 00 14 00");

    // A distance past 65535 writes 0 for that row and every later one.
    TXLSDBCell far(0, 0);
    far.SetRowOffset(0, 100);
    far.SetRowOffset(1, 100 + 70000);
    far.SetRowOffset(2, 100 + 70010);
    far.SetRecordPosition(80000);
    EXPECT_EQ(Hex(far.BuildRecord()), "D7 00 0A 00 80 38 01 00 50 00 00 00 00 00");

    EXPECT_EQ(Hex(TXLSDBCell(0, 0).BuildRecord()), "D7 00 04 00 00 00 00 00");
}

TEST(DBCell, IndexListsTheBlocks) {
    TXLSDBCellIndex index;
    EXPECT_EQ(index.GetRecordSize(2), 0u);
    EXPECT_EQ(index.BuildRecord(2, 0), nullptr) << "a sheet without cells has no INDEX";

    index.AddDBCell(32, 63, 1074);
    index.AddDBCell(64, 70, 0x2000);
    EXPECT_EQ(index.GetRecordSize(2), 28u);
    EXPECT_EQ(index.GetRecordSize(1), 24u);
    EXPECT_EQ(Hex(index.BuildRecord(2, 0x100)),
              "0B 02 18 00 00 00 00 00 20 00 00 00 47 00 00 00 00 00 00 00 32 05 00 00 00 21 00 00");
    EXPECT_EQ(Hex(index.BuildRecord(1, 0)), "0B 02 14 00 00 00 00 00 20 00 47 00 00 00 00 00 32 04 00 00 00 20 00 00");
}
