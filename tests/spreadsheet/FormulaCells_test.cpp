// Formula cells in the model and their BIFF8 records: FORMULA, STRING, ARRAY, and the
// SUPBOOK / EXTERNNAME / EXTERNSHEET globals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/FormulaFixture.h"

// Its own names, apart from those of the files compiled with it in one batch.
namespace formula_cells_test {

using qm::xls::test::ToHex;

namespace {

struct Rec {
    uint16_t Id;
    std::vector<uint8_t> Body;
};

std::vector<Rec> Records(const std::vector<uint8_t>& s) {
    std::vector<Rec> out;
    for (size_t p = 0; p + 4 <= s.size();) {
        const uint16_t id = uint16_t(s[p] | (s[p + 1] << 8)), len = uint16_t(s[p + 2] | (s[p + 3] << 8));
        if (p + 4 + len > s.size()) break;
        out.push_back({id, std::vector<uint8_t>(s.begin() + p + 4, s.begin() + p + 4 + len)});
        p += 4 + len;
    }
    return out;
}

std::vector<Rec> Only(const std::vector<Rec>& rs, uint16_t id) {
    std::vector<Rec> o;
    for (const auto& r : rs)
        if (r.Id == id) o.push_back(r);
    return o;
}

std::string Tokens(const Rec& formula) {
    return ToHex(std::vector<uint8_t>(formula.Body.begin() + 20, formula.Body.end()));
}

struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> s1, s2, s3;
    Book() {
        s1 = wb->GetWorksheets().Add();
        s2 = wb->GetWorksheets().Add();
        s3 = wb->GetWorksheets().Add();
        s3->SetName("My Sheet");
    }
    std::vector<Rec> Stream() {
        std::vector<uint8_t> s;
        EXPECT_EQ(qm::xls::BuildWorkbookStream(*wb, s), 1);
        return Records(s);
    }
};

} // namespace

TEST(FormulaCells, SetReadBackAndText) {
    Book b;
    std::string err;
    ASSERT_EQ(b.s1->SetCellFormula(0, 0, "=SUM(A2:A4;Sheet2!B3)", &err), 1) << err;
    EXPECT_EQ(std::get<std::string>(b.s1->Cells().GetFormula(*b.s1->Cells().FindCell(0, 0))),
              "=SUM(A2:A4;'Sheet2'!B3)");
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 0), "SUM(A2:A4,'Sheet2'!B3)");
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 0, false), "SUM(A2:A4;'Sheet2'!B3)");
    EXPECT_EQ(b.s1->GetCellFormulaText(5, 5), "");
    // The .xlsx form goes in as it comes out.
    ASSERT_EQ(b.s1->SetCellFormula(5, 5, "SUM(A2:A4,'Sheet2'!B3)", nullptr, true), 1);
    EXPECT_EQ(b.s1->GetCellFormulaText(5, 5), "SUM(A2:A4,'Sheet2'!B3)");
    EXPECT_EQ(b.s1->SetCellFormula(5, 6, "SUM(A2:A4,B3)"), XLSErrFormulaSyntax);
    ASSERT_EQ(b.s1->SetCellFormula(0, 1, "='My Sheet'!A1&\"元\""), 1);
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 1), "'My Sheet'!A1&\"元\"");
    EXPECT_EQ(b.s1->SetCellFormula(0, 2, "=Nowhere!A1", &err), XLSErrFormulaSyntax);
    EXPECT_NE(err.find("公式有误"), std::string::npos);
    // A value written over a formula replaces it.
    b.s1->SetCellValue(0, 1, 5.0);
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 1), "");
}

TEST(FormulaCells, FormulaRecordsAndGlobals) {
    Book b;
    ASSERT_EQ(b.s1->SetCellFormula(0, 0, "=Sheet2!B3"), 1);
    ASSERT_EQ(b.s1->SetCellFormula(1, 0, "='My Sheet'!A1"), 1);
    ASSERT_EQ(b.s1->SetCellFormula(2, 0, "=SUM(Sheet2:'My Sheet'!A1)"), 1);
    ASSERT_EQ(b.s1->SetCellFormula(3, 0, "=COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;1)"), 1);
    ASSERT_EQ(b.s2->SetCellFormula(0, 0, "=1+2"), 1);
    const auto rs = b.Stream();
    const auto ext = Only(rs, 0x0017);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ToHex(ext[0].Body), "04 00 00 00 01 00 01 00 00 00 02 00 02 00 00 00 01 00 02 00 01 00 FE FF FE FF");
    const auto sup = Only(rs, 0x01AE);
    ASSERT_EQ(sup.size(), 2u);
    EXPECT_EQ(ToHex(sup[0].Body), "03 00 01 04");
    EXPECT_EQ(ToHex(sup[1].Body), "01 00 01 3A");
    EXPECT_EQ(Only(rs, 0x0023).size(), 1u);
    const auto f = Only(rs, 0x0006);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].Body[0], 0); // row
    EXPECT_EQ(Tokens(f[0]), "07 00 5A 00 00 02 00 01 C0");
    EXPECT_EQ(Tokens(f[1]), "07 00 5A 01 00 00 00 00 C0");
    EXPECT_EQ(Tokens(f[2]), "0B 00 3A 02 00 00 00 00 C0 42 01 04 00");
    EXPECT_EQ(Tokens(f[4]), "13 00 1F 00 00 00 00 00 00 F0 3F 1F 00 00 00 00 00 00 00 40 03");
    EXPECT_TRUE(b.wb->GetFormulaLosses().empty());
}

