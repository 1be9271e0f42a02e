// A workbook made by another program, opened here and saved as .xls and .xlsx: openpyxl, xlrd and
// LibreOffice must find in our files every value, format, name, link and setting the target
// format holds. And hostile files: each opens or is refused, in a child process whose address
// space is limited.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/HostileWorkbooks.h"
#include "tests/common/OpenLimited.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace one_model_outside_test {

namespace {

// The foreign workbook: names, print area and titles, header and footer, a link, protection,
// dates in built-in formats 14 and 22.
const char* kMake = R"PY(import sys, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "票据"
ws["A1"] = "单位名称"
ws["B1"] = 1234.5
ws["B1"].number_format = "#,##0.00"
ws["C1"] = datetime.datetime(2024, 2, 29)
ws["C1"].number_format = "mm-dd-yy"
ws["D1"] = datetime.datetime(2024, 3, 1, 12, 30)
ws["D1"].number_format = "m/d/yy h:mm"
ws["A2"] = "链接"
ws["A2"].hyperlink = "http://example.com/?a=1&b=2"
ws["A2"].hyperlink.tooltip = "提示"
ws["A3"] = 3
ws.print_area = "A1:D9"
ws.print_title_rows = "1:2"
ws.oddHeader.center.text = "&P / &N"
ws.oddFooter.left.text = "左 && 右"
ws.protection.sheet = True
ws.protection.password = "secret"
ws.protection.formatCells = False
ws.protection.insertRows = False
ws.protection.selectLockedCells = True
ws.page_setup.orientation = "landscape"
wb.defined_names.append(DefinedName("Rate", attr_text="'票据'!$B$1"))
ws2 = wb.create_sheet("Second")
ws2["A1"] = "x"
wb.save(sys.argv[1])
)PY";

// What openpyxl sees in an .xlsx.
const char* kReadXlsx = R"PY(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["票据"]
out = []
out.append("A1 %r" % ws["A1"].value)
out.append("B1 %r %s" % (ws["B1"].value, ws["B1"].number_format))
out.append("C1 %r %s" % (ws["C1"].value, ws["C1"].is_date))
out.append("D1 %r %s" % (ws["D1"].value, ws["D1"].is_date))
out.append("link %s %s" % (ws["A2"].hyperlink.target, ws["A2"].hyperlink.tooltip))
out.append("names %s" % ",".join("%s=%s" % (n.name, n.attr_text) for n in wb.defined_names.definedName))
out.append("printarea %s" % ws.print_area)
out.append("titles %s" % ws.print_title_rows)
out.append("header %s" % ws.oddHeader.center.text)
out.append("footer %s" % ws.oddFooter.left.text)
out.append("protected %s %s" % (ws.protection.sheet, ws.protection.password))
p = ws.protection
out.append("options %s %s %s %s" % (p.formatCells, p.insertRows, p.deleteRows, p.selectLockedCells))
out.append("orientation %s" % ws.page_setup.orientation)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

