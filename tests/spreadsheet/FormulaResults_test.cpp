// Formula cells through the user's path: what GetCellValue answers, what .xlsx and .xls files carry
// for them, and what comes back when such a file is opened again.
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSEvaluator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Its own names, apart from those of the files compiled with it in one batch.
namespace formula_results_test {

using namespace qm::xls;

namespace {

std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Part(const std::filesystem::path& file, const std::string& name) {
    ZipReader r(ReadBytes(file));
    std::string out;
    EXPECT_TRUE(r.Read(name, out)) << name;
    return out;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::shared_ptr<TXLSWorkbook> Reopen(const std::filesystem::path& file) {
    auto book = TXLSWorkbook::Create();
    EXPECT_EQ(book->Open(file.string()), xlsOk) << file;
    return book;
}

std::string Zip(const std::map<std::string, std::string>& parts) {
    MemorySink sink;
    ZipWriter z(sink);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    z.Finish();
    return sink.Bytes;
}

// A one-sheet .xlsx whose sheet data is given, as another program writes it.
void WriteXlsx(const std::filesystem::path& file, const std::string& sheetData, const std::string& bookMore = {}) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [&](const std::string& type, const std::string& target) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"" +
               rel + type + "\" Target=\"" + target + "\"/></Relationships>";
    };
    std::ofstream(file, std::ios::binary) << Zip(
        {{"_rels/.rels", rels("officeDocument", "xl/workbook.xml")},
         {"xl/workbook.xml", "<workbook " + ns +
                                 "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets>" +
                                 bookMore + "</workbook>"},
         {"xl/_rels/workbook.xml.rels", rels("worksheet", "worksheets/sheet1.xml")},
         {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"}});
}

} // namespace

// The user works with ";" between arguments; the file carries ","; opening it gives the user's
// formulas back.
TEST(FormulaResults, XlsxCarriesCommasWhateverTheUsersSeparator) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, 1.0);
    s->SetCellValue(1, 0, 3.0);
    const char* formulas[] = {"=SUM(A1;A2)", "=IF(A1>2;\"big\";\"small\")", "=ROUND(1.25;1)&\"a;b\"",
                              "=COUNTIF(A1:A2;\">1\")"};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s->SetCellFormula(i, 1, formulas[i]), 1) << formulas[i];
    const auto file = dir.path() / "commas.xlsx";
    ASSERT_EQ(book->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk);
    const std::string sheet = Part(file, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<f>SUM(A1,A2)</f><v>4</v>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<f>IF(A1&gt;2,\"big\",\"small\")</f><v>small</v>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<f>ROUND(1.25,1)&amp;\"a;b\"</f>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<f>COUNTIF(A1:A2,\"&gt;1\")</f><v>1</v>")) << sheet;
    // The user's separators are back after the save.
    EXPECT_EQ(s->SetCellFormula(5, 1, "=MAX(A1;A2)"), 1);

    auto again = Reopen(file);
    auto r = again->GetWorksheets().GetItem(1);
    for (int i = 0; i < 4; ++i) {
        const auto f = r->GetCellCompiledFormula(i, 1);
        ASSERT_TRUE(f) << formulas[i];
        EXPECT_EQ(again->Calculator().GetFormulaText(*f, i, 1, 1), qm::Utf8ToUtf16(formulas[i]));
    }
    EXPECT_EQ(r->GetCellValue(0, 1), XLSVariant(4.0));
    EXPECT_EQ(r->GetCellValue(1, 1), XLSVariant(std::string("small")));
}