TEST(FormulaCells, ArrayFormulaRecords) {
    Book b;
    XLSArea area{29, 4, 30, 4}; // E30:E31
    ASSERT_EQ(b.s1->SetCellArrayFormula(area, "{=SUM(A1:A3*C1:C3)}"), 1);
    EXPECT_EQ(std::get<std::string>(b.s1->Cells().GetFormula(*b.s1->Cells().FindCell(30, 4))), "{=SUM(A1:A3*C1:C3)}");
    EXPECT_EQ(b.s1->GetCellFormulaText(30, 4), "SUM(A1:A3*C1:C3)");
    XLSArea got;
    ASSERT_TRUE(b.s1->GetCellArrayArea(30, 4, got));
    EXPECT_EQ(got, area);
    const auto rs = b.Stream();
    const auto f = Only(rs, 0x0006);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(Tokens(f[0]), "05 00 01 1D 00 04 00");
    EXPECT_EQ(Tokens(f[1]), "05 00 01 1D 00 04 00");
    const auto a = Only(rs, 0x0221);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(ToHex(a[0].Body), "1D 00 1E 00 04 04 02 00 00 00 00 00 17 00 65 00 00 02 00 00 C0 00 C0 65 00 00 02 00 "
                                "02 C0 02 C0 05 42 01 04 00");
    // The ARRAY record follows its master's FORMULA record.
    for (size_t i = 0; i + 1 < rs.size(); ++i)
        if (rs[i].Id == 0x0006 && rs[i].Body[0] == 29) {
            EXPECT_EQ(rs[i + 1].Id, 0x0221);
        }
    // A formula written into the area dissolves the array formula.
    ASSERT_EQ(b.s1->SetCellFormula(29, 4, "=1"), 1);
    EXPECT_FALSE(b.s1->GetCellArrayArea(30, 4, got));
}

TEST(FormulaCells, UnwritableFormulaIsReportedNotFatal) {
    Book b;
    ASSERT_EQ(b.s1->SetCellFormula(0, 0, "=2"), 1);
    // A formula read from a file whose array constant went missing cannot be written: the cell
    // keeps its value in the file, the save goes on and reports the cell.
    const auto bytes =
        qm::xls::test::Hex("0C 00 60 00 00 00 00 00 00 00 42 01 A9 00 00 00 00 01 00 00 00 00 00 00 F0 3F");
    size_t pos = 0;
    auto f = b.wb->Calculator().DecodeFormula(bytes.data(), bytes.size(), pos, 0x600);
    ASSERT_TRUE(f);
    f->Arrays.reset();
    f->SetCachedValue(4.0, 1);
    b.s1->Cells().PutFormula(*b.s1->Cells().GetCell(1, 0), f);
    const auto rs = b.Stream();
    EXPECT_EQ(Only(rs, 0x0006).size(), 1u);
    const auto n = Only(rs, 0x0203);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Body[0], 1);
    ASSERT_EQ(b.wb->GetFormulaLosses().size(), 1u);
    EXPECT_EQ(b.wb->GetFormulaLosses()[0].Row, 1);
}

