// Ranges and their views: values and arrays, the format walker, merges, sizes, inserts and
// deletes, and the font and border views.
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace range_test {

namespace {

struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    std::shared_ptr<TXLSRange> R(const char* a, const char* b = "") { return sh->GetRangeByRef(a, b); }
    std::string Text(int r, int c) {
        auto v = sh->GetCellValue(r, c);
        return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
    }
    ~Book() { EXPECT_EQ(wb->XFs().CheckStyleRefs(), ""); }
};

// Builds the std::string alternative explicitly, so a literal is never left to a const char*
// conversion into the variant.
XLSVariant S(const char* s) { return std::string(s); }

} // namespace

TEST(RangeValues, OneDimensionalArraysFillRowsAndMarkMissingElements) {
    Book b;
    // Each row of A1:E2 gets the same three values. Columns D and E have no element and get the
    // "#N/D" text.
    b.R("A1", "E2")->SetValue(std::vector<XLSVariant>{1.0, 2.0, 3.0});
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(std::get<double>(b.sh->GetCellValue(r, 2)), 3.0);
        EXPECT_EQ(b.Text(r, 3), "#N/D");
        EXPECT_EQ(b.Text(r, 4), "#N/D");
    }
    // A one-element vector fills the whole block, so C5 (row 4, column 2) is "x" too.
    b.R("A4", "C5")->SetValue(std::vector<XLSVariant>{S("x")});
    EXPECT_EQ(b.Text(4, 2), "x");
    XLSArray2 a{2, 2, {S("a"), S("b"), S("c"), S("d")}};
    // A 2×2 array in a 3×3 block: B8 gets "d", while the extra row (A9) and the extra column (C7)
    // get "#N/D".
    b.R("A7", "C9")->SetValue(a);
    EXPECT_EQ(b.Text(7, 1), "d");
    EXPECT_EQ(b.Text(8, 0), "#N/D");
    EXPECT_EQ(b.Text(6, 2), "#N/D");
}

TEST(RangeValues, DatesReadBackAsDatesAndArraysAreZeroBased) {
    Book b;
    b.R("A1")->SetValue(XLSDate{45000});
    // B1 holds the same serial as A1 but as a plain double. Only a date number format makes it
    // read back as XLSDate.
    b.R("B1")->SetValue(45000.0);
    b.R("C1")->SetValue(true);
    EXPECT_EQ(std::get<XLSDate>(b.R("A1")->GetValue()).Value, 45000);
    EXPECT_EQ(std::get<double>(b.R("B1")->GetValue()), 45000); // no date format: a number
    b.R("B1")->SetNumberFormat("yyyy-mm-dd");
    EXPECT_TRUE(std::holds_alternative<XLSDate>(b.R("B1")->GetValue()));
    // GetValues indexes from 0: At(0, 2) is C1 (the bool), and At(1, 3) is D2, which is empty and
    // so std::monostate.
    const XLSArray2 v = b.R("A1", "D2")->GetValues();
    ASSERT_EQ(v.Rows, 2);
    ASSERT_EQ(v.Columns, 4);
    EXPECT_TRUE(std::get<bool>(v.At(0, 2)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v.At(1, 3)));
}

