// A cut moves the references that point wholly inside the cut block, from every sheet and name.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace cut_formulas_test {

namespace {

// Removes every single quote, so a formula compares the same whether or not sheet names come back
// quoted: 'Sheet1'!A3 becomes Sheet1!A3.
std::string Unquoted(std::string s) {
    std::erase(s, '\'');
    return s;
}

// Any cell that does not hold a double (empty, text, error) reads as -999, which fails the check
// against the expected value instead of throwing.
double Number(IXLSWorksheet& sh, int32_t r, int32_t c) {
    const auto v = sh.GetCellValue(r, c);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : -999;
}

// One cell to check after the cut: zero-based row and column, its formula text without the leading
// "=" ("" for a plain value), and its computed value.
struct Expect {
    const char* sheet;
    int32_t row, column;
    const char* formula;
    double value;
};

// One cut of Sheet1!A1:B2 to a destination sheet and top-left cell, with the cells to check and
// the name's formula afterwards.
struct CutCase {
    const char* name;
    const char* to; // "Sheet!A1"
    std::vector<Expect> cells;
    const char* total; // the name's formula afterwards
};

// Sheet1: A1=1, A2=2, B1 =A1*10 (inside), B2 =D1 (outside), D1=5, C1 =SUM(A1:A2) (wholly
// inside), C2 =SUM(A1:A3) (partly inside: stays). Sheet2: A1 =Sheet1!A1+1,
// A2 =SUM(Sheet1!A1:A2), A3 =Sheet1!A3, A4 =SUM(Sheet1!A2:A3) (partly inside). Name Total =Sheet1!$A$1:$A$2. The cut is
// Sheet1!A1:B2.
struct Fixture {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> s1 = wb->GetWorksheets().Add();
    std::shared_ptr<IXLSWorksheet> s2 = wb->GetWorksheets().Add();
    std::shared_ptr<IXLSWorksheet> s3 = wb->GetWorksheets().Add();
    Fixture() {
        s1->SetCellValue(0, 0, 1.0);
        s1->SetCellValue(1, 0, 2.0);
        s1->SetCellValue(2, 0, 4.0);
        s1->SetCellValue(0, 3, 5.0);
        s1->SetCellFormula(0, 1, "=A1*10");
        s1->SetCellFormula(1, 1, "=D1");
        s1->SetCellFormula(0, 2, "=SUM(A1:A2)");
        s1->SetCellFormula(1, 2, "=SUM(A1:A3)");
        EXPECT_GT(wb->Names().Add("Total", "=Sheet1!$A$1:$A$2", true), 0);
        s2->SetCellFormula(0, 0, "=Sheet1!A1+1");
        s2->SetCellFormula(1, 0, "=SUM(Sheet1!A1:A2)");
        s2->SetCellFormula(2, 0, "=Sheet1!A3");
        s2->SetCellFormula(3, 0, "=SUM(Sheet1!A2:A3)");
    }
    // Takes the character at index 5 of a name such as "Sheet2" as the sheet index for GetItem, so
    // it only works for names of the form SheetN with one digit.
    IXLSWorksheet& Sheet(const std::string& n) { return *wb->GetWorksheets().GetItem(n[5] - '0'); }
};

} // namespace