TEST(FormulaCells, InsertAndDeleteMoveReferences) {
    Book b;
    ASSERT_EQ(b.s1->SetCellFormula(0, 2, "=SUM(A10:A20)+Sheet2!A10"), 1);
    ASSERT_EQ(b.s1->SetCellFormula(30, 2, "=A10*2"), 1);
    // Rows 3-5 deleted: the area moves up, the 3-D reference stays, the formula below moves too.
    b.s1->GetRangeByRef("A3:A5")->GetEntireRow()->Delete();
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 2), "SUM(A7:A17)+'Sheet2'!A10");
    EXPECT_EQ(b.s1->GetCellFormulaText(27, 2), "A7*2");
    // Deleting exactly the rows of the area leaves #REF!, never another row's cells.
    b.s1->GetRangeByRef("A7:A17")->GetEntireRow()->Delete();
    EXPECT_EQ(b.s1->GetCellFormulaText(0, 2), "SUM(#REF!)+'Sheet2'!A10");
    EXPECT_EQ(b.s1->GetCellFormulaText(16, 2), "#REF!*2");
    // Columns inserted left of a reference move it right.
    ASSERT_EQ(b.s1->SetCellFormula(1, 5, "=$B$2+A1"), 1);
    b.s1->GetRangeByRef("A1")->GetEntireColumn()->Insert();
    EXPECT_EQ(b.s1->GetCellFormulaText(1, 6), "$C$2+B1");
}

TEST(FormulaCells, CachedResultsInTheFormulaRecord) {
    Book b;
    ASSERT_EQ(b.s1->SetCellFormula(0, 0, "=\"a\"&\"b\""), 1);
    ASSERT_EQ(b.s1->SetCellFormula(1, 0, "=1=1"), 1);
    ASSERT_EQ(b.s1->SetCellFormula(2, 0, "=2*3"), 1);
    b.s1->GetCellCompiledFormula(0, 0)->SetCachedValue(std::u16string(u"ab"), 1);
    b.s1->GetCellCompiledFormula(1, 0)->SetCachedValue(true, 1);
    b.s1->GetCellCompiledFormula(2, 0)->SetCachedValue(6.0, 1);
    const auto rs = b.Stream();
    std::vector<std::string> seen;
    for (size_t i = 0; i < rs.size(); ++i)
        if (rs[i].Id == 0x0006) {
            seen.push_back(ToHex(std::vector<uint8_t>(rs[i].Body.begin() + 6, rs[i].Body.begin() + 16)));
            if (rs[i].Body[0] == 0) {
                // A text result: the STRING record with the text follows its FORMULA record.
                ASSERT_LT(i + 1, rs.size());
                EXPECT_EQ(rs[i + 1].Id, 0x0207);
                EXPECT_EQ(ToHex(rs[i + 1].Body), "02 00 00 61 62");
            }
        }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "00 00 00 00 00 00 FF FF 01 00");
    EXPECT_EQ(seen[1], "01 00 01 00 00 00 FF FF 01 00");
    EXPECT_EQ(seen[2], "00 00 00 00 00 00 18 40 01 00");
}

namespace {
// Stands in for the evaluator: reads the cell the formula refers to through the workbook.
struct ReadFirstCell : qm::xls::IXLSEvaluator {
    TXLSWorkbook* Book = nullptr;
    int Calls = 0;
    int Evaluate(const qm::xls::TXLSCompiledFormula& f, int sheet, int32_t, int32_t, bool,
                 qm::xls::XLSCalcValue& out) override {
        ++Calls;
        const auto& r = *f.Tree->Range;
        bool outside = false;
        return Book->Calculator().CellValueCallback()(sheet, r.FirstRow, r.FirstCol, outside, out);
    }
};
} // namespace

TEST(FormulaCells, ValuesComeFromTheEvaluatorOncePerChange) {
    Book b;
    ReadFirstCell e;
    e.Book = b.wb.get();
    b.wb->Calculator().SetEvaluator(&e);
    b.s1->SetCellValue(4, 1, std::string("文本"));
    ASSERT_EQ(b.s1->SetCellFormula(0, 0, "=B5"), 1);
    EXPECT_EQ(b.s1->GetCellValue(0, 0), XLSVariant(std::string("文本")));
    EXPECT_EQ(b.s1->GetCellValue(0, 0), XLSVariant(std::string("文本")));
    EXPECT_EQ(e.Calls, 1);
    b.s1->SetCellValue(4, 1, 2.5);
    b.wb->Touch();
    EXPECT_EQ(b.s1->GetCellValue(0, 0), XLSVariant(2.5));
    // A formula that reaches itself stops at the busy flag instead of looping, and is not left
    // busy afterwards.
    ASSERT_EQ(b.s1->SetCellFormula(1, 1, "=B2"), 1);
    b.s1->GetCellValue(1, 1);
    EXPECT_EQ(e.Calls, 3);
    EXPECT_FALSE(b.s1->GetCellCompiledFormula(1, 1)->Busy);
    b.wb->Calculator().SetEvaluator(nullptr);
}

} // namespace formula_cells_test
