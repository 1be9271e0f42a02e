// Number texts no double holds in an .xlsx (an overflowing exponent, infinities, NaN), on
// constants and on formulas' cached results: read as #NUM! and named, never an empty cell.
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <utility>

using namespace qm::xls;

namespace {

// A one-sheet package around the sheet's cells.
std::string NonFinitePackage(const std::string& cells) {
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::map<std::string, std::string> parts = {
        {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/>" + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                     "<sheetData><row r=\"1\">" +
                                         cells + "</row></sheetData></worksheet>"}};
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

} // namespace

TEST(XlsxNonFinite, NumbersNoDoubleHoldsAreNumErrorsAndNamed) {
    // Column by column: the text of <v>, and whether it is a number no double holds.
    const std::pair<const char*, bool> cases[] = {
        {"1e309", true},  {"INF", true}, {"NaN", true},      {"-INF", true},
        {"-1e400", true}, {"inf", true}, {"Infinity", true}, {" nan ", true},
        {"+1E309", true}, {"12", false}, {"1e-400", false},  {"1.7976931348623157e308", false},
        {"abc", false}};
    std::string cells;
    for (size_t i = 0; i < std::size(cases); ++i)
        cells += "<c r=\"" + std::string(1, static_cast<char>('A' + i)) + "1\"><v>" + cases[i].first + "</v></c>";
    // A formula whose cached result is an infinity.
    cells += "<c r=\"Z1\"><f>Q1</f><v>INF</v></c>";
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadXLSXFromBytes(*book, NonFinitePackage(cells), &error), 1) << error;
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const XLSVariant v = s.GetCellValue(0, static_cast<int32_t>(i));
        if (cases[i].second) EXPECT_EQ(v, XLSVariant(XLSError{0x24})) << cases[i].first;
        else EXPECT_FALSE(std::holds_alternative<XLSError>(v)) << cases[i].first;
    }
    EXPECT_EQ(s.GetCellValue(0, 9), XLSVariant(12.0));
    auto f = s.GetCellCompiledFormula(0, 25);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CachedValue, XLSCalcValue(XLSCalcError{0x24}));
    // One line for the sheet: how many, the first with its text.
    std::string named;
    for (const std::string& line : book->GetLoadLosses())
        if (line.find("#NUM!") != std::string::npos) named += line + "\n";
    EXPECT_NE(named.find("工作表“Sheet1”中 10 个数值"), std::string::npos) << named;
    EXPECT_NE(named.find("A1：1e309"), std::string::npos) << named;
}

// Values whose text reads as nothing of their type: the cell stays empty and the sheet has one
// line with the count and the first; an error text the model has no code for reads as #VALUE!,
// named the same way. A formula's cached result is computed again and names nothing, nor do
// empty values and the known errors.
TEST(XlsxNonFinite, UnreadableValuesAndUnknownErrorsAreNamed) {
    const std::string cells = "<c r=\"A1\"><v>1e-400</v></c><c r=\"B1\"><v>0x10</v></c><c r=\"C1\"><v>1,5</v></c>"
                              "<c r=\"D1\"><v>1e</v></c><c r=\"E1\" t=\"b\"><v>yes</v></c>"
                              "<c r=\"F1\" t=\"d\"><v>2024-13-01</v></c>"
                              "<c r=\"G1\" t=\"e\"><v>#FOO!</v></c><c r=\"H1\" t=\"e\"><v>#SPILL!</v></c>"
                              "<c r=\"I1\"><f>1+1</f><v>1,5</v></c><c r=\"J1\"><v></v></c><c r=\"K1\"><v/></c>"
                              "<c r=\"L1\" t=\"e\"><v>#N/A</v></c><c r=\"M1\" t=\"e\"><v>#DIV/0!</v></c>"
                              "<c r=\"N1\" t=\"b\"><v>0</v></c><c r=\"O1\"><v> 2.5 </v></c>";
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadXLSXFromBytes(*book, NonFinitePackage(cells), &error), 1) << error;
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    for (int32_t c = 0; c < 6; ++c) EXPECT_TRUE(std::holds_alternative<std::monostate>(s.GetCellValue(0, c))) << c;
    EXPECT_EQ(s.GetCellValue(0, 6), XLSVariant(XLSError{0x0F}));
    EXPECT_EQ(s.GetCellValue(0, 7), XLSVariant(XLSError{0x0F}));
    EXPECT_EQ(s.GetCellValue(0, 11), XLSVariant(XLSError{0x2A}));
    EXPECT_EQ(s.GetCellValue(0, 13), XLSVariant(false));
    EXPECT_EQ(s.GetCellValue(0, 14), XLSVariant(2.5));
    const std::vector<std::string> expected = {
        "工作表“Sheet1”中 6 个单元格的值无法读取，单元格为空（第一个在 A1：1e-400）",
        "工作表“Sheet1”中 2 个错误值无法识别，已读作 #VALUE!（第一个在 G1：#FOO!）"};
    EXPECT_EQ(book->GetLoadLosses(), expected);
}