TEST(RangeShape, ItemsViewsAndBounds) {
    Book b;
    auto r = b.R("B2", "D5");
    // GetItem is 1-based from the range's top-left cell: row 2, column 3 of B2:D5 is D3.
    EXPECT_EQ(r->GetItem(2, 3)->GetAddress(), "D3");
    EXPECT_THROW(r->GetItem(0, -1), std::out_of_range);
    // For the 4×3 range B2:D5, GetCount counts rows, so GetItemByIndex(2) is the second row. Index
    // 5 is past the four rows and gives null.
    EXPECT_EQ(r->GetCount(), 4);
    EXPECT_EQ(r->GetColumnsView()->GetCount(), 3);
    EXPECT_EQ(r->GetItemByIndex(2)->GetAddress(), "B3:D3");
    EXPECT_EQ(r->GetItemByIndex(2)->GetCount(), 3); // a single row counts columns
    EXPECT_EQ(r->GetColumnsView()->GetItemByIndex(3)->GetAddress(), "D2:D5");
    EXPECT_EQ(r->GetEntireRow()->GetAddress(), "A2:XFD5");
    EXPECT_EQ(r->GetEntireColumn()->GetCount(), 3);
    EXPECT_EQ(r->GetItemByIndex(5), nullptr);
    EXPECT_EQ(b.sh->GetRangeByRef("C3:A1")->GetAddress(), "A1:C3");
    // One offset object per range, moved on each call.
    auto o1 = r->GetOffset(1, 0);
    auto o2 = r->GetOffset(1, 0);
    EXPECT_EQ(o1.get(), o2.get());
    // o1 and o2 are the same object moved twice: B2:D5 → B3:D6 → B4:D7.
    EXPECT_EQ(o1->GetAddress(), "B4:D7");
    // An offset that would leave the sheet above row 1 gives null.
    EXPECT_EQ(r->GetOffset(-10, 0), nullptr);
}

TEST(RangeFormats, WalkerSharesFormatsAndMapsConstants) {
    Book b;
    auto r = b.R("A1", "C3");
    r->SetWrapText(true);
    // Setting a format over the range gives every cell the same XF index, not one copy per cell.
    EXPECT_EQ(b.sh->GetCellXF(0, 0), b.sh->GetCellXF(2, 2));
    EXPECT_TRUE(b.R("B2")->GetWrapText());
    r->SetHorizontalAlignment(xlHAlignRight);
    r->SetHorizontalAlignment(12345); // not a constant: ignored
    EXPECT_EQ(r->GetHorizontalAlignment(), xlHAlignRight);
    r->SetVerticalAlignment(xlVAlignTop);
    EXPECT_EQ(r->GetVerticalAlignment(), xlVAlignTop);
    r->SetOrientation(-45);
    // −45° is stored as rotation 90 + 45 = 135. The out-of-range 200 that follows leaves −45 in
    // place.
    EXPECT_EQ(b.wb->XFs().GetRotation(r->GetXFIndex()), 135);
    EXPECT_EQ(r->GetOrientation(), -45);
    r->SetOrientation(200);
    EXPECT_EQ(r->GetOrientation(), -45);
    r->SetIndentLevel(16);
    // Level 16 is not taken; the level reads 0 afterwards.
    EXPECT_EQ(r->GetIndentLevel(), 0);
    r->SetInteriorPattern(xlAutomatic);
    EXPECT_EQ(r->GetInteriorPattern(), 1);
    r->SetInteriorColorIndex(3);
    // Colour index 3 is stored as the fill. Index 57 then leaves it at 3.
    EXPECT_EQ(b.wb->XFs().GetFillColorIndex(r->GetXFIndex()), 3);
    r->SetInteriorColorIndex(57); // ignored
    EXPECT_EQ(b.wb->XFs().GetFillColorIndex(r->GetXFIndex()), 3);
}

TEST(RangeFormats, BoldOnAWholeColumnTouchesTheColumnAndExistingCellsOnly) {
    Book b;
    b.sh->SetCellValue(0, 1, 1.0);
    b.sh->SetCellValue(9, 1, 2.0);
    // The check is on the number of stored cells: column, row and sheet formats must not create
    // cells.
    const auto before = b.sh->Cells().CellCount();
    b.R("B1")->GetEntireColumn()->GetFont()->SetBold(true);
    EXPECT_EQ(b.sh->Cells().CellCount(), before);
    EXPECT_TRUE(b.wb->XFs().GetFontBold(b.sh->Columns().GetColumnXF(1)));
    EXPECT_TRUE(b.R("B10")->GetFont()->GetBold());
    EXPECT_TRUE(b.R("B5")->GetFont()->GetBold()); // an empty cell inherits the column's format
    EXPECT_FALSE(b.R("C1")->GetFont()->GetBold());
    b.R("A3")->GetEntireRow()->GetFont()->SetSize(20);
    // Z3 has no cell, so its size comes from row 3's format.
    EXPECT_FLOAT_EQ(b.R("Z3")->GetFont()->GetSize(), 20);
    b.sh->GetCells()->GetFont()->SetItalic(true); // the whole sheet: columns, row formats and cells
    EXPECT_TRUE(b.R("XFD99")->GetFont()->GetItalic());
    EXPECT_TRUE(b.R("Z3")->GetFont()->GetItalic());
    EXPECT_TRUE(b.R("B10")->GetFont()->GetItalic());
    EXPECT_EQ(b.sh->Cells().CellCount(), before);
}

