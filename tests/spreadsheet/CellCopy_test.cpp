// Cell copy, paste, cut and clear; sheet deletion and moves.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace cell_copy_test {

using namespace qmtest;

namespace {
// Formula text without the quotes the engine puts around sheet names.
std::string Unquoted(std::string s) {
    std::erase(s, '\'');
    return s;
}

struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    std::shared_ptr<TXLSRange> R(const char* a) { return sh->GetRangeByRef(a); }
};
} // namespace

TEST(CellCopy, ValuesFormatsMergesAndShiftedFormulas) {
    Book b;
    b.sh->SetCellValue(0, 0, 1.0);
    b.sh->SetCellValue(1, 0, 2.0);
    b.sh->SetCellFormula(2, 0, "=SUM(A1:A2)*$A$1");
    b.R("A1")->GetFont()->SetBold(true);
    b.R("B2:C3")->Merge();
    b.sh->SetCellValue(1, 1, std::string("merged"));
    ASSERT_TRUE(b.R("A1:C3")->Copy(*b.R("E5")));
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(4, 4)), 1.0);
    EXPECT_EQ(b.sh->GetCellFormulaText(6, 4), "SUM(E5:E6)*$A$1");
    EXPECT_TRUE(b.R("E5")->GetFont()->GetBold());
    XLSArea m;
    ASSERT_TRUE(b.sh->FindMerged(6, 6, m));
    EXPECT_EQ(m, (XLSArea{5, 5, 6, 6}));
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(5, 5)), "merged");
    ASSERT_TRUE(b.sh->FindMerged(2, 2, m));
    EXPECT_EQ(m, (XLSArea{1, 1, 2, 2}));
}

// A merged area's master copied on its own brings the area with it.
TEST(CellCopy, ALoneMergeMasterCarriesItsArea) {
    Book b;
    b.R("B2:C3")->Merge();
    b.sh->SetCellValue(1, 1, std::string("merged"));
    b.R("F6:G6")->Merge(); // overlapped by the pasted area, beyond the pasted cell
    ASSERT_TRUE(b.R("B2")->Copy(*b.R("E5")));
    XLSArea m;
    ASSERT_TRUE(b.sh->FindMerged(5, 5, m));
    EXPECT_EQ(m, (XLSArea{4, 4, 5, 5}));
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(4, 4)), "merged");
    EXPECT_FALSE(b.sh->FindMerged(5, 6, m));
    ASSERT_TRUE(b.sh->FindMerged(2, 2, m)); // the source keeps its area
    EXPECT_EQ(m, (XLSArea{1, 1, 2, 2}));
}

// A big merged area of an opened workbook pasted into another: it lands as an area, and only the
// cells that hold something are made (the covered cells already at the target are emptied).
TEST(CellCopy, ABigMergedAreaPastesAsAnArea) {
    qmtest::TempDir dir;
    const auto file = dir.path() / "merged.xlsx";
    {
        Book made;
        made.sh->SetCellValue(0, 0, std::string("大区域"));
        made.R("A1")->GetFont()->SetBold(true);
        made.sh->AddMergedArea({0, 0, 999, 999});
        ASSERT_EQ(made.wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk);
    }
    auto opened = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*opened, file.string(), &error), 1) << error;
    std::shared_ptr<IXLSWorksheet> src = opened->GetWorksheets().GetItem(1);
    ASSERT_LT(src->Cells().CellCount(), 10);

    for (int what : {int(xlsCopyAll), int(xlsCopyFormat)}) {
        SCOPED_TRACE(what);
        Book b;
        b.sh->SetCellValue(500, 500, std::string("covered"));
        b.sh->SetCellValue(2000, 3, 7.0); // outside the landing area
        ASSERT_TRUE(b.R("B2")->PasteFrom(*src->GetRangeByRef("A1:ALL1000"), what));
        EXPECT_LE(b.sh->Cells().CellCount(), 3);
        XLSArea m;
        ASSERT_TRUE(b.sh->FindMerged(500, 500, m));
        EXPECT_EQ(m, (XLSArea{1, 1, 1000, 1000}));
        EXPECT_TRUE(b.R("B2")->GetFont()->GetBold());
        EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(500, 500)));
        EXPECT_EQ(std::get<double>(b.sh->GetCellValue(2000, 3)), 7.0);
        if (what == xlsCopyAll) {
            EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(1, 1)), "大区域");
        }
    }
}

