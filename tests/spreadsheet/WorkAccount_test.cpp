// Work is counted on the read's account as bytes are: what the passed-over watchers look up grows
// as the file does (twice the names cost about twice the steps), the lists they keep stop naming
// past their limit but go on counting, and the formula engine's walks go over stored cells only,
// repeated counts over one range are looked up, and a formula past the work allowed is refused
// with its sheet and cell named.
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/HostileWorkbooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace workaccount {

using qm::xls::XLSReadAccount;
using qm::xls::XLSWorkKind;
namespace h = qmtest::hostile;

struct Read {
    uint64_t Work = 0;
    std::vector<std::string> Losses;
};

// The package read under an account of the test's own, which the reader charges.
Read ReadUnderAccount(const std::string& bytes) {
    Read out;
    const XLSReadAccount account(bytes.size());
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadXLSXFromBytes(*book, bytes, &error), 1) << error;
    out.Work = account.Work();
    out.Losses = book->GetLoadLosses();
    return out;
}

std::string CellOfAttributes(size_t n) {
    std::string c = "<sheetData><row r=\"1\">";
    for (int cell = 1; cell <= 30; ++cell) {
        c += "<c r=\"" + CellToRef(0, cell - 1) + "\"";
        for (size_t i = 0; i < n; ++i) c += " a" + std::to_string(i) + "=\"1\"";
        c += "><v>1</v></c>";
    }
    return h::Package(c + "</row></sheetData>");
}

std::string UnknownElements(size_t n) {
    std::string v = "<sheetViews><sheetView workbookViewId=\"0\">";
    for (size_t i = 0; i < n; ++i) v += "<x" + std::to_string(i) + "/>";
    return h::Package(v + "</sheetView></sheetViews><sheetData/>");
}

// Empty parts of names of their own before the workbook's.
std::string UnknownParts(size_t n) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<h::Part> parts;
    for (size_t i = 0; i < n; ++i) parts.emplace_back("xl/own/p" + std::to_string(i) + ".bin", "");
    parts.emplace_back("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    parts.emplace_back("xl/workbook.xml",
                       std::string("<workbook ") + h::kNs +
                           "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels",
                       "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    parts.emplace_back("xl/worksheets/sheet1.xml", std::string("<worksheet ") + h::kNs + "><sheetData/></worksheet>");
    return h::Zip(parts);
}

