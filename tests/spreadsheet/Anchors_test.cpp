// Note and picture boxes over the grid: column and row searches by points, the box a new note
// takes, and boxes to points and back. Sizes: a default column is 8.43 characters = 47.42 points,
// a default row 12.75 points.
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

void PrintTo(const XLSAnchor& a, std::ostream* os) {
    *os << "{" << a.Col1 << "," << a.Dx1 << "," << a.Row1 << "," << a.Dy1 << "," << a.Col2 << "," << a.Dx2 << ","
        << a.Row2 << "," << a.Dy2 << "}";
}

namespace {

// Column B 10 characters (56.25 points), C hidden, D 20 characters (112.5 points); row 2 20
// points, row 3 hidden.
struct Sized {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    Sized() {
        sh->GetRangeByRef("B1")->SetColumnWidth(10);
        sh->GetRangeByRef("C1")->GetEntireColumn()->SetHidden(true);
        sh->GetRangeByRef("D1")->SetColumnWidth(20);
        sh->GetRangeByRef("A2")->SetRowHeight(20);
        sh->GetRangeByRef("A3")->GetEntireRow()->SetHidden(true);
    }
};

struct Search {
    int32_t start;
    double distance;
    bool ok;
    int32_t found, offset;
};

// The note's box as the .xls writes it.
XLSAnchor NoteAnchor(TXLSComment* n, const IXLSWorksheet& sheet) {
    const qm::xls::TMsoFbtClientAnchor a = qm::xls::ClientOfAnchor(*n->NoteShape()->GetAnchor(), sheet);
    return {a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2};
}

} // namespace

TEST(Anchors, ColumnWidthsInPointsFollowTheSheet) {
    Sized s;
    EXPECT_DOUBLE_EQ(s.sh->GetColumnWidthPoints(0), 47.42);
    EXPECT_DOUBLE_EQ(s.sh->GetColumnWidthPoints(1), 56.25);
    EXPECT_DOUBLE_EQ(s.sh->GetColumnWidthPoints(2), 0);
    EXPECT_DOUBLE_EQ(s.sh->GetRowHeightPoints(1), 20);
    EXPECT_DOUBLE_EQ(s.sh->GetRowHeightPoints(2), 0);
    EXPECT_DOUBLE_EQ(s.sh->GetRowHeightPoints(9), 12.75);
}