TEST(RangeMerge, MergeKeepsTheMasterAndAcrossMakesOneAreaPerRow) {
    Book b;
    // The vector fills both rows, so B3 and C3 also get values before the merge. Merging keeps
    // only B2's value and clears the other three cells.
    b.R("B2", "C3")->SetValue(std::vector<XLSVariant>{S("m"), S("n")});
    b.R("B2", "C3")->Merge();
    EXPECT_EQ(b.Text(1, 1), "m");
    for (auto [r, c] : {std::pair{1, 2}, {2, 1}, {2, 2}})
        EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(r, c)));
    EXPECT_EQ(b.R("C3")->GetMergeArea()->GetAddress(), "B2:C3");
    EXPECT_TRUE(b.R("B2", "C3")->GetMergeCells());
    // A value written to a covered cell is dropped.
    b.R("C3")->SetValue(S("ignored"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(2, 2)));
    // A range crossing the area grows to cover it.
    auto sel = b.R("C3", "D3");
    sel->Select();
    EXPECT_EQ(b.sh->GetSelection()->GetAddress(), "B2:D3");

    // UnMerge through the master cell removes the whole area.
    b.R("B2")->UnMerge();
    EXPECT_TRUE(b.sh->MergedAreas().empty());
    // Clearing part of an area dissolves it: no cell stays covered by a lost master.
    b.R("B2", "C3")->Merge();
    b.R("B2")->Clear();
    EXPECT_TRUE(b.sh->MergedAreas().empty());
    b.R("C3")->SetValue(S("free"));
    EXPECT_EQ(b.Text(2, 2), "free");
    // MergeAcross(true) makes one area per row: B2:C2 and B3:C3.
    b.R("B2", "C3")->MergeAcross(true);
    ASSERT_EQ(b.sh->MergedAreas().size(), 2u);
    EXPECT_EQ(b.R("C3")->GetMergeArea()->GetAddress(), "B3:C3");
}

TEST(RangeSizes, WidthsHeightsAndHidden) {
    Book b;
    b.R("A1", "C1")->SetColumnWidth(300);
    // Widths above 255 are stored as 255.
    EXPECT_DOUBLE_EQ(b.R("B1")->GetColumnWidth(), 255);
    // Two widths for three columns set A and B only; C keeps 255. A single row height, by
    // contrast, is repeated over all three rows.
    b.R("A1", "C1")->SetColumnWidths({10, 12});
    EXPECT_EQ(b.R("A1", "C1")->GetColumnWidths(), (std::vector<double>{10, 12, 255}));
    b.R("A2", "A4")->SetRowHeights({30});
    EXPECT_EQ(b.R("A2", "A4")->GetRowHeights(), (std::vector<double>{30, 30, 30}));
    b.R("B1")->GetEntireColumn()->SetRowHeight(18); // all rows: the default and the rows with settings
    EXPECT_DOUBLE_EQ(b.sh->GetStandardHeight(), 18);
    EXPECT_DOUBLE_EQ(b.R("A3")->GetRowHeight(), 18);
    EXPECT_DOUBLE_EQ(b.R("A999")->GetRowHeight(), 18);
    b.R("A5")->GetEntireRow()->SetHidden(true);
    EXPECT_TRUE(b.sh->Rows().IsHidden(4));
    b.R("D1")->GetColumnsView()->SetHidden(true);
    EXPECT_TRUE(b.sh->Columns().IsHidden(3));
}