// Each growth case at n and 2n: the steps at 2n are at most about twice those at n, and the
// loss lines stay a few hundred however many names there are.
TEST(WorkAccount, PassedOverNamingGrowsLinearly) {
    struct Case {
        const char* Name;
        std::function<std::string(size_t)> Make;
        size_t N;
    };
    const std::vector<Case> cases = {
        {"attributes of 30 cells", CellOfAttributes, 2000},
        {"unknown elements", UnknownElements, 20000},
        {"unknown parts", UnknownParts, 10000},
        {"comments", [](size_t n) { return h::NotesXlsx(n, 4); }, 10000},
        {"shapes", [](size_t n) { return h::ShapesXlsx(n, 4); }, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Read once = ReadUnderAccount(c.Make(c.N));
        const Read twice = ReadUnderAccount(c.Make(2 * c.N));
        EXPECT_LE(twice.Work, once.Work * 22 / 10 + 64);
        EXPECT_LE(twice.Losses.size(), 300u);
    }
}

// Past the limit nothing more is named but everything is counted: a line says how many more.
TEST(WorkAccount, NamesPastTheLimitAreCountedInOneLine) {
    const Read r = ReadUnderAccount(UnknownElements(1000));
    ASSERT_FALSE(r.Losses.empty());
    EXPECT_EQ(r.Losses.front(), "工作表“S”中的内容 <x0>未读入");
    EXPECT_EQ(r.Losses.back(), "工作表“S”中另有 744 处内容未读入（名目过多，未一一列出）");
    EXPECT_EQ(r.Losses.size(), 257u);
}

// ---- the formula engine ----------------------------------------------------------------------

struct Sheet {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    IXLSWorksheet& S = *Book->GetWorksheets().Add();
    void Formula(int32_t row, int32_t col, const std::string& text) {
        std::string error;
        ASSERT_EQ(S.SetCellFormula(row, col, text, &error, true), 1) << error;
    }
    // The formula's value, computed under an account of the test's; the work it took.
    XLSVariant Value(int32_t row, int32_t col, uint64_t& work) {
        const XLSReadAccount account(0);
        XLSVariant v;
        S.Cells().GetFormulaResult(*S.Cells().FindCell(row, col), v);
        work = account.Work();
        return v;
    }
    // Every formula of the column computed under one account: the work.
    uint64_t ColumnWork(int32_t col, int32_t rows) {
        const XLSReadAccount account(0);
        for (int32_t r = 0; r < rows; ++r) {
            XLSVariant v;
            S.Cells().GetFormulaResult(*S.Cells().FindCell(r, col), v);
        }
        return account.Work();
    }
};

// A range of a million rows and sixteen thousand columns over one stored value walks the value.
TEST(WorkAccount, RangeWalksVisitStoredCellsOnly) {
    Sheet t;
    t.S.SetCellValue(1048575, 16383, 5.0);
    t.S.SetCellValue(0, 0, 1.0);
    t.Formula(2, 1, "SUM(C3:XFD1048576)");
    t.Formula(3, 1, "COUNTIF(C3:XFD1048576,\"<>5\")");
    t.Formula(4, 1, "COUNTIF(A1:A10,\"\")");
    uint64_t work = 0;
    EXPECT_EQ(std::get<double>(t.Value(2, 1, work)), 5.0);
    EXPECT_LT(work, 100u);
    // Every empty cell of the range is unequal to 5.
    EXPECT_EQ(std::get<double>(t.Value(3, 1, work)), 1048574.0 * 16382 - 1);
    EXPECT_LT(work, 100u);
    // Blanks inside the used area count as ever: A1 holds 1, B3..B5 are formulas.
    EXPECT_EQ(std::get<double>(t.Value(4, 1, work)), 9.0);
}

// A sparse column, and a duplicate check down a column as clerks write it: twice the rows cost
// about twice the work, and the counts are right.
TEST(WorkAccount, RepeatedCountsAndSparseColumnsGrowLinearly) {
    const auto duplicates = [](int32_t rows, uint64_t& work) {
        Sheet t;
        for (int32_t r = 0; r < rows; ++r) {
            t.S.SetCellValue(r, 0, r % 2 ? std::string("单位") + std::to_string(r / 4) : std::to_string(r));
            t.Formula(r, 1, "COUNTIF($A$1:$A$" + std::to_string(rows) + ",A" + std::to_string(r + 1) + ")");
        }
        work = t.ColumnWork(1, rows);
        uint64_t w = 0;
        return std::get<double>(t.Value(5, 1, w)); // A6: 单位1, also in A8
    };
    uint64_t once = 0, twice = 0;
    EXPECT_EQ(duplicates(4000, once), 2.0);
    EXPECT_EQ(duplicates(8000, twice), 2.0);
    EXPECT_LE(twice, once * 22 / 10);

    const auto sparse = [](int32_t values) {
        Sheet t;
        for (int32_t i = 0; i < values; ++i) t.S.SetCellValue(i * 50, 0, 1.0);
        t.Formula(0, 2, "SUM(A:A)");
        uint64_t work = 0;
        EXPECT_EQ(std::get<double>(t.Value(0, 2, work)), values);
        return work;
    };
    EXPECT_LE(sparse(4000), 3 * 4000u);
    EXPECT_LE(sparse(8000), sparse(4000) * 22 / 10);
}

// A lookup into one table asked again in a calculation is answered from an index of the table's
// first column (row): each case, asked first (walked) and then again (indexed), gives what the walk
// gives: the first equal cell (texts without regard to case, an empty key as 0), numbers within
// 1e-7 in approximate mode, the last cell below the key over rising cells, the walk's stop over
// cells that don't rise, nothing found as #N/A, for VLOOKUP and HLOOKUP.
TEST(WorkAccount, RepeatedLookupsAnswerAsTheirWalk) {
    Sheet t;
    // D1:E9: numbers, texts and logicals out of order, with repeats; G1:H6 rising per kind.
    const std::vector<XLSVariant> unsorted = {1.0, std::string("b"), 3.0, true, 5.0, std::string("B"), 3.0,
                                              0.0, std::string("中")};
    for (int32_t r = 0; r < int32_t(unsorted.size()); ++r) {
        t.S.SetCellValue(r, 3, unsorted[size_t(r)]);
        t.S.SetCellValue(r, 4, "r" + std::to_string(r + 1));
    }
    const std::vector<XLSVariant> rising = {10.0, std::string("a"), 20.0, std::string("c"), 30.0, 40.0};
    for (int32_t r = 0; r < int32_t(rising.size()); ++r) {
        t.S.SetCellValue(r, 6, rising[size_t(r)]);
        t.S.SetCellValue(r, 7, "s" + std::to_string(r + 1));
    }
    // A12:C13 for HLOOKUP.
    t.S.SetCellValue(11, 0, 1.0);
    t.S.SetCellValue(11, 1, std::string("x"));
    t.S.SetCellValue(11, 2, 2.0);
    for (int32_t c = 0; c < 3; ++c) t.S.SetCellValue(12, c, "h" + std::to_string(c + 1));
    const std::pair<const char*, const char*> cases[] = {
        {"VLOOKUP(3,$D$1:$E$9,2,FALSE)", "r3"},
        {"VLOOKUP(\"b\",$D$1:$E$9,2,FALSE)", "r2"},
        {"VLOOKUP(\"中\",$D$1:$E$9,2,FALSE)", "r9"},
        {"VLOOKUP(TRUE,$D$1:$E$9,2,FALSE)", "r4"},
        {"VLOOKUP($Z$1,$D$1:$E$9,2,FALSE)", "r8"},
        {"VLOOKUP(7,$D$1:$E$9,2,FALSE)", "#N/A"},
        {"VLOOKUP(\"3\",$D$1:$E$9,2,FALSE)", "#N/A"},
        {"VLOOKUP(4,$D$1:$E$9,2)", "r3"},
        {"VLOOKUP(\"c\",$D$1:$E$9,2,TRUE)", "r6"},
        {"VLOOKUP(25,$G$1:$H$6,2)", "s3"},
        {"VLOOKUP(30.00000001,$G$1:$H$6,2,TRUE)", "s5"},
        {"VLOOKUP(5,$G$1:$H$6,2)", "#N/A"},
        {"VLOOKUP(99,$G$1:$H$6,2)", "s6"},
        {"VLOOKUP(\"B\",$G$1:$H$6,2)", "s2"},
        {"VLOOKUP(\"z\",$G$1:$H$6,2)", "s4"},
        {"VLOOKUP(40,$G$1:$H$6,2,FALSE)", "s6"},
        {"HLOOKUP(\"X\",$A$12:$C$13,2,FALSE)", "h2"},
        {"HLOOKUP(1.5,$A$12:$C$13,2)", "h1"},
    };
    const int32_t n = int32_t(std::size(cases));
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t i = 0; i < n; ++i) t.Formula(20 + copy * n + i, 10, cases[i].first);
    const XLSReadAccount account(0);
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t i = 0; i < n; ++i) {
            XLSVariant v;
            t.S.Cells().GetFormulaResult(*t.S.Cells().FindCell(20 + copy * n + i, 10), v);
            EXPECT_EQ(qm::xls::ShownText(v), cases[i].second) << cases[i].first << " asked " << copy + 1;
        }
}

// Texts a formula builds are work too, and a formula past the work allowed is refused with its
// sheet and cell named (the account of an import names it to the user).
TEST(WorkAccount, AFormulaPastTheWorkAllowedIsRefusedByItsCell) {
    struct Floor {
        Floor() { XLSReadAccount::WorkFloor() = 20000; }
        ~Floor() { XLSReadAccount::WorkFloor() = XLSReadAccount::kWorkFloor; }
    } floor;
    Sheet t;
    t.S.SetCellValue(0, 25, std::string(3000, 'z'));
    t.Formula(1, 1, "LEN(CONCATENATE($Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1,$Z$1))");
    uint64_t work = 0;
    try {
        t.Value(1, 1, work);
        FAIL() << "not refused";
    } catch (const qm::xls::XLSReadRefused& e) {
        EXPECT_EQ(std::string(e.what()),
                  "文件过大：公式计算（工作表“Sheet1”的单元格 B2）超出了计算上限（最多 20000 步），无法读取。");
    }
}

} // namespace workaccount