// An error result is an error wherever the value goes: GetCellValue, .xlsx and .xls.
TEST(FormulaResults, ErrorResultsStayErrors) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    ASSERT_EQ(s->SetCellFormula(0, 0, "=1/0"), 1);
    ASSERT_EQ(s->SetCellFormula(1, 0, "=SQRT(-1)"), 1);
    ASSERT_EQ(s->SetCellFormula(2, 0, "=A1+1"), 1);
    EXPECT_EQ(s->GetCellValue(0, 0), XLSVariant(XLSError{0x07}));
    EXPECT_EQ(s->GetCellValue(1, 0), XLSVariant(XLSError{0x24}));
    EXPECT_EQ(s->GetCellValue(2, 0), XLSVariant(XLSError{0x07}));
    EXPECT_EQ(book->Evaluate("=1/0"), XLSVariant(XLSError{0x07}));
    ASSERT_EQ(s->SetCellFormula(3, 0, "=#DIV/0!"), 1);
    EXPECT_EQ(s->GetCellValue(3, 0), XLSVariant(XLSError{0x07}));

    const auto xlsx = dir.path() / "errors.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    const std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<c r=\"A2\" t=\"e\"><f>SQRT(-1)</f><v>#NUM!</v></c>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<c r=\"A4\" t=\"e\"><f>#DIV/0!</f><v>#DIV/0!</v></c>")) << sheet;
    EXPECT_FALSE(Has(Part(xlsx, "xl/workbook.xml"), "fullCalcOnLoad"));

    const auto xls = dir.path() / "errors.xls";
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    for (const auto& file : {xlsx, xls}) {
        auto r = Reopen(file)->GetWorksheets().GetItem(1);
        EXPECT_EQ(r->GetCellValue(0, 0), XLSVariant(XLSError{0x07})) << file;
        EXPECT_EQ(r->GetCellValue(2, 0), XLSVariant(XLSError{0x07})) << file;
        EXPECT_EQ(r->GetCellFormulaText(3, 0), "#DIV/0!") << file;
    }
}

// Number constants go into an .xlsx formula as the shortest text that reads back as the same number,
// not cut to the 15 digits the formula text shows, so that another program computes with them.
TEST(FormulaResults, XlsxFormulaConstantsKeepEveryDigit) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    const std::pair<const char*, const char*> cases[] = {
        {"=INT(123456789012345.6)", "INT(123456789012345.6)"},
        {"=0.30000000000000004-0.3", "0.30000000000000004-0.3"},
        {"=1.2345678901234566E-7*2", "1.2345678901234566E-07*2"},
        {"=2^0.5*1.7976931348623157E+308", "2^0.5*1.7976931348623157E+308"},
        {"=SUM({0.1,12345678901234.56;1E+20,-99999999999999.98})",
         "SUM({0.1,12345678901234.56;1E+20,-99999999999999.98})"},
    };
    int row = 0;
    for (const auto& [typed, file] : cases) ASSERT_EQ(s->SetCellFormula(row++, 0, typed), 1) << typed;
    const auto xlsx = dir.path() / "digits.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    const std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    for (const auto& [typed, file] : cases) EXPECT_TRUE(Has(sheet, "<f>" + std::string(file) + "</f>")) << file;
    // Read back, the formulas compute what they computed before the save.
    auto r = Reopen(xlsx)->GetWorksheets().GetItem(1);
    for (row = 0; row < static_cast<int>(std::size(cases)); ++row)
        EXPECT_EQ(r->GetCellValue(row, 0), s->GetCellValue(row, 0)) << cases[row].first;
    EXPECT_EQ(r->GetCellValue(0, 0), XLSVariant(123456789012345.0));
}

// Formulas this program cannot compute keep the results their file carried, through a read and
// saves in both formats; the files ask to be computed again when opened.
TEST(FormulaResults, ResultsFromTheFileAreKept) {
    qmtest::TempDir dir;
    const auto src = dir.path() / "other.xlsx";
    WriteXlsx(src, "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>STDEV(A1:A3)</f><v>1.5</v></c>"
                   "<c r=\"C1\" t=\"str\"><f>SUBSTITUTE(\"ab\",\"b\",\"c\")</f><v>ac</v></c>"
                   "<c r=\"D1\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
                   "<c r=\"E1\" t=\"b\"><f>ISNA(D1)</f><v>1</v></c>"
                   "<c r=\"F1\"><f>B1*2</f><v>0</v></c></row>");
    auto book = Reopen(src);
    auto s = book->GetWorksheets().GetItem(1);
    const auto check = [](IXLSWorksheet& sheet, const std::string& where) {
        EXPECT_EQ(sheet.GetCellValue(0, 1), XLSVariant(1.5)) << where;
        EXPECT_EQ(sheet.GetCellValue(0, 2), XLSVariant(std::string("ac"))) << where;
        EXPECT_EQ(sheet.GetCellValue(0, 3), XLSVariant(XLSError{0x2A})) << where;
        EXPECT_EQ(sheet.GetCellValue(0, 4), XLSVariant(true)) << where;
        // Computed from the kept result.
        EXPECT_EQ(sheet.GetCellValue(0, 5), XLSVariant(3.0)) << where;
        EXPECT_EQ(sheet.GetCellFormulaText(0, 1), "STDEV(A1:A3)") << where;
    };
    check(*s, "read");
    const auto xlsx = dir.path() / "kept.xlsx", xls = dir.path() / "kept.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    const std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<c r=\"B1\"><f>STDEV(A1:A3)</f><v>1.5</v></c>")) << sheet;
    EXPECT_TRUE(Has(Part(xlsx, "xl/workbook.xml"), "fullCalcOnLoad=\"1\""));
    for (const auto& file : {xlsx, xls}) check(*Reopen(file)->GetWorksheets().GetItem(1), file.string());
}