TEST(RangeEdit, InsertAndDeleteMoveCells) {
    Book b;
    // Column A holds 0 to 3 in rows 1–4, A1 is bold and row 3 is 30 high.
    for (int r = 0; r < 4; ++r) b.sh->SetCellValue(r, 0, double(r));
    b.sh->SetCellValue(0, 3, S("d1"));
    b.R("A3")->SetRowHeight(30);
    b.R("A1")->GetFont()->SetBold(true);
    b.R("A2")->GetEntireRow()->Insert(); // whole row: everything below moves down, heights too
    // Old row 3 is now row 4 (index 3). Index 2 holds old row 2, which never had a custom height.
    EXPECT_DOUBLE_EQ(b.sh->Rows().GetRowHeight(3), 30);
    EXPECT_FALSE(b.sh->Rows().IsCustomHeight(2));
    EXPECT_TRUE(b.R("A2")->GetFont()->GetBold()); // the inserted cell took the format above it
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(1, 0)));
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(4, 0)), 3.0);
    // Column A before the delete: 0, empty, 1, 2, 3. Removing A2 closes the gap, while D1 stays
    // put.
    b.R("A2")->Delete(xlShiftUp); // a block: only column A moves up
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(1, 0)), 1.0);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(3, 0)), 3.0);
    // A1's 0 moves to B1, and D1 moves to E1.
    b.R("A1")->Insert(xlShiftToRight);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 1)), 0.0);
    EXPECT_EQ(b.Text(0, 4), "d1");                              // the rest of the row moves along
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(1, 0)), 1.0); // other rows stay
    b.R("B1")->SetColumnWidth(40);
    // Column B, with its width 40 and its value 0, becomes column A; E1 becomes D1.
    b.R("A1")->GetEntireColumn()->Delete();
    EXPECT_DOUBLE_EQ(b.R("A1")->GetColumnWidth(), 40);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 0)), 0.0);
    EXPECT_EQ(b.Text(0, 3), "d1");
    // Pushing used cells off the sheet is refused and changes nothing, a merged area it crosses included.
    b.R("A1:B2")->Merge();
    b.sh->SetCellValue(qm::xls::MaxRow, 0, 9.0);
    // The inserted row would push the value in the last row off the sheet, so Insert returns
    // false. The value, A1 and the A1:B2 merge stay as they were.
    EXPECT_FALSE(b.R("A1")->GetEntireRow()->Insert());
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(qm::xls::MaxRow, 0)), 9.0);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 0)), 0.0);
    EXPECT_TRUE(b.R("A1")->GetMergeCells());
    b.sh->SetCellValue(0, qm::xls::MaxColumn, 8.0);
    // The same refusal applies to columns, with a value in the last column.
    EXPECT_FALSE(b.R("A1")->GetEntireColumn()->Insert());
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, qm::xls::MaxColumn)), 8.0);
    EXPECT_TRUE(b.R("A1")->GetMergeCells());
}

TEST(RangeEdit, MergedAreasMoveWholeOrAreDissolved) {
    Book b;
    b.R("A5", "A6")->Merge(); // inside the moved column: moves up intact
    b.R("C5", "D6")->Merge(); // only column C would move: dissolved
    b.R("B2", "B4")->Merge(); // loses its master to the deletion: dissolved
    // Deleting A2:C2 shifts columns A to C up by one row. A5:A6 becomes rows 3–4 of column 0
    // (A4:A5), and B2 is left free to write.
    b.R("A2:C2")->Delete(xlShiftUp);
    const auto areas = b.sh->MergedAreas();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (XLSArea{3, 0, 4, 0}));
    b.R("B2")->SetValue(S("free"));
    EXPECT_EQ(b.Text(1, 1), "free");
}

