// Radar and bubble charts through other programs: our .xlsx of LibreOffice's .xls shows openpyxl
// the radar and bubble chart parts with their style and ranges; .xlsx files (openpyxl's, and ours)
// opened by us and saved as .xls show LibreOffice a radar, a filled radar and a bubble chart over the
// same cells.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_radar_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// "<tag> <style> <values> <categories or X values> [sizes=<bubble sizes> scale=<n> neg=<0|1>]" per
// chart openpyxl finds.
const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for c in ws._charts:
        for s in c.series:
            values = (s.val or s.yVal).numRef.f
            x = s.cat.strRef.f if s.cat else s.xVal.numRef.f
            line = [c.tagname, getattr(c, "type", "") or "-", values, x]
            if c.tagname == "bubbleChart":
                line += ["sizes=" + s.bubbleSize.numRef.f, "scale=%d" % c.bubbleScale,
                         "neg=%d" % bool(c.showNegBubbles)]
            print(" ".join(line))
)PY";

// "<chart class> <each series' values> [domains]" per chart object of an .ods.
const std::string kOdsScript = std::string(kOdsPreamble) + R"PY(
for o in root.iter("{%s}object" % ns["draw"]):
    href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
    c = ET.fromstring(z.read(href + "/content.xml"))
    line = [next(c.iter(C + "chart")).get(C + "class")]
    for s in c.iter(C + "series"):
        line.append(s.get(C + "values-cell-range-address") or "-")
        for d in s.iter(C + "domain"):
            line.append("domain=" + (d.get("{%s}cell-range-address" % ns["table"]) or "-"))
    print(" ".join(line))
)PY";

const char* kMakeScript = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import BubbleChart, RadarChart, Reference, Series
wb = Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["指标", "甲", "乙", None, "X", "Y", "大小"])
for row in [["速度", 8, 5, None, 1, 10, 3], ["力量", 6, 9, None, 2, 14, 6], ["耐力", 7, 4, None, 3, 9, 2],
            ["技巧", 9, 6, None, 4, 17, -8], ["经验", 5, 8]]:
    ws.append(row)
data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=6)
cats = Reference(ws, min_col=1, min_row=2, max_row=6)
for kind, at in (("marker", "I2"), ("filled", "I20")):
    radar = RadarChart()
    radar.type = kind
    radar.add_data(data, titles_from_data=True)
    radar.set_categories(cats)
    ws.add_chart(radar, at)
bubble = BubbleChart()
bubble.bubbleScale = 150
bubble.showNegBubbles = True
bubble.series.append(Series(values=Reference(ws, min_col=6, min_row=1, max_row=5),
                            xvalues=Reference(ws, min_col=5, min_row=2, max_row=5),
                            zvalues=Reference(ws, min_col=7, min_row=2, max_row=5), title_from_data=True))
ws.add_chart(bubble, "R2")
wb.save(sys.argv[1])
)PY";

// Opens a file and saves it in format; the load and save losses, for the caller to check.
std::vector<std::string> SaveAs(const std::filesystem::path& from, const std::filesystem::path& to, int format) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, from.string(), &error), 1) << error;
    EXPECT_EQ(wb->SaveAsFormat(to.string(), format), xlsOk) << wb->GetLastSaveError();
    std::vector<std::string> out = wb->GetLoadLosses();
    for (const std::string& l : wb->GetSaveLosses()) out.push_back(l);
    return out;
}

TEST(XlsxChartRadarOutside, RadarAndBubbleChartsReachOpenpyxlAndLibreOffice) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto fixture = qmtest::DataFile("charts/lo_radar.xls");

    // .xls → .xlsx: openpyxl reads the chart parts.
    const auto ours = dir.path() / "ours.xlsx";
    EXPECT_TRUE(SaveAs(fixture, ours, xlsFormatXLSX).empty());
    const auto py = qmtest::RunPython(kOpenpyxlScript, {ours.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    const std::string cats = " '数据'!$A$2:$A$6\n";
    EXPECT_EQ(py.output,
              "radarChart marker '数据'!$B$2:$B$6" + cats + "radarChart marker '数据'!$C$2:$C$6" + cats +
                  "radarChart filled '数据'!$C$2:$C$6" + cats + "radarChart filled '数据'!$B$2:$B$6" + cats +
                  "bubbleChart - '数据'!$F$2:$F$5 '数据'!$E$2:$E$5 sizes='数据'!$G$2:$G$5 scale=100 neg=0\n");

    // .xlsx → model → .xls: openpyxl's charts and ours, seen by LibreOffice (one start).
    const auto foreign = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython(kMakeScript, {foreign.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const auto foreignXls = dir.path() / "openpyxl.xls", oursXls = dir.path() / "ours.xls";
    EXPECT_TRUE(SaveAs(foreign, foreignXls, xlsFormatBIFF8).empty());
    EXPECT_TRUE(SaveAs(ours, oursXls, xlsFormatBIFF8).empty());
    const auto seen = ChartsSeenByLibreOffice({foreignXls, oursXls}, dir.path() / "ods", kOdsScript);
    // In the order of their places. LibreOffice lists a filled radar of an .xls from its last series
    // (as it writes one itself: the fixture's filled radar holds C before B).
    const std::string b = "数据.B2:数据.B6", c = "数据.C2:数据.C6";
    const std::string radar = "chart:radar " + b + " " + c + "\n",
                      bubble = "chart:bubble 数据.G2:数据.G5 domain=数据.F2:数据.F5 domain=数据.E2:数据.E5\n";
    EXPECT_EQ(seen[0], radar + bubble + "chart:filled-radar " + c + " " + b + "\n");
    EXPECT_EQ(seen[1], radar + bubble + "chart:filled-radar " + b + " " + c + "\n");
}

} // namespace

} // namespace xlsx_chart_radar_outside_test