// Another program's .xls that stores +infinity as a formula's result (an overflowed FACT(171)) or
// as a number: both read as #NUM!, and our saves write the error, never the infinity or a 0.
TEST(FormulaResults, NonFiniteResultsReadAsNumError) {
    qmtest::TempDir dir;
    const double mark = 8765.4321; // a result and a number whose bytes the other program's file replaces
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    ASSERT_EQ(s->SetCellFormula(0, 0, "=FACT(171)"), 1);
    s->GetCellCompiledFormula(0, 0)->SetCachedValue(mark, 0);
    s->SetCellValue(1, 0, mark);
    const auto src = dir.path() / "other.xls";
    ASSERT_EQ(book->SaveAs(src.string()), xlsOk);
    std::string bytes = ReadBytes(src);
    std::string from(8, '\0'), to(8, '\0');
    const double inf = HUGE_VAL;
    std::memcpy(from.data(), &mark, 8);
    std::memcpy(to.data(), &inf, 8);
    int replaced = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 8), ++replaced)
        bytes.replace(at, 8, to);
    ASSERT_EQ(replaced, 2);
    std::ofstream(src, std::ios::binary) << bytes;

    auto other = Reopen(src);
    const auto xls = dir.path() / "ours.xls", xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(other->SaveAs(xls.string()), xlsOk);
    ASSERT_EQ(other->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(Has(Part(xlsx, "xl/worksheets/sheet1.xml"), "<c r=\"A1\" t=\"e\"><f>FACT(171)</f><v>#NUM!</v></c>"));
    EXPECT_TRUE(Has(Part(xlsx, "xl/worksheets/sheet1.xml"), "<c r=\"A2\" t=\"e\"><v>#NUM!</v></c>"));
    for (auto b : {other, Reopen(xls), Reopen(xlsx)}) {
        auto r = b->GetWorksheets().GetItem(1);
        EXPECT_EQ(r->GetCellValue(0, 0), XLSVariant(XLSError{0x24}));
        EXPECT_EQ(r->GetCellValue(1, 0), XLSVariant(XLSError{0x24}));
    }
    EXPECT_EQ(ReadBytes(xls).find(to), std::string::npos);
}

// Formulas that do not compile here are named in the load losses: as kept results where the file
// held one, apart where it held none (an .xlsx written without results, as openpyxl writes them).
TEST(FormulaResults, LostFormulasNamedByWhetherAResultWasKept) {
    qmtest::TempDir dir;
    const auto src = dir.path() / "lost.xlsx";
    WriteXlsx(src, "<row r=\"1\"><c r=\"A1\"><f>nosuch+1</f><v>3</v></c><c r=\"B1\"><f>nosuch*2</f></c>"
                   "<c r=\"C1\" t=\"str\"><f>nosuch&amp;\"\"</f><v></v></c><c r=\"D1\"><f>other+1</f></c></row>");
    auto book = Reopen(src);
    EXPECT_EQ(book->GetLoadLosses(),
              (std::vector<std::string>{
                  "工作表“Sheet1”中 2 个公式未读入，只保留了计算结果（第一个在 A1：=nosuch+1）",
                  "工作表“Sheet1”中 2 个公式未读入，文件中也没有计算结果，单元格为空（第一个在 B1：=nosuch*2）"}));
    auto s = book->GetWorksheets().GetItem(1);
    EXPECT_EQ(s->GetCellValue(0, 0), XLSVariant(3.0));
    EXPECT_EQ(s->GetCellValue(0, 1), XLSVariant());
}

