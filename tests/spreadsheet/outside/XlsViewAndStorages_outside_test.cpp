// The row and column headings switched off stay off through both formats both ways (openpyxl
// writes the .xlsx, LibreOffice the .xls; openpyxl and xlrd read ours), and a title LibreOffice
// puts in the .xls document properties is named on load.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm::xls;
using qmtest::Reader;

namespace {

// Reads its first argument as a mode. "write" makes a two-sheet .xlsx with only the first sheet's
// headings off, and adds a title when a further argument follows. "xlsx" prints "name:flag" for
// each sheet through openpyxl, where the flag is 1 unless showRowColHeaders is explicitly False.
// Any other mode prints the same through xlrd's show_sheet_headers. Two sheets with headings off
// read "甲:0 乙:0".
const char* kHeadingsScript = R"PY(
import sys
if sys.argv[1] == "write":
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "甲"
    ws["A1"] = 1
    ws.sheet_view.showRowColHeaders = False
    wb.create_sheet("乙")["A1"] = 2
    if len(sys.argv) > 3:
        wb.properties.title = "月报"
    wb.save(sys.argv[2])
elif sys.argv[1] == "xlsx":
    import openpyxl
    wb = openpyxl.load_workbook(sys.argv[2])
    print(" ".join("%s:%d" % (ws.title, ws.sheet_view.showRowColHeaders is not False) for ws in wb.worksheets))
else:
    import xlrd
    wb = xlrd.open_workbook(sys.argv[2], formatting_info=True)
    print(" ".join("%s:%d" % (s.name, s.show_sheet_headers) for s in wb.sheets()))
)PY";

} // namespace

TEST(XlsViewAndStoragesOutside, HeadingsSwitchedOffStayOffBothWays) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::Xlrd, Reader::LibreOffice);
    qmtest::TempDir dir;
    // Only titled.xlsx gets a document title. Only that file goes through LibreOffice, so only the
    // .xls source can carry a title into the load.
    const auto xlsx = dir.path() / "headings.xlsx", titled = dir.path() / "titled.xlsx";
    ASSERT_TRUE(qmtest::RunPython(kHeadingsScript, {"write", xlsx.string()}).ok());
    ASSERT_TRUE(qmtest::RunPython(kHeadingsScript, {"write", titled.string(), "title"}).ok());
    // LibreOffice has one switch for the document: its .xls has both sheets' headings off.
    const auto outDir = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({titled}, "xls", outDir);
    const auto xls = qmtest::Converted(titled, outDir, "xls");
    ASSERT_TRUE(std::filesystem::exists(xls)) << conv.describe();

    struct Source {
        std::filesystem::path File;
        std::string Headings;
        std::vector<std::string> Losses;
    };
    const Source sources[] = {{xlsx, "甲:0 乙:1\n", {}},
                              {xls, "甲:0 乙:0\n", {"文件中的文档属性（标题、主题等）未读入"}}};
    for (const Source& src : sources) {
        SCOPED_TRACE(src.File.filename().string());
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, src.File.string(), &error), xlsOk) << error;
        EXPECT_EQ(book->GetLoadLosses(), src.Losses);
        // Each loaded book is saved in both formats and read by the reader of that format. The
        // expected headings depend only on the source, so both writers must keep each sheet's flag
        // as it was loaded.
        for (const auto& [format, ext, reader] :
             {std::tuple{xlsFormatXLSX, ".xlsx", "xlsx"}, std::tuple{xlsFormatBIFF8, ".xls", "xls"}}) {
            // The source's stem is part of the name, so the two sources' outputs never overwrite
            // each other in the shared folder.
            const auto out = dir.path() / (src.File.stem().string() + "_ours" + ext);
            ASSERT_EQ(book->SaveAsFormat(out.string(), format), xlsOk);
            // A save that reported a loss would mean the headings or something else could not be
            // written.
            EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{}) << ext;
            const auto r = qmtest::RunPython(kHeadingsScript, {reader, out.string()});
            ASSERT_TRUE(r.ok()) << r.describe();
            EXPECT_EQ(r.output, src.Headings) << ext;
        }
    }
}
