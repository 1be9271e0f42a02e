#include "spreadsheet/formats/biff/XLSRowColRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"

#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace row_col_test {

namespace {
using qmtest::Hex;
using namespace qm::xls;

struct Sheet {
    TXLSColorManager colors;
    TXLSStyleXFs xfs{colors};
    TXLSRowInfoList rows{xfs};
    TXLSColumnInfoList cols{xfs};
    int bold = qmtest::UnheldBoldXF(xfs);
};
} // namespace

TEST(RowCol, UnitConversions) {
    struct RowCase {
        double points;
        int twips;
    };
    for (RowCase c : {RowCase{12.75, 255}, RowCase{10.5, 210}, RowCase{10.1, 200}, RowCase{10.125, 200},
                      RowCase{10.375, 210}, RowCase{0, 0}, RowCase{-3, 0}, RowCase{409.5, 8190}, RowCase{1e9, 65535}})
        EXPECT_EQ(PointsToRowHeight(c.points), c.twips) << c.points;
    EXPECT_EQ(RowHeightToPoints(255), 12.75);
    EXPECT_EQ(RowHeightToPoints(250), 12.5);
    EXPECT_EQ(RowHeightToPoints(207), 10.25);

    struct ColCase {
        double chars;
        int units;
    };
    for (ColCase c : {ColCase{8.43, 2340}, ColCase{1, 438}, ColCase{0.5, 230}, ColCase{0, 0}, ColCase{20, 5302},
                      ColCase{255, 65462}, ColCase{1000, 65535}})
        EXPECT_EQ(ColumnWidthToUnits(c.chars), c.units) << c.chars;
    EXPECT_EQ(UnitsToColumnWidth(2340), 8.43);
    EXPECT_EQ(UnitsToColumnWidth(438), 1.0);
    EXPECT_EQ(UnitsToColumnWidth(230), 0.5);
    EXPECT_EQ(UnitsToColumnWidth(437), 0.95);
}

TEST(RowCol, RowRecords) {
    Sheet s;
    s.rows.SetRowHeight(3, 20);
    s.rows.SetRowXF(3, s.bold);
    TXLSRowInfo* r = s.rows.GetRow(3);
    r->FirstColumn = 2;
    r->LastColumn = 300; // beyond BIFF8: the last column is limited to 255
    s.rows.SetOutlineLevel(5, 2);
    s.rows.SetOutlineLevel(6, 2);
    s.rows.SetHidden(8, true);
    s.xfs.PrepareReferredLists(0x600);

    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 3)), "08 02 10 00 03 00 02 00 00 01 90 01 00 00 00 00 C0 01 15 00");
    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 5)), "08 02 10 00 05 00 00 00 00 00 FF 00 00 00 00 00 11 01 0F 00");
    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 6)), "08 02 10 00 06 00 00 00 00 00 FF 00 00 00 00 00 11 01 0F 00");
    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 8)), "08 02 10 00 08 00 00 00 00 00 FF 00 00 00 00 00 20 01 0F 00");
    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 9)), "08 02 10 00 09 00 00 00 00 00 FF 00 00 00 00 00 00 01 0F 00");
    s.rows.UpdateMaxOutlineLevel();
    EXPECT_EQ(s.rows.MaxOutlineLevel(), 1);
    s.rows.SetRowHeight(70000, 30);
    EXPECT_EQ(Hex(BuildRowRecord(s.rows, 70000)), "(none)") << "beyond the BIFF8 grid: left out";

    EXPECT_EQ(Hex(BuildDefaultRowHeightRecord(s.rows)), "25 02 04 00 00 00 FF 00");
    s.rows.SetDefaultHeight(15);
    EXPECT_EQ(Hex(BuildDefaultRowHeightRecord(s.rows)), "25 02 04 00 00 00 2C 01");

    // A ROW record read back: no XF (4095) keeps no reference, a real one adds one.
    s.rows.SetRowData(12, 300, true, 1, false, true, 4095, true);
    EXPECT_EQ(s.rows.GetRowXF(12), 0);
    s.rows.SetRowData(12, 300, true, 1, false, true, s.bold, true);
    EXPECT_EQ(s.rows.GetRowXF(12), s.bold);
    EXPECT_EQ(s.rows.GetOutlineLevel(12), 2);
    EXPECT_EQ(s.rows.GetRowHeight(12), 15);
    EXPECT_TRUE(s.rows.IsCustomHeight(12));
    EXPECT_EQ(s.xfs.RefCount(s.bold), 2);
}