TEST(CutFormulas, ReferencesIntoTheBlockFollowItAcrossTheWorkbook) {
    const std::vector<CutCase> cases = {
        {"same sheet",
         "Sheet1!E5",
         {{"Sheet1", 4, 4, "", 1},
          {"Sheet1", 4, 5, "E5*10", 10},
          {"Sheet1", 5, 5, "D1", 5},
          {"Sheet1", 0, 2, "SUM(E5:E6)", 3},
          {"Sheet1", 1, 2, "SUM(A1:A3)", 4},
          {"Sheet2", 0, 0, "Sheet1!E5+1", 2},
          {"Sheet2", 1, 0, "SUM(Sheet1!E5:E6)", 3},
          {"Sheet2", 2, 0, "Sheet1!A3", 4},
          {"Sheet2", 3, 0, "SUM(Sheet1!A2:A3)", 4}},
         "=Sheet1!$E$5:$E$6"},
        {"to a sheet nobody refers to",
         "Sheet3!B3",
         {{"Sheet3", 2, 1, "", 1},
          {"Sheet3", 2, 2, "B3*10", 10},
          {"Sheet3", 3, 2, "Sheet1!D1", 5},
          {"Sheet1", 0, 2, "SUM(Sheet3!B3:B4)", 3},
          {"Sheet1", 1, 2, "SUM(A1:A3)", 4},
          {"Sheet2", 0, 0, "Sheet3!B3+1", 2},
          {"Sheet2", 1, 0, "SUM(Sheet3!B3:B4)", 3},
          {"Sheet2", 2, 0, "Sheet1!A3", 4},
          {"Sheet2", 3, 0, "SUM(Sheet1!A2:A3)", 4}},
         "=Sheet3!$B$3:$B$4"},
        {"to the sheet that referred to it",
         "Sheet2!C5",
         {{"Sheet2", 4, 2, "", 1},
          {"Sheet2", 4, 3, "C5*10", 10},
          {"Sheet2", 5, 3, "Sheet1!D1", 5},
          {"Sheet1", 0, 2, "SUM(Sheet2!C5:C6)", 3},
          {"Sheet1", 1, 2, "SUM(A1:A3)", 4},
          {"Sheet2", 0, 0, "Sheet2!C5+1", 2},
          {"Sheet2", 1, 0, "SUM(Sheet2!C5:C6)", 3},
          {"Sheet2", 2, 0, "Sheet1!A3", 4},
          {"Sheet2", 3, 0, "SUM(Sheet1!A2:A3)", 4}},
         "=Sheet2!$C$5:$C$6"},
    };
    // Each case builds a fresh Fixture, so one case's cut never shows up in the next.
    for (const CutCase& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        const std::string to = k.to;
        IXLSWorksheet& dst = f.Sheet(to.substr(0, to.find('!')));
        // Splits the destination at '!': "Sheet3!B3" selects Sheet3 and B3, so A1:B2 lands on
        // B3:C4. A1's 1 goes to B3 (row 2, column 1), B1's =A1*10 becomes C3's B3*10, and B2's =D1
        // becomes C4's Sheet1!D1 because D1 lies outside the block.
        ASSERT_TRUE(f.s1->GetRangeByRef("A1:B2")->Cut(*dst.GetRangeByRef(to.substr(to.find('!') + 1))));
        for (const Expect& e : k.cells) {
            IXLSWorksheet& sh = f.Sheet(e.sheet);
            SCOPED_TRACE(std::string(e.sheet) + " " + std::to_string(e.row) + "," + std::to_string(e.column));
            EXPECT_EQ(Unquoted(sh.GetCellFormulaText(e.row, e.column)), e.formula);
            EXPECT_EQ(Number(sh, e.row, e.column), e.value);
        }
        // Looks up the workbook-level name Total (second argument 0) and expects its range to
        // follow the block.
        EXPECT_EQ(Unquoted(f.wb->Names().FormulaText(f.wb->Names().NameIdByName("Total", 0))), k.total);
        std::vector<uint8_t> stream;
        // Builds the .xls workbook stream to check that the cross-sheet references the cut created
        // can be written out.
        EXPECT_EQ(qm::xls::BuildWorkbookStream(*f.wb, stream), 1); // the new 3-D references can be written
        // Only when the block moved to another sheet, each source cell of A1:B2 must hold the
        // variant's first alternative (index 0).
        if (&dst != f.s1.get()) {
            for (int32_t r : {0, 1})
                for (int32_t c : {0, 1}) EXPECT_EQ(f.s1->GetCellValue(r, c).index(), 0u) << r << "," << c;
        }
    }
}

} // namespace cut_formulas_test
