// A chart sheet made by LibreOffice (through openpyxl's .xlsx; see the fixture script) read and
// saved by us: a raw record walk finds the chart sheet with its name, type and series, xlrd still
// reads the worksheets around it, and LibreOffice shows the same chart over the same cells in
// our file as in its own.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSShapes.h"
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

using qmtest::Reader;

// "sheet <type> <name>" per BOUNDSHEET with the BOF type at its offset, then "series <sheet name>"
// for every series reference of a chart sheet whose formula is a 3-D area; then what xlrd lists.
const char* kWalkScript = R"PY(
import sys, struct, olefile, xlrd
data = olefile.OleFileIO(sys.argv[1]).openstream("Workbook").read()
def records(p):
    while p + 4 <= len(data):
        rid, n = struct.unpack_from("<HH", data, p)
        yield rid, data[p + 4:p + 4 + n]
        p += 4 + n
bounds, xti = [], []
for rid, body in records(0):
    if rid == 0x85:
        name = body[8:].decode("utf-16-le") if body[7] & 1 else body[8:].decode("latin-1")
        bounds.append((struct.unpack_from("<I", body)[0], body[5], name))
    if rid == 0x17:
        xti = [struct.unpack_from("<HHH", body, 2 + 6 * i) for i in range(struct.unpack_from("<H", body)[0])]
    if rid == 0x0A:
        break
for offset, kind, name in bounds:
    bof = next(records(offset))[1]
    print("sheet %d %s bof %#x" % (kind, name, struct.unpack_from("<H", bof, 2)[0]))
    if kind != 2:
        continue
    for rid, body in records(offset):
        if rid == 0x1051 and len(body) > 10 and body[8] & 0x1F == 0x1B:
            ixti, r1, r2, c1, c2 = struct.unpack_from("<HHHHH", body, 9)
            print("series %s rows %d-%d col %d" % (bounds[xti[ixti][1]][2], r1, r2, c1 & 0xFF))
        if rid == 0x0A:
            break
book = xlrd.open_workbook(sys.argv[1])
print("xlrd", book.sheet_names(), book.sheet_by_name("Sheet3").cell_value(0, 0),
      book.sheet_by_name("数据").cell_value(0, 2))
)PY";

// LibreOffice's view: for every sheet with charts, "chart <sheet> <series reference>".
const char* kXlsxScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
for ws in wb.worksheets + wb.chartsheets:
    for c in ws._charts:
        for s in c.series:
            print("chart", ws.title, s.val.numRef.f)
)PY";

