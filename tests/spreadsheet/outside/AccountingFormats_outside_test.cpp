// The currency and accounting formats (会计专用) in our .xls and .xlsx, as LibreOffice and Gnumeric show
// them: the file names their texts, so neither shows the amounts in the General format. And
// number texts of an .xlsx no double holds, read as #NUM!, saved so that openpyxl reads the error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

namespace {

// A one-sheet package whose first row holds these cells.
std::string OneRowPackage(const std::string& cells) {
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::pair<std::string, std::string> parts[] = {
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
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter z(sink);
    for (const auto& [name, data] : parts) {
        z.BeginEntry(name);
        z.Write(data);
        z.EndEntry();
    }
    z.Finish();
    return sink.Bytes;
}

} // namespace

TEST(AccountingFormatsOutside, OurXlsAndXlsxShowThemInBothPrograms) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice, qmtest::Reader::Ssconvert);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    // Row by row: a format id and its amount.
    const std::pair<int, double> cells[] = {{41, -1234.0}, {42, -1234.0}, {43, -1234.5}, {44, -1234.5}, {43, 1234.5},
                                            {44, 1234.5},  {41, 0.0},     {7, -1234.5},  {8, 1234.5}};
    for (int32_t r = 0; r < static_cast<int32_t>(std::size(cells)); ++r) {
        s.SetCellValue(r, 0, cells[r].second);
        s.GetRangeByRef("A" + std::to_string(r + 1))->SetNumberFormat(TXLSNumFormatList::BuiltInText(cells[r].first));
    }
    // Both our formats: the .xls names the texts in FORMAT records, the .xlsx in numFmt elements.
    const auto xls = dir.path() / "amounts_xls.xls", xlsx = dir.path() / "amounts_xlsx.xlsx";
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);

    const auto out = dir.path() / "out";
    const qmtest::RunResult lo = qmtest::ConvertWithLibreOffice(
        {xls, xlsx}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", out);
    ASSERT_TRUE(lo.ok()) << lo.describe();
    auto gnumeric = [&](const std::filesystem::path& file) {
        const auto txt = dir.path() / (file.stem().string() + ".txt");
        const qmtest::RunResult gn = qmtest::Run({"ssconvert", "-T", "Gnumeric_stf:stf_assistant", "-O",
                                                  "format=preserve quoting-mode=never", file.string(), txt.string()});
        EXPECT_TRUE(gn.ok()) << gn.describe();
        return qmtest::TempDir::read(txt);
    };
    // The texts without their spaces: the "_(" spaces and the "*" fill are drawn as each program
    // lays them out (Gnumeric fills with spaces and hair spaces, LibreOffice does not).
    auto shown = [](const std::string& text) {
        std::vector<std::string> lines = qmtest::Lines(text);
        for (auto& t : lines) {
            std::string k;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t.compare(i, 3, "\u200A") == 0 || t.compare(i, 3, "\u2212") == 0) {
                    if (t[i + 2] == '\x92') k += '-'; // U+2212, the minus sign
                    i += 2;
                } else if (t[i] != ' ' && t[i] != '"') {
                    k += t[i];
                }
            }
            t = k;
        }
        return lines;
    };
    // Not the General "-1234.5": what both show for these formats.
    const std::vector<std::string> want = {"(1,234)",   "$(1,234)", "(1,234.50)",  "$(1,234.50)", "1,234.50",
                                           "$1,234.50", "-",        "($1,234.50)", "$1,234.50"};
    for (const auto& file : {xls, xlsx}) {
        EXPECT_EQ(shown(qmtest::TempDir::read(qmtest::Converted(file, out, "csv"))), want) << "LibreOffice " << file;
        EXPECT_EQ(shown(gnumeric(file)), want) << "Gnumeric " << file;
    }
}

// Numbers no double holds, read as #NUM!: our .xlsx and .xls of them hold the error, as openpyxl
// and xlrd read them (not an empty cell).
TEST(NonFiniteOutside, SavedAsTheErrorTheyWereReadAs) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book,
                                         OneRowPackage("<c r=\"A1\"><v>1e309</v></c><c r=\"B1\"><v>NaN</v></c>"
                                                       "<c r=\"C1\"><f>1+1</f><v>-INF</v></c><c r=\"D1\"><v>7</v></c>"),
                                         &error),
              1)
        << error;
    const auto xlsx = dir.path() / "read.xlsx", xls = dir.path() / "read.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    const qmtest::RunResult r = qmtest::RunPython(R"PY(
import sys, openpyxl, xlrd
s = openpyxl.load_workbook(sys.argv[1]).active
print([s.cell(1, c).value for c in (1, 2, 4)], s.cell(1, 3).value)
x = xlrd.open_workbook(sys.argv[2]).sheet_by_index(0)
print([xlrd.error_text_from_code.get(x.cell(0, c).value) if x.cell(0, c).ctype == xlrd.XL_CELL_ERROR else x.cell(0, c).value for c in range(4)])
)PY",
                                                  {xlsx.string(), xls.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "['#NUM!', '#NUM!', 7] =1+1\n['#NUM!', '#NUM!', 2.0, 7.0]\n");
}