// What xlrd sees in an .xls (it reads no page settings: LibreOffice's copy is read for those).
const char* kReadXls = R"PY(import sys, xlrd
wb = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = wb.sheet_by_index(0)
out = []
out.append("name %s" % s.name)
out.append("A1 %r" % s.cell_value(0, 0))
out.append("B1 %r %s" % (s.cell_value(0, 1), wb.format_map[wb.xf_list[s.cell_xf_index(0, 1)].format_key].format_str))
out.append("C1 %r %d" % (s.cell_value(0, 2), s.cell_type(0, 2)))
out.append("D1 %r %d" % (s.cell_value(0, 3), s.cell_type(0, 3)))
out.append("link %s" % " ".join("%s %d %d" % (h.url_or_path, h.frowx, h.fcolx) for h in s.hyperlink_list))
out.append("names %s" % ",".join(sorted("%s:%d" % (n.name, n.scope) for n in wb.name_obj_list)))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(OneModelOutside, ForeignWorkbookSavedAsXlsAndXlsxKeepsWhatEachHolds) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "foreign.xlsx";
    const auto made = qmtest::RunPython(kMake, {source.string()});
    ASSERT_TRUE(made.ok()) << made.describe();

    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    const auto xlsx = dir.path() / "fromxlsx.xlsx";
    const auto xls = dir.path() / "fromxls.xls";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();

    // openpyxl's view of our .xlsx; LibreOffice writes the same but for the link's tip (it keeps
    // none), quotes and letter case.
    std::vector<std::string> settings = {"A1 '单位名称'",
                                         "B1 1234.5 #,##0.00",
                                         "C1 datetime.datetime(2024, 2, 29, 0, 0) True",
                                         "D1 datetime.datetime(2024, 3, 1, 12, 30) True",
                                         "link http://example.com/?a=1&b=2 提示",
                                         "names Rate='票据'!$B$1",
                                         "printarea ['$A$1:$D$9']",
                                         "titles $1:$2",
                                         "header &P / &N",
                                         "footer 左 && 右",
                                         "protected True DAA7",
                                         "options False False True True",
                                         "orientation landscape"};
    const auto a = qmtest::RunPython(kReadXlsx, {xlsx.string()});
    ASSERT_TRUE(a.ok()) << a.describe();
    for (const auto& e : settings) EXPECT_TRUE(Has(qmtest::Lines(a.output), e)) << e << "\n" << a.output;

    // The .xls keeps the protection options for the next .xlsx.
    {
        auto again = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), xlsOk) << error;
        const auto back = dir.path() / "back.xlsx";
        ASSERT_EQ(again->SaveAsFormat(back.string(), xlsFormatXLSX), xlsOk) << again->GetLastSaveError();
        const auto c = qmtest::RunPython(kReadXlsx, {back.string()});
        ASSERT_TRUE(c.ok()) << c.describe();
        for (const auto& e : settings) EXPECT_TRUE(Has(qmtest::Lines(c.output), e)) << e << "\n" << c.output;
    }

    const auto b = qmtest::RunPython(kReadXls, {xls.string()});
    ASSERT_TRUE(b.ok()) << b.describe();
    for (const char* e : {"name 票据", "A1 '单位名称'", "B1 1234.5 #,##0.00", "C1 45351.0 3", "D1 45352.52083333334 3",
                          "link http://example.com/?a=1&b=2 1 0", "names Print_Area:0,Print_Titles:0,Rate:-1"})
        EXPECT_TRUE(Has(qmtest::Lines(b.output), e)) << e << "\n" << b.output;

    // LibreOffice opens both files (one start) and keeps the same values and settings.
    const auto out = dir.path() / "lo";
    const auto lo = qmtest::ConvertWithLibreOffice({xlsx, xls}, "xlsx", out);
    settings[4] = "link http://example.com/?a=1&b=2 None";
    settings[5] = "names Rate=票据!$B$1";
    settings[10] = "protected True daa7";
    for (const auto& f : {xlsx, xls}) {
        const auto c = qmtest::RunPython(kReadXlsx, {qmtest::Converted(f, out, "xlsx").string()});
        ASSERT_TRUE(c.ok()) << f << "\n" << c.describe() << lo.describe();
        for (const auto& e : settings)
            EXPECT_TRUE(Has(qmtest::Lines(c.output), e)) << f << ": " << e << "\n" << c.output;
    }
}

namespace {

using Outcome = qmtest::LimitedOpen;
using qmtest::OpenLimited;

} // namespace

// Each hostile file opens or is refused with memory bounded: the address space of the child may
// grow by 1 GB at most (the sanitizer's shadow and quarantine included), and its resident memory
// may grow by 400 MB at most.
TEST(HostileFilesOutside, EachOpensOrIsRefusedWithinBounds) {
    qmtest::TempDir dir;
    const int tooLarge = qm::xls::xlsFileTooLarge;
    const struct {
        const char* name;
        std::vector<int> results; // what the open may give
        long areas = -1;          // merged areas kept, when it matters
    } cases[] = {
        // Kept whole, as one area, with nothing reported lost; the same whole-sheet area over and
        // over on a sheet full of cells must not cost areas times cells.
        {"merge.xlsx", {xlsOk}, 1},
        {"many-merges.xlsx", {xlsOk}, 1},
        {"tall-merges.xlsx", {xlsOk}, 2},
        {"merges-over-cells.xlsx", {xlsOk}, 1},
        {"string-bomb.xlsx", {-1}},
        {"lying-count.xlsx", {-1}},
        {"cells-far.xlsx", {xlsOk}},
        {"sst-length.xls", {qm::xls::xlsBiffDamaged}},
        {"sst-count.xls", {xlsOk}},
        // Over a budget: too large, never damaged (strings beyond what the packed part could
        // carry are damage).
        {"long-string.xlsx", {tooLarge}},
        {"long-strings.xlsx", {tooLarge}},
        {"inline-strings.xlsx", {tooLarge}},
        {"rich-runs.xlsx", {tooLarge}},
        {"tiny-strings.xlsx", {-1, tooLarge}},
        {"empty-strings.xlsx", {-1, tooLarge}},
        {"styles.xlsx", {xlsOk, tooLarge}},
        {"two-cell-merges.xlsx", {xlsOk}, 200000},
        {"sheets.xlsx", {tooLarge}},
        {"sheets.xls", {tooLarge}},
        {"merged-areas.xls", {xlsOk}, 1},
    };
    const auto files = qmtest::hostile::Workbooks();
    ASSERT_EQ(files.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == c.name; });
        ASSERT_NE(it, files.end());
        const auto file = dir.write(c.name, it->second);
        const Outcome o = OpenLimited(file.string(), uint64_t(1) << 30);
        ASSERT_TRUE(o.Exited) << "the child crashed, hung or ran out of memory";
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), o.Result), c.results.end()) << o.Result;
        EXPECT_LT(o.MaxRssKb, 400L * 1024) << "resident memory grew by " << o.MaxRssKb << " KB";
        if (c.areas >= 0) {
            EXPECT_EQ(o.MergedAreas, c.areas);
            EXPECT_EQ(o.Losses, 0);
        }
    }
}

} // namespace one_model_outside_test