TEST(ChartSheetOutside, LibreOfficeChartSheetKeptThroughUs) {
    QM_NEED_READERS(Reader::Python, Reader::Olefile, Reader::Xlrd, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "lo_chartsheet.xls";
    const auto made = qmtest::Run(
        {qmtest::kPython, (qmtest::DataFile("chartsheet/make_lo_chartsheet.py")).string(), source.string()});
    ASSERT_TRUE(made.ok()) << made.describe();

    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, source.string(), &error), 1) << error;
    ASSERT_EQ(wb->GetWorksheets().GetCount(), 3);
    ASSERT_NE(wb->GetWorksheets().RawItem(2)->GetChart(), nullptr);
    const auto ours = dir.path() / "ours.xls";
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk);
    // With a sheet put in front, every reference moves on by one.
    wb->GetWorksheets().AddAt(1)->SetName("First");
    const auto moved = dir.path() / "moved.xls";
    ASSERT_EQ(wb->SaveAs(moved.string()), xlsOk);

    const std::string expected = "sheet 0 数据 bof 0x10\n"
                                 "sheet 2 图表1 bof 0x20\n"
                                 "series 数据 rows 0-3 col 1\n"
                                 "sheet 0 Sheet3 bof 0x10\n"
                                 "xlrd ['数据', 'Sheet3'] 40.0 41.0\n";
    const auto theirs = qmtest::RunPython(kWalkScript, {source.string()});
    ASSERT_TRUE(theirs.ok()) << theirs.describe();
    EXPECT_EQ(theirs.output, expected);
    const auto back = qmtest::RunPython(kWalkScript, {ours.string()});
    ASSERT_TRUE(back.ok()) << back.describe();
    EXPECT_EQ(back.output, expected);
    const auto shifted = qmtest::RunPython(kWalkScript, {moved.string()});
    ASSERT_TRUE(shifted.ok()) << shifted.describe();
    EXPECT_EQ(shifted.output, "sheet 0 First bof 0x10\n" + expected.substr(0, expected.find("xlrd")) +
                                  "xlrd ['First', '数据', 'Sheet3'] 40.0 41.0\n");

    const auto outDir = dir.path() / "xlsx";
    const auto conv = qmtest::ConvertWithLibreOffice({source, ours, moved}, "xlsx", outDir);
    ASSERT_TRUE(std::filesystem::exists(qmtest::Converted(moved, outDir, "xlsx"))) << conv.describe();
    const auto lo = qmtest::RunPython(kXlsxScript, {qmtest::Converted(source, outDir, "xlsx").string()});
    const auto us = qmtest::RunPython(kXlsxScript, {qmtest::Converted(ours, outDir, "xlsx").string()});
    const auto us2 = qmtest::RunPython(kXlsxScript, {qmtest::Converted(moved, outDir, "xlsx").string()});
    ASSERT_TRUE(lo.ok()) << lo.describe();
    ASSERT_TRUE(us.ok()) << us.describe();
    ASSERT_TRUE(us2.ok()) << us2.describe();
    EXPECT_NE(lo.output.find("chart 图表1 数据!$B$1:$B$4"), std::string::npos) << lo.output;
    EXPECT_EQ(us.output, lo.output);
    EXPECT_EQ(us2.output, "sheets ['First', '数据', '图表1', 'Sheet3']\nchart 图表1 数据!$B$1:$B$4\n");
}

} // namespace

namespace {

// Writes a chart sheet with its settings, or compares two files' chart-sheet settings.
const char* kChartSheetScript = R"PY(
import sys, openpyxl
def settings(p):
    from openpyxl.styles.colors import COLOR_INDEX
    cs = openpyxl.load_workbook(p).chartsheets[0]
    tab = cs.sheetPr.tabColor
    # A palette colour as its RGB: the .xls tab holds palette colours only.
    return (cs.title, (tab.rgb if tab.type == "rgb" else COLOR_INDEX[tab.indexed])[-6:], cs.sheetViews.sheetView[0].zoomScale,
            bool(cs.sheetProtection.content), cs.sheetProtection.password, cs.pageSetup.orientation,
            cs.pageSetup.paperSize, round(cs.pageMargins.left, 3), round(cs.pageMargins.top, 3),
            cs.HeaderFooter.oddHeader.center.text)
if sys.argv[1] == "write":
    from openpyxl.chart import BarChart, Reference
    from openpyxl.chartsheet.properties import ChartsheetProperties
    from openpyxl.chartsheet.protection import ChartsheetProtection
    from openpyxl.styles.colors import Color
    from openpyxl.worksheet.page import PageMargins, PrintPageSetup
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, 5):
        ws.append([r, r * r])
    cs = wb.create_chartsheet("图表")
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4))
    cs.add_chart(chart)
    cs.sheetPr = ChartsheetProperties(tabColor=Color(rgb="FFFF0000"))
    cs.sheetViews.sheetView[0].zoomScale = 80
    cs.sheetProtection = ChartsheetProtection(content=True, objects=True, password="abc")
    cs.pageSetup = PrintPageSetup(orientation="landscape", paperSize=9)
    cs.pageMargins = PageMargins(left=1.1, top=0.9)
    cs.HeaderFooter.oddHeader.center.text = "月度图表"
    wb.save(sys.argv[2])
else:
    a, b = settings(sys.argv[2]), settings(sys.argv[3])
    assert a == b, (a, b)
    print("ok", b)
)PY";

} // namespace

