// Links openpyxl wrote (a place in the workbook given as "#'Sheet'!B2", a relative path with
// backslashes, a web address) read by us and saved as .xls: LibreOffice finds each where it
// pointed, and Gnumeric reads the file without calling it damaged and keeps the links.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

namespace fs = std::filesystem;

} // namespace

TEST(LinksOutside, OpenpyxlLinksSavedAsXlsPointWhereTheyPointed) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice, qmtest::Reader::Ssconvert);
    qmtest::TempDir dir;
    const fs::path source = dir.path() / "links.xlsx", xls = dir.path() / "links.xls";
    const qmtest::RunResult made = qmtest::RunPython(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
wb.create_sheet("第二")
for row, target in enumerate(["#'第二'!B2", "..\\src\\f.xlsx", "https://example.com/a"], 1):
    ws.cell(row=row, column=1, value="link %d" % row).hyperlink = target
wb.save(sys.argv[1])
)PY",
                                                     {source.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    const TXLSCustomHyperlink& place = *book->GetWorksheets().RawItem(1)->Features().Hyperlinks().GetItem(1);
    EXPECT_EQ(place.Address, "");
    EXPECT_EQ(place.SubAddress, "'第二'!B2");
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);

    // LibreOffice's .xlsx of it, one folder below ours.
    const fs::path lo = dir.path() / "lo";
    const qmtest::RunResult conv = qmtest::ConvertWithLibreOffice({xls}, "xlsx", lo);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    const std::vector<std::string> expected = {"A1 - 第二!B2", "A2 ../../src/f.xlsx -", "A3 https://example.com/a -"};
    EXPECT_EQ(qmtest::XlsxLinkLines(qmtest::Converted(xls, lo, "xlsx")), expected);

    const fs::path gnumeric = dir.path() / "gnumeric.xlsx";
    const qmtest::RunResult g = qmtest::Run({"ssconvert", xls.string(), gnumeric.string()});
    ASSERT_TRUE(g.ok()) << g.describe();
    EXPECT_EQ(g.output.find("corrupt"), std::string::npos) << g.output;
    EXPECT_EQ(qmtest::XlsxLinkLines(gnumeric).size(), 3u);
}