TEST(RangeOutline, GroupingDeepensLevelsAndTheSheetWritesThem) {
    Book b;
    b.R("A2", "A4")->Group(true);
    b.R("A3")->Group(true);
    // Each Group adds one level above the base level 1, and a range reports its deepest row: A3 is
    // at 3.
    EXPECT_EQ(b.R("A2", "A4")->GetRowOutlineLevel(), 3);
    EXPECT_EQ(b.R("A2")->GetRowOutlineLevel(), 2);
    b.R("A3")->Ungroup(true);
    EXPECT_EQ(b.R("A3")->GetRowOutlineLevel(), 2);
    b.R("B1", "C1")->SetColumnOutlineLevel(4);
    EXPECT_EQ(b.R("C1")->GetColumnOutlineLevel(), 4);
    b.R("A1", "D9")->ClearOutline();
    // ClearOutline brings rows and columns back to level 1.
    EXPECT_EQ(b.R("A1", "D9")->GetRowOutlineLevel(), 1);
    EXPECT_EQ(b.R("A1", "D9")->GetColumnOutlineLevel(), 1);
}

TEST(FontView, UnderlineMapping) {
    Book b;
    auto f = b.R("A1")->GetFont();
    // 3 is not an underline constant, and the underline still reads xlNone.
    f->SetUnderline(3);
    EXPECT_EQ(f->GetUnderline(), xlNone);
    f->SetUnderline(5);
    // Constant 5 is stored as DoubleAccounting and reads back as 5.
    EXPECT_EQ(b.wb->XFs().GetFontUnderline(b.R("A1")->GetXFIndex()), XLSUnderline::DoubleAccounting);
    EXPECT_EQ(f->GetUnderline(), 5);
    f->SetUnderline(-4119);
    EXPECT_EQ(f->GetUnderline(), -4119);
    f->SetName("黑体");
    f->SetItalic(true);
    EXPECT_EQ(f->GetName(), "黑体");
    EXPECT_TRUE(f->GetItalic());
}

TEST(BorderView, EdgesMoveOffNeighboursAndReadBack) {
    Book b;
    b.R("A2", "A3")->GetBorders()->SetLineStyle(xlContinuous);
    auto left = b.R("B2", "C3")->GetBorders()->GetItem(xlEdgeLeft);
    left->SetLineStyle(xlDouble);
    EXPECT_EQ(left->GetLineStyle(), xlDouble);
    auto& x = b.wb->XFs();
    // The left edge of B2:C3 is the right side of A2:A3, so that side of A2 is cleared. A2's own
    // left side is kept.
    EXPECT_EQ(x.GetBorderLineStyle(b.sh->GetCellXF(1, 0), 2), xlLineStyleNone); // A2's right side cleared
    EXPECT_EQ(x.GetBorderLineStyle(b.sh->GetCellXF(1, 0), 1), xlContinuous);    // its left side kept
    EXPECT_EQ(x.GetBorderLineStyle(b.sh->GetCellXF(1, 2), 1), xlLineStyleNone); // C2: not the left edge

    // An inside vertical edge of a single column changes nothing.
    const int before = b.sh->GetCellXF(5, 5);
    b.R("F6", "F8")->GetBorders()->GetItem(xlInsideVertical)->SetLineStyle(xlContinuous);
    EXPECT_EQ(b.sh->GetCellXF(5, 5), before);
    // A single column has no inside vertical edge, so the XF is unchanged and the edge reads −1.
    EXPECT_EQ(b.R("F6", "F8")->GetBorders()->GetItem(xlInsideVertical)->GetLineStyle(), -1);

    // A thin top edge and nothing else: the four edges differ.
    b.R("H1")->GetBorders()->GetItem(xlEdgeTop)->SetWeight(xlThin);
    b.R("H1")->GetBorders()->GetItem(xlEdgeTop)->SetLineStyle(xlContinuous);
    // With only the top edge set the four edges differ, so the collection reports −1.
    EXPECT_EQ(b.R("H1")->GetBorders()->GetLineStyle(), -1);
    b.R("J1", "K2")->GetBorders()->SetColorIndex(3);
    b.R("J1", "K2")->GetBorders()->SetLineStyle(xlContinuous);
    // The colour set first survives the later line style.
    EXPECT_EQ(b.R("K2")->GetBorders()->GetLineStyle(), xlContinuous);
    EXPECT_EQ(b.R("K2")->GetBorders()->GetColorIndex(), 3);
    // Z9 was never bordered, so its colour index is xlNone.
    EXPECT_EQ(b.R("Z9")->GetBorders()->GetColorIndex(), xlNone);
}

