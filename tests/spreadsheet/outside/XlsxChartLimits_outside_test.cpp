// Charts past an .xls chart's limits made by openpyxl, opened and saved by us: one of 300 series,
// one of a series with 300 trend lines, one of a series of 40,000 points whose last is red and
// labelled. The .xlsx keeps every series, trend line and point as openpyxl and LibreOffice see it;
// the .xls keeps the first 255 series, the first series with the 254 trend lines that fit beside
// it, and no format of a point past 32,000, as LibreOffice sees it, and the save names the cuts.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::xls;

namespace chart_limits_outside {

using qmtest::Reader;

// Writes argv[1]: the sheet "数据" with 300 rows of four numbers, a bar chart of a series per row,
// and a line chart of the first row with 300 trend lines named T1.. (openpyxl writes one a series,
// without its name: the part gets the others after it, and the names); the sheet "点" with 40,000
// numbers in A and a bar chart of them, the last point red and labelled with its value.
const char* kMakeScript = R"PY(
import sys, zipfile
from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference, Series
from openpyxl.chart.trendline import Trendline
from openpyxl.chart.marker import DataPoint
from openpyxl.chart.label import DataLabel, DataLabelList
from openpyxl.chart.shapes import GraphicalProperties
wb = Workbook()
ws = wb.active
ws.title = "数据"
for r in range(2, 302):
    ws.cell(row=r, column=1, value="行%d" % r)
    for c in range(2, 6):
        ws.cell(row=r, column=c, value=r * 10 + c)
chart = BarChart()
for r in range(2, 302):
    chart.series.append(Series(Reference(ws, min_col=2, max_col=5, min_row=r, max_row=r), title="行%d" % r))
ws.add_chart(chart, "G2")
trends = LineChart()
trends.series.append(Series(Reference(ws, min_col=2, max_col=5, min_row=2, max_row=2), title="趋势"))
trends.series[0].trendline = Trendline(trendlineType="linear")
ws.add_chart(trends, "G30")
points = wb.create_sheet("点")
for r in range(1, 40001):
    points.cell(row=r, column=1, value=r % 97)
many = BarChart()
s = Series(Reference(points, min_col=1, min_row=1, max_row=40000), title="点")
s.dPt.append(DataPoint(idx=39999, spPr=GraphicalProperties(solidFill="FF0000")))
s.dLbls = DataLabelList(dLbl=[DataLabel(idx=39999, showVal=True)], showVal=False)
many.series.append(s)
points.add_chart(many, "C2")
wb.save(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
parts = {n: z.read(n) for n in z.namelist()}
z.close()
for n, data in parts.items():
    text = data.decode("utf-8")
    if n.startswith("xl/charts/") and "<trendline>" in text:
        one = text[text.index("<trendline>"):text.index("</trendline>") + len("</trendline>")]
        kinds = ["linear", "exp", "log", "poly", "power", "movingAvg"]
        many = "".join(one.replace("<trendline>", "<trendline><name>T%d</name>" % k)
                       .replace('"linear"', '"%s"' % kinds[k % 6]) for k in range(1, 301))
        parts[n] = text.replace(one, many).encode("utf-8")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for n, data in parts.items():
        out.writestr(n, data)
)PY";

// "<series> <first values> <last values>" per chart openpyxl finds; "trends <count> <first name>
// <last name>" per chart part with trend lines, each read by openpyxl's model.
const char* kOpenpyxlScript = R"PY(
import sys, zipfile, openpyxl
from openpyxl.chart.trendline import Trendline
from openpyxl.xml.functions import fromstring
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for c in ws._charts:
        refs = [s.val.numRef.f for s in c.series]
        print(len(refs), refs[0], refs[-1])
        for s in c.series:
            if s.dPt:
                print("red", [p.idx for p in s.dPt if p.spPr.solidFill.srgbClr == "FF0000"])
            if s.dLbls is not None and s.dLbls.dLbl:
                print("labelled", [l.idx for l in s.dLbls.dLbl if l.showVal])
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(n for n in z.namelist() if n.startswith("xl/charts/chart")):
    root = fromstring(z.read(n))
    t = [Trendline.from_tree(e) for e in root.iter("{http://schemas.openxmlformats.org/drawingml/2006/chart}trendline")]
    if t:
        print("trends", len(t), t[0].name, t[0].trendlineType, t[-1].name, t[-1].trendlineType)
)PY";