// A formula typed in that cannot be computed here has no value: none is made up for the files.
TEST(FormulaResults, UncomputedFormulaGetsNoMadeUpValue) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, 2.0);
    ASSERT_EQ(s->SetCellFormula(0, 1, "=STDEV(A1;4)"), 1);
    XLSVariant v;
    EXPECT_LT(s->Cells().GetFormulaResult(*s->Cells().FindCell(0, 1), v), 0);
    EXPECT_EQ(v, XLSVariant());
    const auto xlsx = dir.path() / "new.xlsx", xls = dir.path() / "new.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    EXPECT_TRUE(Has(Part(xlsx, "xl/worksheets/sheet1.xml"), "<c r=\"B1\"><f>STDEV(A1,4)</f></c>"));
    EXPECT_TRUE(Has(Part(xlsx, "xl/workbook.xml"), "fullCalcOnLoad=\"1\""));
    auto r = Reopen(xls)->GetWorksheets().GetItem(1);
    EXPECT_EQ(r->GetCellFormulaText(0, 1), "STDEV(A1,4)");
    EXPECT_LT(r->Cells().GetFormulaResult(*r->Cells().FindCell(0, 1), v), 0);
    EXPECT_EQ(v, XLSVariant()) << "read back as a result";
}

// An empty text another program's .xls carries for a formula not computed here
// (=IFERROR(INDEX(..);"") of LibreOffice, result type 3) is that result, also after our saves.
TEST(FormulaResults, EmptyTextResultOfAnotherProgramIsKept) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(book->Open((qmtest::DataFile("foreign/lo_formulas.xls")).string()), xlsOk);
    const auto xls = dir.path() / "again.xls", xlsx = dir.path() / "again.xlsx";
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    int step = 0;
    for (auto b : {book, Reopen(xls), Reopen(xlsx)}) {
        SCOPED_TRACE(step++ == 0 ? "read" : step == 2 ? ".xls" : ".xlsx");
        auto s = b->GetWorksheets().GetItem(1);
        ASSERT_EQ(s->GetCellFormulaText(41, 4), "IFERROR(INDEX(A1:A5,9),\"\")");
        XLSVariant v;
        EXPECT_LT(s->Cells().GetFormulaResult(*s->Cells().FindCell(41, 4), v), 0);
        EXPECT_EQ(v, XLSVariant(std::string()));
    }
}

// Defined names: served to formulas (a sheet's own name before the workbook's), evaluated, renamed
// and given new formulas through the name views.
TEST(FormulaResults, NamesAreEvaluated) {
    auto book = TXLSWorkbook::Create();
    auto s1 = book->GetWorksheets().Add();
    auto s2 = book->GetWorksheets().Add();
    s1->SetCellValue(0, 0, 10.0);
    s1->SetCellValue(1, 0, 20.0);
    s1->SetCellValue(0, 1, 0.5);
    s2->SetCellValue(0, 0, 0.25);
    IXLSNames names = book->GetNames();
    auto rate = names.Add("Rate", "=Sheet1!$B$1");
    auto block = names.Add("Block", "=Sheet1!$A$1:$A$2");
    auto fee = names.Add("Fee", "=3*2");
    ASSERT_TRUE(rate && block && fee);
    ASSERT_TRUE(IXLSNames(book, s2->GetId()).Add("Rate", "=Sheet2!$A$1"));
    ASSERT_EQ(s1->SetCellFormula(2, 0, "=A2*Rate"), 1);
    ASSERT_EQ(s1->SetCellFormula(3, 0, "=SUM(Block)+Fee"), 1);
    ASSERT_EQ(s2->SetCellFormula(1, 0, "=100*Rate"), 1);
    EXPECT_EQ(s1->GetCellValue(2, 0), XLSVariant(10.0));
    EXPECT_EQ(s1->GetCellValue(3, 0), XLSVariant(36.0));
    EXPECT_EQ(s2->GetCellValue(1, 0), XLSVariant(25.0)); // the sheet's own Rate
    EXPECT_EQ(book->Evaluate("SUM(Block)*Rate"), XLSVariant(15.0));

    std::vector<TXLSCalcRange> areas;
    ASSERT_EQ(book->Names().EvaluateName(block->GetId(), 1, areas), 1);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].FirstRow, 0);
    EXPECT_EQ(areas[0].LastRow, 1);
    EXPECT_EQ(book->Names().EvaluateName(fee->GetId(), 1, areas), -1); // a value, no cells
    EXPECT_EQ(book->Names().EvaluateName(999, 1, areas), -1);
    auto range = block->GetRefersToRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetAddress(), "A1:A2");
    EXPECT_FALSE(fee->GetRefersToRange());

    EXPECT_EQ(fee->GetIndex(), 3);
    EXPECT_FALSE(fee->SetName("Rate"));
    EXPECT_FALSE(fee->SetName("1x"));
    EXPECT_TRUE(fee->SetName("Charge"));
    EXPECT_EQ(fee->GetName(), "Charge");
    EXPECT_FALSE(block->SetRefersTo("Sheet1!A1"));
    EXPECT_TRUE(block->SetRefersTo("=Sheet1!$A$1:$A$1"));
    EXPECT_EQ(s1->GetCellValue(3, 0), XLSVariant(16.0));
    EXPECT_EQ(book->Evaluate("=NoSuchThing+"), XLSVariant());
}