TEST(RangeAccess, FormulaReadingOrderNotesFilterCutAndExport) {
    Book b;
    b.sh->SetCellValue(0, 0, 2.0);
    b.sh->SetCellFormula(0, 1, "=A1*2");
    b.sh->SetCellValue(1, 0, std::string("x y"));
    EXPECT_EQ(b.R("B1")->GetFormula(), S("=A1*2"));
    // A cell without a formula gives its value instead.
    EXPECT_EQ(b.R("A1")->GetFormula(), XLSVariant(2.0));
    // Over several cells each cell's formula, or its value, in its place.
    b.sh->SetCellFormula(1, 1, "=SUM(A1;B1)");
    const XLSArray2 all = b.R("A1:C2")->GetFormulas();
    ASSERT_EQ(all.Rows, 2);
    ASSERT_EQ(all.Columns, 3);
    // Items are in row-major order, empty cells are an empty XLSVariant, and the ";" in the input
    // comes back as ",".
    EXPECT_EQ(all.Items,
              (std::vector<XLSVariant>{2.0, S("=A1*2"), XLSVariant(), S("x y"), S("=SUM(A1,B1)"), XLSVariant()}));
    b.sh->SetCellValue(1, 1, XLSVariant());

    b.R("A1:B1")->SetReadingOrder(2);
    EXPECT_EQ(b.R("B1")->GetReadingOrder(), 2);
    // Order 7 is not accepted, so A1 keeps order 2.
    b.R("A1")->SetReadingOrder(7); // no such order: unchanged
    EXPECT_EQ(b.R("A1")->GetReadingOrder(), 2);

    EXPECT_EQ(b.R("C3")->GetComment(), nullptr);
    // A comment added over C3:D4 lands on C3, and AddComment returns that same comment instead of
    // making a second one.
    TXLSComment* n = b.R("C3:D4")->AddCommentText("备注");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(b.R("C3")->GetComment(), n);
    EXPECT_EQ(b.R("C3")->AddComment(), n);

    b.R("A1:B2")->AutoFilter();
    XLSArea area;
    ASSERT_TRUE(b.sh->Features().Autofilter().GetArea(area));
    // The filter area is exactly the range A1:B2, rows 0–1 and columns 0–1.
    EXPECT_EQ(area, (XLSArea{0, 0, 1, 1}));
    b.R("A1:B2")->AutoFilter(); // a second call takes the filter away
    EXPECT_FALSE(b.sh->Features().Autofilter().IsActive());

    // Cut with values only: the value moves, the source cell goes.
    b.R("A1")->GetFont()->SetBold(true);
    ASSERT_TRUE(b.R("A2")->CutWith(*b.R("F1"), xlsCopyValue));
    EXPECT_EQ(b.sh->GetCellValue(0, 5), S("x y"));
    // A2 comes back as an empty variant after the cut.
    EXPECT_EQ(b.sh->GetCellValue(1, 0), XLSVariant());

    qmtest::TempDir dir;
    const auto csv = dir.path() / "r.csv";
    EXPECT_EQ(b.R("A1:B1")->SaveAsCSV(csv.string()), xlsOk);
    // B1's formula =A1*2 is written as its result 4, and the row ends with CRLF.
    EXPECT_EQ(qmtest::TempDir::read(csv), "2,4\r\n");
    EXPECT_EQ(b.R("F1")->SaveAs((dir.path() / "r.htm").string(), xlsFormatHTML), xlsOk);
    EXPECT_NE(qmtest::TempDir::read(dir.path() / "r.htm").find(">x y</td>"), std::string::npos);
    // A range saved in BIFF8 format is refused with xlsExportRefused.
    EXPECT_EQ(b.R("A1")->SaveAs((dir.path() / "r.xls").string(), xlsFormatBIFF8), xlsExportRefused);
}

} // namespace range_test
