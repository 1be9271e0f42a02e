// A workbook carried .xls → .xlsx → .xls (and the other way) keeps its values, formats, formulas and
// merged areas: what one reader and writer pair drops would show here.
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the workbook every round trip starts from: two sheets, the first with a non-ASCII name;
// text, number, boolean and error cells; a formula given through SetCellValue; a quoted text that
// stays text; two formulas set directly, one reaching into the second sheet; a bold,
// number-formatted style on B1; and a merged area. Everything sits inside rows 0-7 and columns
// 0-2, the grid ExpectSame scans.
std::shared_ptr<TXLSWorkbook> Sample() {
    auto wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> a = wb->GetWorksheets().Add();
    a->SetName("数据");
    std::shared_ptr<IXLSWorksheet> b = wb->GetWorksheets().Add();
    b->SetName("Other");
    a->SetCellValue(0, 0, std::string("名称"));
    a->SetCellValue(0, 1, 1234.5);
    a->SetCellValue(1, 0, true);
    a->SetCellValue(1, 1, -0.125);
    a->SetCellValue(2, 0, XLSError{0x07});
    a->SetCellValue(2, 1, std::string("=1+2"));  // compiles: a formula
    a->SetCellValue(3, 1, std::string("'=1+2")); // kept as text
    EXPECT_EQ(a->SetCellFormula(4, 1, "=SUM(B1:B2)*2"), 1);
    EXPECT_EQ(a->SetCellFormula(5, 1, "=Other!A1&\"x\""), 1);
    b->SetCellValue(0, 0, std::string("oth"));
    TXLSStyleXFs& xfs = wb->XFs();
    // Each XF call starts from the index it is given and returns the index of the resulting style,
    // so the bold result feeds the number-format call.
    int xf = xfs.SetFontBold(15, true);
    xf = xfs.SetNumFormat(xf, "#,##0.00");
    a->SetCellXF(0, 1, xf);
    // ReleaseRef comes after SetCellXF, so the style is still referenced when the cell takes it.
    xfs.ReleaseRef(xf);
    // Rows 6-7 and columns 0-2, given as first row, first column, last row, last column.
    a->Merge(XLSArea{6, 0, 7, 2});
    return wb;
}

// Matches sheets by their 1-based position, then compares each sheet's name and every cell in the
// 8 by 3 grid. For a formula cell only the formula text is compared. For any other cell the value
// is compared. It also compares each sheet's merged areas, and checks B1's style on the first
// sheet.
void ExpectSame(TXLSWorkbook& want, TXLSWorkbook& got, const std::string& how) {
    SCOPED_TRACE(how);
    ASSERT_EQ(got.GetWorksheets().GetCount(), want.GetWorksheets().GetCount());
    for (int s = 1; s <= want.GetWorksheets().GetCount(); ++s) {
        IXLSWorksheet* w = want.GetWorksheets().RawItem(s);
        IXLSWorksheet* g = got.GetWorksheets().RawItem(s);
        EXPECT_EQ(g->GetName(), w->GetName());
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE("sheet " + std::to_string(s) + " cell " + std::to_string(r) + "," + std::to_string(c));
                EXPECT_EQ(g->GetCellFormulaText(r, c), w->GetCellFormulaText(r, c));
                if (w->GetCellFormulaText(r, c).empty()) {
                    EXPECT_EQ(g->GetCellValue(r, c), w->GetCellValue(r, c));
                }
            }
        EXPECT_EQ(g->MergedAreas(), w->MergedAreas());
    }
    IXLSWorksheet* w = want.GetWorksheets().RawItem(1);
    IXLSWorksheet* g = got.GetWorksheets().RawItem(1);
    // Bold must simply be set, while the number format is compared as text. Each XF index is read
    // through its own workbook's table, so the indexes themselves may differ between files.
    EXPECT_TRUE(got.XFs().GetFontBold(g->GetCellXF(0, 1)));
    EXPECT_EQ(got.XFs().GetNumFormat(g->GetCellXF(0, 1)), want.XFs().GetNumFormat(w->GetCellXF(0, 1)));
}

// Each road starts in one format and passes through the other. Every step saves the current
// workbook, opens the file into a fresh workbook and compares that with the untouched original,
// not with the previous step. A loss at any step therefore fails at that step, and the next step
// saves the reopened copy.
TEST(FormatRoundTrip, XlsThroughXlsxAndBack) {
    const std::vector<std::vector<int>> roads{{xlsFormatBIFF8, xlsFormatXLSX, xlsFormatBIFF8},
                                              {xlsFormatXLSX, xlsFormatBIFF8, xlsFormatXLSX}};
    for (const auto& road : roads) {
        // A new temporary directory for each road, so the files of the two roads never meet.
        qmtest::TempDir dir;
        auto original = Sample();
        std::shared_ptr<TXLSWorkbook> current = original;
        std::string how;
        for (size_t i = 0; i < road.size(); ++i) {
            const std::string file =
                dir.str() + "/step" + std::to_string(i) + (road[i] == xlsFormatXLSX ? ".xlsx" : ".xls");
            // The accumulated chain of formats, such as " xls xlsx", names the failing step in
            // every message and trace.
            how += (road[i] == xlsFormatXLSX ? " xlsx" : " xls");
            ASSERT_EQ(current->SaveAsFormat(file, road[i]), xlsOk) << how;
            auto next = TXLSWorkbook::Create();
            ASSERT_EQ(next->Open(file), xlsOk) << how;
            ExpectSame(*original, *next, how);
            current = next;
        }
    }
}

} // namespace