// An .xls holds 65,536 rows and 256 columns: formulas reaching past them are written cut to the
// grid, and the save says which cells those are; whole columns and rows are no loss.
TEST(FormulaResults, ReferencesPastTheXlsGridAreReported) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetName("账");
    ASSERT_EQ(s->SetCellFormula(0, 0, "=SUM(B1:B70000)"), 1);
    ASSERT_EQ(s->SetCellFormula(1, 0, "=IV1+IW1"), 1);
    ASSERT_EQ(s->SetCellFormula(2, 0, "=SUM(B:B)+SUM(2:2)"), 1);
    ASSERT_EQ(s->SetCellFormula(3, 0, "=B65536"), 1);
    ASSERT_EQ(book->SaveAs((dir.path() / "grid.xls").string()), xlsOk);
    std::vector<std::pair<int32_t, int32_t>> lost;
    for (const auto& l : book->GetFormulaLosses()) {
        EXPECT_EQ(l.Sheet, "账");
        lost.emplace_back(l.Row, l.Column);
    }
    EXPECT_EQ(lost, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
}

// Functions newer than .xls: IFERROR is computed, the others keep their results; every one keeps
// its call through .xlsx and .xls (where it is an add-in call by its prefixed name).
TEST(FormulaResults, NewerFunctionsKeepTheirCalls) {
    qmtest::TempDir dir;
    const auto src = dir.path() / "newer.xlsx";
    WriteXlsx(src, "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><f>IFERROR(A1/A2,\"x\")</f>"
                   "<v>x</v></c></row><row r=\"2\"><c r=\"A2\"><v>0</v></c>"
                   "<c r=\"B2\"><f>_xlfn.IFERROR(A1/A1,7)</f><v>1</v></c></row>"
                   "<row r=\"3\"><c r=\"B3\"><f>SUMIFS(A1:A2,A1:A2,\"&gt;0\")</f><v>1</v></c></row>"
                   "<row r=\"4\"><c r=\"B4\"><f>_xlfn.STDEV.S(A1:A2)</f><v>0.5</v></c></row>");
    auto book = Reopen(src);
    auto s = book->GetWorksheets().GetItem(1);
    // Typed by the user: computed, including an error inside another formula.
    ASSERT_EQ(s->SetCellFormula(4, 1, "=IFERROR(SQRT(-1);A1+4)*2"), 1);
    const auto check = [](IXLSWorksheet& sheet, const std::string& where) {
        EXPECT_EQ(sheet.GetCellFormulaText(0, 1), "IFERROR(A1/A2,\"x\")") << where;
        EXPECT_EQ(sheet.GetCellFormulaText(1, 1), "IFERROR(A1/A1,7)") << where;
        EXPECT_EQ(sheet.GetCellFormulaText(2, 1), "SUMIFS(A1:A2,A1:A2,\">0\")") << where;
        EXPECT_EQ(sheet.GetCellFormulaText(3, 1), "_xlfn.STDEV.S(A1:A2)") << where;
        EXPECT_EQ(sheet.GetCellValue(0, 1), XLSVariant(std::string("x"))) << where;
        EXPECT_EQ(sheet.GetCellValue(1, 1), XLSVariant(1.0)) << where;
        EXPECT_EQ(sheet.GetCellValue(2, 1), XLSVariant(1.0)) << where;
        EXPECT_EQ(sheet.GetCellValue(3, 1), XLSVariant(0.5)) << where;
        EXPECT_EQ(sheet.GetCellValue(4, 1), XLSVariant(10.0)) << where;
    };
    check(*s, "read");
    // The values that come back depend on the files only: the cells are changed in memory.
    s->SetCellValue(1, 0, 2.0);
    EXPECT_EQ(s->GetCellValue(0, 1), XLSVariant(0.5));
    s->SetCellValue(1, 0, 0.0);

    const auto xlsx = dir.path() / "newer2.xlsx", xls = dir.path() / "newer.xls", back = dir.path() / "back.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    const std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<f>IFERROR(A1/A1,7)</f><v>1</v>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<f>_xlfn.STDEV.S(A1:A2)</f><v>0.5</v>")) << sheet;
    check(*Reopen(xlsx)->GetWorksheets().GetItem(1), "xlsx");
    auto fromXls = Reopen(xls);
    check(*fromXls->GetWorksheets().GetItem(1), "xls");
    // .xls to .xlsx: the calls read from .xls are written as other programs expect them.
    ASSERT_EQ(fromXls->SaveAsFormat(back.string(), xlsFormatXLSX), xlsOk);
    const std::string backSheet = Part(back, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(backSheet, "<f>IFERROR(A1/A1,7)</f>")) << backSheet;
    EXPECT_TRUE(Has(backSheet, "<f>_xlfn.STDEV.S(A1:A2)</f>")) << backSheet;
    check(*Reopen(back)->GetWorksheets().GetItem(1), "xls then xlsx");
}

