// Sheet tab colours of every kind a file gives (a colour the .xls palette holds, one it doesn't, an
// indexed and a theme colour): kept through .xlsx to .xlsx as openpyxl reads our file; an .xls save
// names each sheet whose colour the palette changes, and LibreOffice shows the others unchanged.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* kTabsWrite = R"PY(
import sys, openpyxl
from openpyxl.styles.colors import Color
wb = openpyxl.Workbook()
tabs = [("正红", Color(rgb="FFFF0000")), ("深蓝", Color(rgb="FF123456")), ("索引", Color(indexed=12)),
        ("主题", Color(theme=4))]
for i, (title, colour) in enumerate(tabs):
    ws = wb.active if i == 0 else wb.create_sheet()
    ws.title = title
    ws.sheet_properties.tabColor = colour
wb.save(sys.argv[1])
)PY";

// Each sheet's tab colour: its RGB, its index or its theme number.
const char* kTabsRead = R"PY(
import sys, openpyxl
from openpyxl.styles.colors import COLOR_INDEX
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    t = ws.sheet_properties.tabColor
    if t is None:
        v = "none"
    elif t.type == "rgb":
        v = t.rgb[-6:].upper()
    elif t.type == "indexed":
        v = "indexed:%d" % t.indexed
    else:
        v = "theme:%d" % t.theme
    print(ws.title, v)
)PY";

std::map<std::string, std::string> TabsOf(const std::string& output) {
    std::map<std::string, std::string> out;
    for (const std::string& line : qmtest::Lines(output)) {
        std::istringstream in(line);
        std::string title, value;
        in >> title >> value;
        out[title] = value;
    }
    return out;
}

} // namespace

TEST(TabColorsOutside, XlsxKeepsEveryTabColourAndTheXlsNamesThoseThePaletteChanges) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    const auto w = qmtest::RunPython(kTabsWrite, {source.string()});
    ASSERT_TRUE(w.ok()) << w.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty()) << book->GetLoadLosses().front();

    const auto again = dir.path() / "again.xlsx";
    ASSERT_EQ(book->SaveAsFormat(again.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    const auto r = qmtest::RunPython(kTabsRead, {again.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(TabsOf(r.output),
              (std::map<std::string, std::string>{
                  {"正红", "FF0000"}, {"深蓝", "123456"}, {"索引", "indexed:12"}, {"主题", "theme:4"}}));

    const auto xls = dir.path() / "saved.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    const std::vector<std::string> lines = book->GetSaveLosses();
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls}, "xlsx", out);
    const auto lo = qmtest::Converted(xls, out, "xlsx");
    ASSERT_TRUE(std::filesystem::exists(lo)) << conv.describe();
    const auto l = qmtest::RunPython(kTabsRead, {lo.string()});
    ASSERT_TRUE(l.ok()) << l.describe();
    const std::map<std::string, std::string> shown = TabsOf(l.output);
    EXPECT_EQ(shown.at("正红"), "FF0000") << l.output;
    EXPECT_EQ(shown.at("索引"), "0000FF") << l.output; // index 12: the palette's blue
    EXPECT_NE(shown.at("深蓝"), "123456") << l.output;
    // A sheet is named exactly when LibreOffice shows its tab in another colour than the source's.
    std::vector<std::string> want;
    for (const char* title : {"深蓝", "主题"})
        if (std::string(title) == "深蓝" || shown.at(title) != "4F81BD")
            want.push_back(std::string("工作表“") + title + "”的标签颜色在 .xls 文件中换成了调色板中最接近的颜色");
    EXPECT_EQ(lines, want) << l.output;

    // A .xls of the older kind holds no tab colour at all.
    const auto old = dir.path() / "old.xls";
    ASSERT_EQ(book->SaveAsFormat(old.string(), xlsFormatBIFF5), xlsOk) << book->GetLastSaveError();
    std::vector<std::string> tabLines;
    for (const std::string& s : book->GetSaveLosses())
        if (s.find("标签颜色") != std::string::npos) tabLines.push_back(s);
    EXPECT_EQ(tabLines.size(), 4u) << qmtest::Joined(book->GetSaveLosses());
}