TEST(RowCol, RowListKeepsFirstLastAndCountAcrossPages) {
    Sheet s;
    EXPECT_EQ(s.rows.GetRowOrAdd(-1), nullptr);
    EXPECT_EQ(s.rows.GetRowOrAdd(1048576), nullptr);
    for (int r : {70000, 5, 300, 1048575}) s.rows.SetHidden(r, false);
    EXPECT_EQ(s.rows.FirstRow(), 5);
    EXPECT_EQ(s.rows.LastRow(), 1048575);
    EXPECT_EQ(s.rows.RowCount(), 4);
    TXLSRowInfo* info;
    EXPECT_EQ(s.rows.FindNextRow(6, info), 300);
    EXPECT_EQ(s.rows.FindNextRow(301, info), 70000);
    EXPECT_EQ(s.rows.FindNextRow(1048576, info), -1);
    s.rows.DeleteRow(5);
    EXPECT_EQ(s.rows.FirstRow(), 300);
    s.rows.DeleteRow(1048575);
    EXPECT_EQ(s.rows.LastRow(), 70000);
    s.rows.DeleteRow(300);
    s.rows.DeleteRow(70000);
    EXPECT_EQ(s.rows.RowCount(), 0);
    EXPECT_EQ(s.rows.FirstRow(), 0);
    EXPECT_EQ(s.rows.LastRow(), 0);

    EXPECT_EQ(s.rows.GetRowHeight(-1), 0);
    EXPECT_EQ(s.rows.GetOutlineLevel(-1), 1);
    s.rows.SetOutlineLevel(20, 1);
    EXPECT_EQ(s.rows.GetRow(20), nullptr) << "level 1 creates no row";
    s.rows.SetHidden(0, true);
    s.rows.SetHidden(1, true);
    EXPECT_EQ(s.rows.FirstVisibleRow(), 2);
    EXPECT_EQ(s.rows.GetRowHeight(0), 0) << "a hidden row has no height";
}

TEST(RowCol, ColumnRunsAndRecords) {
    Sheet s;
    for (int c = 0; c <= 2; ++c) s.cols.SetWidth(c, 20);
    s.cols.SetHidden(3, true);
    for (int c = 250; c <= 256; ++c) s.cols.SetColumnXF(c, s.bold);
    s.cols.SetOutlineLevel(3, 3);
    s.xfs.PrepareReferredLists(0x600);

    int first, last;
    ASSERT_TRUE(s.cols.FindNextRange(0, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    ASSERT_TRUE(s.cols.FindNextRange(4, first, last));
    EXPECT_EQ(first, 250);
    EXPECT_EQ(last, 256);
    EXPECT_FALSE(s.cols.FindNextRange(257, first, last));
    EXPECT_EQ(first, -1);

    const auto recs = BuildColumnRecords(s.cols);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(Hex(recs[0]), "55 00 02 00 08 00");
    EXPECT_EQ(Hex(recs[1]), "7D 00 0C 00 00 00 02 00 B6 14 0F 00 02 00 02 00");
    EXPECT_EQ(Hex(recs[2]), "7D 00 0C 00 03 00 03 00 24 09 0F 00 03 02 02 00");
    EXPECT_EQ(Hex(recs[3]), "7D 00 0C 00 FA 00 00 01 24 09 15 00 02 00 02 00")
        << "a run ending at 255 is written to 256";
    s.cols.UpdateMaxOutlineLevel();
    EXPECT_EQ(s.cols.MaxOutlineLevel(), 2);
    EXPECT_EQ(Hex(BuildColInfoRecord(s.cols, 255, 1)), "7D 00 0C 00 FF 00 FF 00 24 09 15 00 02 00 02 00");
    EXPECT_EQ(Hex(BuildColInfoRecord(s.cols, 256, 1)), "(none)");

    EXPECT_EQ(Hex(BuildStandardWidthRecord(s.cols)), "(none)");
    s.cols.SetDefaultWidth(10);
    EXPECT_EQ(Hex(BuildStandardWidthRecord(s.cols)), "99 00 02 00 B6 0A");
    EXPECT_EQ(s.cols.GetColumnWidth(100), 10);
    EXPECT_EQ(s.cols.GetColumnWidth(0), 20);
    EXPECT_EQ(s.cols.FirstVisibleColumn(), 0);
}

TEST(RowCol, RowsAndColumnsHoldTheirXFReferences) {
    Sheet s;
    const int other = s.xfs.SetFontItalic(0, true); // one reference, held by this test
    auto expectRefs = [&](int boldHolders, int otherHolders) {
        EXPECT_EQ(s.xfs.RefCount(s.bold), boldHolders);
        EXPECT_EQ(s.xfs.RefCount(other), otherHolders);
        EXPECT_EQ(s.xfs.CheckStyleRefs(), "");
    };
    s.rows.SetRowXF(1, s.bold);
    s.rows.SetRowXF(2, s.bold);
    s.cols.SetColumnXF(4, s.bold);
    expectRefs(3, 1);
    s.rows.SetRowXF(2, other);
    expectRefs(2, 2);
    s.rows.AssignRow(7, s.rows.GetRow(2));
    expectRefs(2, 3);
    s.rows.AssignRow(7, nullptr); // no cells: deleted
    EXPECT_EQ(s.rows.GetRow(7), nullptr);
    expectRefs(2, 2);
    s.cols.AssignColumn(5, s.cols.GetColumn(4));
    expectRefs(3, 2);
    s.cols.SetColumnData(5, -1, 0, other, false);
    EXPECT_EQ(s.cols.GetColumnWidth(5), 8.43) << "width < 0 kept";
    expectRefs(2, 3);
    s.rows.DeleteRow(1);
    s.cols.DeleteColumn(4);
    expectRefs(0, 3);
    s.rows.Clear();
    s.cols.Clear();
    expectRefs(0, 1);
    EXPECT_EQ(s.rows.RowCount(), 0);
    EXPECT_EQ(s.cols.ColumnCount(), 0);
}

} // namespace row_col_test