TEST(Anchors, ColumnSearch) {
    Sized s;
    const std::vector<Search> cases = {
        {0, 10.5, true, 1, 191},                         // 10.5 of 56.25 points
        {0, 56.25, true, 1, 1024},                       // exactly on B's right border
        {0, 0, true, 1, 0},        {0, 60, true, 3, 34}, // past B, C hidden, 3.75 into D
        {2, 10.5, true, 3, 96},                          // from the hidden C
        {4, -10.5, true, 3, 928},                        // leftwards: measured from D's right edge
        {4, -112.5, true, 3, 0},                         // exactly on D's left border
        {4, -113, true, 1, 1015},                        // over D and the hidden C into B
        {254, 40, true, 255, 864}, {0, -1, false, 0, 0}, // nothing left of A
        {254, 100, false, 0, 0},                         // would end beyond column 255
        {300, -10, false, 0, 0},                         // found beyond column 255
        {16383, 1, false, 0, 0},                         // past the last column
    };
    for (const Search& c : cases) {
        int32_t found = -7, offset = -7;
        SCOPED_TRACE(testing::Message() << "from " << c.start << " by " << c.distance);
        ASSERT_EQ(s.sh->FindColumnOffset(c.start, c.distance, found, offset), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST(Anchors, RowSearch) {
    Sized s;
    const std::vector<Search> cases = {
        {0, 10, true, 1, 128}, // half of the 20-point row 2
        {0, 20, true, 1, 256}, // exactly on its bottom border
        {0, 25, true, 3, 100}, // past row 2, row 3 hidden, 5 into row 4
        {3, -5, true, 1, 192}, // upwards over the hidden row 3
        {65534, 12.75, true, 65535, 256},
        {0, -1, false, 0, 0},
        {65535, 1, false, 0, 0},
        {70000, -1, false, 0, 0}, // found beyond row 65535
    };
    for (const Search& c : cases) {
        int32_t found = -7, offset = -7;
        SCOPED_TRACE(testing::Message() << "from " << c.start << " by " << c.distance);
        ASSERT_EQ(s.sh->FindRowOffset(c.start, c.distance, found, offset), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST(Anchors, DefaultNoteBoxAndItsFallBacks) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    struct Case {
        int32_t row, column;
        double width, height;
        XLSAnchor want;
    };
    const std::vector<Case> cases = {
        // Right of the cell, from 10.5 points above its top.
        {2, 2, 96, 55.5, {3, 227, 1, 45, 5, 252, 5, 136}},
        // Too little room on the right: left of the cell.
        {2, 254, 96, 55.5, {251, 772, 1, 45, 253, 797, 5, 136}},
        // Nothing above the first row: below the cell.
        {0, 0, 96, 55.5, {1, 227, 1, 0, 3, 252, 5, 90}},
        // Nothing below the last row: above the cell.
        {65535, 0, 96, 55.5, {1, 227, 65530, 65, 3, 252, 65534, 156}},
        // No search succeeds: fixed cells, row 0 stays 0.
        {0, 0, 1e6, 1e6, {1, 192, 0, 105, 2, 806, 4, 196}},
        // Beyond the .xls grid: fixed cells left of and above the cell.
        {70000, 300, 96, 55.5, {299, 192, 69996, 105, 300, 806, 70000, 196}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.column);
        EXPECT_EQ(sh->GetDefaultCommentAnchor(c.row, c.column, c.width, c.height), c.want);
    }
}

TEST(Anchors, BoxToPointsAndBack) {
    Sized s;
    // Half into B, half into row 2, to the left edge of D and the top of row 4.
    double left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(s.sh->AnchorToPoints({1, 512, 1, 128, 3, 0, 3, 0}, left, top, width, height));
    EXPECT_NEAR(left, 47.42 + 28.125, 1e-9);
    EXPECT_NEAR(top, 12.75 + 10, 1e-9);
    EXPECT_NEAR(width, 28.125, 1e-9);
    EXPECT_NEAR(height, 10, 1e-9);

    // Back: a corner on a border is the end of the line before it (hidden lines add nothing).
    XLSAnchor a;
    ASSERT_TRUE(s.sh->PointsToAnchor(left, top, width, height, a));
    EXPECT_EQ(a, (XLSAnchor{1, 512, 1, 128, 1, 1024, 1, 256}));
    double l2 = 0, t2 = 0, w2 = 0, h2 = 0;
    ASSERT_TRUE(s.sh->AnchorToPoints(a, l2, t2, w2, h2));
    EXPECT_NEAR(l2, left, 1e-9);
    EXPECT_NEAR(t2, top, 1e-9);
    EXPECT_NEAR(w2, width, 1e-9);
    EXPECT_NEAR(h2, height, 1e-9);
    ASSERT_TRUE(s.sh->PointsToAnchor(0, 0, 0, 0, a));
    EXPECT_EQ(a, (XLSAnchor{0, 0, 0, 0, 0, 0, 0, 0}));

    const std::vector<XLSAnchor> refused = {
        {1, 1025, 0, 0, 2, 0, 1, 0},  // column offset beyond the column
        {0, 0, 0, 257, 1, 0, 1, 0},   // row offset beyond the row
        {3, 0, 0, 0, 1, 0, 1, 0},     // second column before the first
        {1, 500, 0, 0, 1, 400, 1, 0}, // same column, smaller offset
        {0, 0, 2, 0, 1, 0, 1, 0},     // second row above the first
        {-1, 0, 0, 0, 1, 0, 1, 0},
    };
    for (const XLSAnchor& r : refused)
        EXPECT_FALSE(s.sh->AnchorToPoints(r, left, top, width, height)) << testing::PrintToString(r);
    EXPECT_FALSE(s.sh->PointsToAnchor(-1, 0, 10, 10, a));
    EXPECT_FALSE(s.sh->PointsToAnchor(0, 0, -1, 10, a));
    EXPECT_FALSE(s.sh->PointsToAnchor(0, 0, 1e5, 10, a)); // ends beyond column 255
}

TEST(Anchors, ANewNoteTakesTheDefaultBoxAndKeepsItThroughAnXlsFile) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->GetRangeByRef("D1")->SetColumnWidth(20); // wide enough to hold the whole box
    TXLSComment* c3 = sh->GetRangeByRef("C3")->AddCommentText("宽列");
    TXLSComment* f3 = sh->GetRangeByRef("F3")->AddCommentText("默认列");
    ASSERT_NE(c3, nullptr);
    ASSERT_NE(f3, nullptr);
    // 10.5 points into D (1050 / 11250 of it) to 106.5 points, still inside D.
    EXPECT_EQ(NoteAnchor(c3, *sh), (XLSAnchor{3, 96, 1, 45, 3, 969, 5, 136}));
    EXPECT_EQ(NoteAnchor(f3, *sh), sh->GetDefaultCommentAnchor(2, 5, 96, 55.5));

    qmtest::TempDir dir;
    const std::string file = (dir.path() / "备注.xls").string();
    ASSERT_EQ(wb->SaveAs(file), xlsOk);
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(file), xlsOk);
    TXLSComment* n = back->GetWorksheets().GetItem(1)->Comments().Find(2, 2);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetTextUtf8(), "宽列");
    EXPECT_EQ(NoteAnchor(n, *back->GetWorksheets().GetItem(1)), (XLSAnchor{3, 96, 1, 45, 3, 969, 5, 136}));
}