// A chart sheet openpyxl writes with a tab colour, a zoom, a password, a landscape page with its
// margins and a header: the load names nothing, and our .xlsx save gives openpyxl the same
// settings.
TEST(ChartSheetOutside, AChartSheetsSettingsStayOnTheXlsxSave) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl);
    qmtest::TempDir dir;
    const std::string src = (dir.path() / "cs.xlsx").string(), out = (dir.path() / "again.xlsx").string();
    qmtest::RunResult r = qmtest::RunPython(kChartSheetScript, {"write", src});
    ASSERT_TRUE(r.ok()) << r.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, src, &error), xlsOk) << error;
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{});
    ASSERT_EQ(book->SaveAsFormat(out, xlsFormatXLSX), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});
    r = qmtest::RunPython(kChartSheetScript, {"compare", src, out});
    EXPECT_TRUE(r.ok()) << r.describe();
}

// The same chart sheet through our .xls: the chart sheet's substream holds the tab colour (the
// palette's red), the zoom, the protection with its password's hash, the landscape page, its
// margins and header as a record walk finds them; read again, the .xlsx save gives openpyxl the
// settings of the file openpyxl wrote.
TEST(ChartSheetOutside, AChartSheetsSettingsStayOnTheXlsSave) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::Olefile);
    qmtest::TempDir dir;
    const std::string src = (dir.path() / "cs.xlsx").string(), xls = (dir.path() / "cs.xls").string(),
                      again = (dir.path() / "again.xlsx").string();
    ASSERT_TRUE(qmtest::RunPython(kChartSheetScript, {"write", src}).ok());
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, src, &error), xlsOk) << error;
    ASSERT_EQ(book->SaveAsFormat(xls, xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});
    const char* kWalk = R"PY(
import sys, struct, olefile
data = olefile.OleFileIO(sys.argv[1]).openstream("Workbook").read()
def records(p):
    while p + 4 <= len(data):
        rid, n = struct.unpack_from("<HH", data, p)
        yield rid, data[p + 4:p + 4 + n]
        p += 4 + n
offsets = [struct.unpack_from("<I", b)[0] for rid, b in records(0) if rid == 0x85 and b[5] == 2]
out = []
for rid, b in records(offsets[0]):
    if rid == 0x862: out.append("tab %d" % struct.unpack_from("<I", b, 16)[0])
    if rid == 0x14 and b: out.append("header " + b[3:].decode("utf-16-le" if b[2] & 1 else "latin-1"))
    if rid == 0x26: out.append("left %.2f" % struct.unpack_from("<d", b)[0])
    if rid == 0xA1: out.append("setup paper %d landscape %d" % (struct.unpack_from("<H", b)[0], not b[10] & 2))
    if rid == 0x12: out.append("protect %d" % struct.unpack_from("<H", b)[0])
    if rid == 0x63: out.append("objects %d" % struct.unpack_from("<H", b)[0])
    if rid == 0x13: out.append("password %04X" % struct.unpack_from("<H", b)[0])
    if rid == 0xA0: out.append("zoom %d/%d" % struct.unpack_from("<HH", b))
    if rid == 0x0A: break
print(" | ".join(out))
)PY";
    const auto walk = qmtest::RunPython(kWalk, {xls});
    ASSERT_TRUE(walk.ok()) << walk.describe();
    // The chart's own scale (1/1) inside its records, then the sheet's window zoom.
    EXPECT_EQ(walk.output, "tab 10 | header &C月度图表 | left 1.10 | setup paper 9 landscape 1 | protect 1 | "
                           "objects 1 | password CC1A | zoom 1/1 | zoom 80/100\n");
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls, &error), xlsOk) << error;
    EXPECT_EQ(back->GetLoadLosses(), std::vector<std::string>{});
    ASSERT_EQ(back->SaveAsFormat(again, xlsFormatXLSX), xlsOk);
    const auto r = qmtest::RunPython(kChartSheetScript, {"compare", src, again});
    EXPECT_TRUE(r.ok()) << r.describe();
}