// Evaluate reads formula text as GetCellFormulaText writes it ("," between arguments) and answers
// #NAME? for a function or name that does not exist; the later functions IFNA and XOR are taken
// with and without their prefix; a function given too few arguments is refused.
TEST(FormulaResults, EvaluateTakesFormulaTextAndNamesUnknownNames) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, 4.0);
    s->SetCellValue(1, 0, 6.0);
    const struct {
        const char* Text;
        XLSVariant Value;
    } cases[] = {{"=SUM(1,2)", 3.0},
                 {"SUM(A1:A2,0.5)", 10.5},
                 {"=IF(A1>3,\"是\",\"否\")", std::string("是")},
                 {"=NoSuchName+1", XLSError{0x1D}},
                 {"=NOSUCHFUNCTION(1,2)", XLSError{0x1D}},
                 {"=NoSuchThing+", XLSVariant()},
                 {"=IFNA(VLOOKUP(9,A1:A2,1,FALSE),\"无\")", std::string("无")},
                 {"=_xlfn.IFNA(A1,0)", 4.0},
                 {"=XOR(TRUE,FALSE)", true},
                 {"=_xlfn.XOR(A1:A2)", false},
                 {"=ROWS(1)+COLUMNS(1)", 2.0},
                 {"=INT(1E+15+0.5)", 1e15},
                 {"=SUMIF()", XLSVariant()}};
    for (const auto& c : cases) EXPECT_EQ(book->Evaluate(c.Text), c.Value) << c.Text;
    for (const char* refused : {"=SUMIF()", "=SUMIF(A1:A2)", "=IF(TRUE)", "=VLOOKUP(1;A1:A2)", "=IFNA(1)", "=XOR()"})
        EXPECT_NE(s->SetCellFormula(2, 0, refused), 1) << refused;
    EXPECT_EQ(s->SetCellFormula(2, 0, "=SUMIF(A1:A2;\">5\")"), 1);
    EXPECT_EQ(s->GetCellValue(2, 0), XLSVariant(6.0));
}

// The functions LibreOffice's .xls calls by name go into an .xlsx as the file format names them:
// ERROR.TYPE and WEEKNUM plainly (a prefix makes every reader answer #NAME?), IFNA and XOR with
// their "_xlfn." prefix; typed formulas show the plain names.
TEST(FormulaResults, FunctionsCalledByNameKeepTheFileFormsName) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(book->Open((qmtest::DataFile("foreign/lo_dates_1900.xls")).string()), xlsOk);
    auto s = book->GetWorksheets().GetItem(1);
    EXPECT_EQ(s->GetCellFormulaText(18, 1), "ERROR.TYPE(1/0)");
    EXPECT_EQ(s->GetCellFormulaText(16, 1), "IFNA(NA(),2)");
    ASSERT_EQ(s->SetCellFormula(30, 1, "=XOR(A1>0;FALSE)"), 1);
    EXPECT_EQ(s->GetCellFormulaText(30, 1), "XOR(A1>0,FALSE)");
    const auto xlsx = dir.path() / "names.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    const std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    for (const char* f : {"<f>ERROR.TYPE(1/0)</f>", "<f>_xlfn.IFNA(NA(),2)</f>", "<f>_xlfn.XOR(TRUE,TRUE)</f>",
                          "<f>_xlfn.XOR(A1&gt;0,FALSE)</f>"})
        EXPECT_NE(sheet.find(f), std::string::npos) << f << "\n" << sheet;
    EXPECT_EQ(sheet.find("_xlfn.ERROR"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("_xlfn.WEEKNUM"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<f>WEEKNUM("), std::string::npos) << sheet;
}

} // namespace formula_results_test