// The same per chart of the .ods: its series, and its regression curves' count, first and last name.
const std::string kOdsScript = std::string(qmtest::charts::kOdsPreamble) + R"PY(
for o in root.iter("{%s}object" % ns["draw"]):
    href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
    c = ET.fromstring(z.read(href + "/content.xml"))
    refs = [s.get(C + "values-cell-range-address") for s in c.iter(C + "series")]
    print(len(refs), refs[0], refs[-1])
    styles = {s.get("{%s}name" % ns["style"]): s for s in c.iter("{%s}style" % ns["style"])}
    names = []
    for r in c.iter(C + "regression-curve"):
        p = styles[r.get(C + "style-name")].find("style:chart-properties", ns)
        names.append(next((v for k, v in p.attrib.items() if k.endswith("}regression-name")), "-"))
    if names:
        print("trends", len(names), names[0], names[-1])
    for s in c.iter(C + "series"):
        at, red = 0, []
        for p in s.iter(C + "data-point"):
            style = styles.get(p.get(C + "style-name"))
            g = style.find("style:graphic-properties", ns) if style is not None else None
            if g is not None and g.get("{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}fill-color") == "#ff0000":
                red.append(at)
            at += int(p.get(C + "repeated", "1"))
        if red:
            print("red", red)
)PY";

TEST(XlsxChartLimitsOutside, SeriesAndTrendLinesStayWholeInTheXlsxAndAreCutAndNamedInTheXls) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto made = dir.path() / "made.xlsx";
    const auto py = qmtest::RunPython(kMakeScript, {made.string()});
    ASSERT_TRUE(py.ok()) << py.describe();

    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, made.string(), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const auto xlsx = dir.path() / "whole.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const auto xls = dir.path() / "cut.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(),
              (std::vector<std::string>{"工作表“数据”中图表的部分内容（超出 255 个的系列）未保存",
                                        "工作表“点”中图表的部分内容（超出 32,000 个的数据点）未保存"}));

    const auto seen = qmtest::RunPython(kOpenpyxlScript, {xlsx.string()});
    ASSERT_TRUE(seen.ok()) << seen.describe();
    EXPECT_EQ(seen.output, "300 '数据'!$B$2:$E$2 '数据'!$B$301:$E$301\n"
                           "1 '数据'!$B$2:$E$2 '数据'!$B$2:$E$2\n"
                           "1 '点'!$A$1:$A$40000 '点'!$A$1:$A$40000\n"
                           "red [39999]\n"
                           "labelled [39999]\n"
                           "trends 300 T1 exp T300 linear\n");

    const auto out = dir.path() / "ods";
    const std::vector<std::string> lo = qmtest::charts::ChartsSeenByLibreOffice({xlsx, xls}, out, kOdsScript);
    const std::string many = "1 点.A1:点.A40000 点.A1:点.A40000\n";
    EXPECT_EQ(lo, (std::vector<std::string>{"300 数据.B2:数据.E2 数据.B301:数据.E301\n"
                                            "1 数据.B2:数据.E2 数据.B2:数据.E2\ntrends 300 T1 T300\n" +
                                                many + "red [39999]\n",
                                            "255 数据.B2:数据.E2 数据.B256:数据.E256\n"
                                            "1 数据.B2:数据.E2 数据.B2:数据.E2\ntrends 254 T1 T254\n" +
                                                many}));
}

} // namespace chart_limits_outside
