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