TEST(CellCopy, SmallerSourceTilesABiggerTargetAndOverlapCopiesTheOldCells) {
    Book b;
    b.sh->SetCellValue(0, 0, 1.0);
    b.sh->SetCellFormula(0, 1, "=A1*10");
    ASSERT_TRUE(b.R("A1:B1")->Copy(*b.R("A3:D4")));
    for (int r : {2, 3})
        for (int c : {0, 2}) {
            EXPECT_EQ(std::get<double>(b.sh->GetCellValue(r, c)), 1.0) << r << "," << c;
            EXPECT_EQ(b.sh->GetCellFormulaText(r, c + 1),
                      std::string(1, char('A' + c)) + std::to_string(r + 1) + "*10");
        }
    // A target that is no multiple takes one copy.
    ASSERT_TRUE(b.R("A1:B1")->Copy(*b.R("A6:C6")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(5, 2)));
    // Overlapping: shifting A1:B1 one column right copies the values as they were.
    b.sh->SetCellValue(0, 1, 5.0);
    ASSERT_TRUE(b.R("A1:B1")->Copy(*b.R("B1")));
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 1)), 1.0);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 2)), 5.0);
    // Leaving the grid: refused.
    EXPECT_FALSE(b.R("A1:B1")->Copy(*b.sh->GetRangeByIndex(1, 16384, 1, 16384)));
}

TEST(CellCopy, BetweenWorkbooksTextsStayTextsAndFormatsBecomeNew) {
    Book a, b;
    a.sh->SetCellValue(0, 0, std::string("'=1+2"));
    a.sh->SetCellValue(0, 1, std::string("abc"));
    a.R("B1")->GetFont()->SetBold(true);
    a.sh->SetCellFormula(0, 2, "=A2+1");
    ASSERT_TRUE(a.R("A1:C1")->Copy(*b.R("A1")));
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(0, 0)), "=1+2");
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(0, 1)), "abc");
    EXPECT_TRUE(b.R("B1")->GetFont()->GetBold());
    EXPECT_GE(b.sh->GetCellXF(0, 1), 21);
    EXPECT_EQ(b.sh->GetCellFormulaText(0, 2), "A2+1");
}

TEST(CellCopy, CutMovesAndClearDissolvesMerges) {
    Book b;
    b.sh->SetCellValue(0, 0, 7.0);
    b.sh->SetCellValue(0, 1, 8.0);
    ASSERT_TRUE(b.R("A1:B1")->Cut(*b.R("B1")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(0, 0)));
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 1)), 7.0);
    EXPECT_EQ(std::get<double>(b.sh->GetCellValue(0, 2)), 8.0);

    // Deleting a merge master: the area goes, no cell names the lost master.
    b.sh->SetCellValue(1, 1, std::string("m"));
    b.R("B2:C3")->Merge();
    EXPECT_EQ(b.sh->ClearCellContent(1, 1, xlsCopyAll), 1);
    XLSArea m;
    EXPECT_FALSE(b.sh->FindMerged(2, 2, m));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.sh->GetCellValue(2, 2)));
    EXPECT_TRUE(OnlyId(Substream(*b.wb, 1), 0x00E5).empty());
    EXPECT_EQ(b.sh->ClearCellContent(0, 16384, xlsCopyAll), -1);

    // Number format only.
    b.sh->SetCellValue(5, 0, 1.5);
    b.R("A6")->SetNumberFormat("0.00");
    const int before = b.sh->GetCellXF(5, 1);
    b.R("A6:B6")->ClearNumberFormats();
    EXPECT_EQ(b.R("A6")->GetNumberFormat(), "General");
    EXPECT_EQ(b.sh->GetCellXF(5, 1), before);
}

TEST(SheetList, DeleteAndMoveKeepFormulasOnTheirCells) {
    auto wb = TXLSWorkbook::Create();
    IXLSWorkSheets& list = wb->GetWorksheets();
    auto s1 = list.Add();
    auto s2 = list.Add();
    auto s3 = list.Add();
    s3->SetCellValue(0, 0, 3.0);
    s1->SetCellFormula(0, 0, "=Sheet3!A1+Sheet2!B2");
    s1->SetCellFormula(1, 0, "=Sheet3!A1*2");
    ASSERT_GT(wb->Names().Add("Local2", "=Sheet2!$A$1", true, s2->GetId()), 0);

    ASSERT_TRUE(list.Move(3, 1));
    EXPECT_EQ(list.GetItem(1)->GetName(), "Sheet3");
    EXPECT_EQ(s1->GetIndex(), 2);
    EXPECT_EQ(Unquoted(s1->GetCellFormulaText(1, 0)), "Sheet3!A1*2");
    EXPECT_FALSE(list.Move(0, 1));

    s2->Activate();
    ASSERT_TRUE(list.Delete(3));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(s2->GetIndex(), 0);
    EXPECT_EQ(s2->GetCellValue(0, 0).index(), 0u); // still a valid object
    EXPECT_NE(list.GetActiveSheet(), nullptr);
    EXPECT_TRUE(wb->Names().Items().empty());
    EXPECT_NE(s1->GetCellFormulaText(0, 0).find("#REF!"), std::string::npos) << s1->GetCellFormulaText(0, 0);
    EXPECT_EQ(Unquoted(s1->GetCellFormulaText(1, 0)), "Sheet3!A1*2");
    std::vector<uint8_t> out;
    EXPECT_EQ(qm::xls::BuildWorkbookStream(*wb, out), 1);
    EXPECT_FALSE(list.Delete(5));
    ASSERT_TRUE(list.Delete(1));
    EXPECT_FALSE(list.Delete(1)); // the only sheet stays
}

} // namespace cell_copy_test
