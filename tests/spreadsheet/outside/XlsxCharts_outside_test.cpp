// Charts of an .xls (made by LibreOffice, see the fixture script) saved by us as .xlsx: openpyxl
// loads the file and finds every chart with its type and series (a 3-D one with its view), and LibreOffice opens it
// with the same charts over the same cells.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_charts_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// "chart <sheet> <type> <bar direction> <grouping> <values of each series> <categories of the
// first> [percent labels]" per chart openpyxl finds.
const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
for ws in wb.worksheets + wb.chartsheets:
    for c in ws._charts:
        refs = [(s.val or s.yVal).numRef.f for s in c.series]
        cats = [s.cat.strRef.f if s.cat else s.xVal.numRef.f if s.xVal else "-" for s in c.series]
        labels = c.series[0].dLbls
        print("chart", ws.title, c.tagname, getattr(c, "barDir", "") or "", getattr(c, "grouping", "") or "",
              " ".join(refs), cats[0] + (" percent" if labels and labels.showPercent else ""))
        v = getattr(c, "view3D", None)
        if c.tagname.endswith("3DChart") and v is not None:
            print("view3D", v.rotX, v.rotY, v.rAngAx, c.gapDepth, c.shape)
)PY";

// "<table> <chart class> <value ranges>" per chart object of the .ods LibreOffice wrote.
const std::string kOdsScript = std::string(kOdsPreamble) + R"PY(
for t in root.iter("{%s}table" % ns["table"]):
    name = t.get("{%s}name" % ns["table"])
    for o in t.iter("{%s}object" % ns["draw"]):
        href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
        c = ET.fromstring(z.read(href + "/content.xml"))
        chart = next(c.iter("{%s}chart" % ns["chart"]))
        values = [s.get("{%s}values-cell-range-address" % ns["chart"]) for s in c.iter("{%s}series" % ns["chart"])]
        styles = {s.get("{%s}name" % ns["style"]): s for s in c.iter("{%s}style" % ns["style"])}
        plot = next(c.iter("{%s}plot-area" % ns["chart"]))
        props = styles[plot.get("{%s}style-name" % ns["chart"])].find("style:chart-properties", ns)
        solid = props is not None and props.get("{%s}three-dimensional" % ns["chart"]) == "true"
        print(name, chart.get("{%s}class" % ns["chart"]), " ".join(v or "-" for v in values) + (" 3d" if solid else ""))
)PY";

struct ChartFiles {
    std::filesystem::path Charts, Styles, OdsDir;
    std::string Error; // why a fixture could not be saved; the conversion's report
};

// Both fixtures saved by us as .xlsx, then converted to .ods by one LibreOffice start.
class XlsxChartsOutside : public SavedOnce<ChartFiles> {
protected:
    static const Saved& Prepared() {
        if (Files) return *Files;
        Files = std::make_unique<Saved>();
        Saved& f = *Files;
        f.Charts = Dir->path() / "charts.xlsx";
        f.Styles = Dir->path() / "styles.xlsx";
        f.OdsDir = Dir->path() / "ods";
        for (const auto& [fixture, target] :
             {std::pair{"lo_charts.xls", f.Charts}, {"lo_chart_styles.xls", f.Styles}}) {
            auto wb = TXLSWorkbook::Create();
            std::string error;
            if (LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts") / fixture).string(), &error) != 1)
                f.Error += std::string(fixture) + ": " + error + "\n";
            else if (wb->SaveAsFormat(target.string(), xlsFormatXLSX) != xlsOk)
                f.Error += std::string(fixture) + ": " + wb->GetLastSaveError() + "\n";
        }
        if (f.Error.empty()) f.Error = qmtest::ConvertWithLibreOffice({f.Charts, f.Styles}, "ods", f.OdsDir).describe();
        return f;
    }
};

TEST_F(XlsxChartsOutside, ChartsOfAnXlsOpenInOpenpyxlAndLibreOffice) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    const Saved& saved = Prepared();
    const auto& ours = saved.Charts;
    ASSERT_TRUE(std::filesystem::exists(ours)) << saved.Error;

    const auto py = qmtest::RunPython(kOpenpyxlScript, {ours.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    const std::string bc = "'数据'!$B$2:$B$5 '数据'!$C$2:$C$5 '数据'!$A$2:$A$5\n";
    EXPECT_EQ(py.output, "sheets ['数据', '更多', '立体', '图表1']\n"
                         "chart 数据 barChart col clustered " +
                             bc +
                             "chart 数据 pieChart   '数据'!$B$2:$B$5 '数据'!$A$2:$A$5 percent\n"
                             "chart 更多 lineChart  standard " +
                             bc + "chart 更多 areaChart  stacked " + bc + "chart 更多 barChart bar percentStacked " +
                             bc +
                             "chart 更多 scatterChart   '数据'!$C$2:$C$5 '数据'!$B$2:$B$5\n"
                             "chart 更多 doughnutChart   '数据'!$C$2:$C$5 '数据'!$A$2:$A$5\n"
                             "chart 立体 bar3DChart col clustered '数据'!$B$2:$B$5 '数据'!$C$2:$C$5 -\n"
                             "view3D 15.0 20 True 150.0 box\n"
                             "chart 图表1 lineChart  standard '数据'!$C$2:$C$5 -\n");

    const auto ods = qmtest::Converted(ours, saved.OdsDir, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << saved.Error;
    const auto lo = qmtest::RunPython(kOdsScript, {ods.string()});
    ASSERT_TRUE(lo.ok()) << lo.describe();
    const std::string b = "数据.B2:数据.B5", c = "数据.C2:数据.C5";
    EXPECT_EQ(lo.output, "数据 chart:bar " + b + " " + c + "\n数据 chart:circle " + b + "\n更多 chart:line " + b + " " +
                             c + "\n更多 chart:area " + b + " " + c + "\n更多 chart:bar " + b + " " + c +
                             "\n更多 chart:scatter " + c + "\n更多 chart:ring " + c + "\n立体 chart:bar " + b + " " +
                             c + " 3d\n图表1 chart:line " + c + "\n");
}

// The styled charts as openpyxl's chart model holds them.
const char* kOpenpyxlStyles = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["数据"]
line, bar = ws._charts
run = line.title.tx.rich.p[0].r[0].rPr
print("title", run.sz, run.b, run.solidFill.srgbClr)
income, spend = line.series
ln = income.graphicalProperties.line
print("income", ln.w, ln.prstDash, ln.solidFill.srgbClr, income.marker.symbol, income.marker.size)
print("spend", spend.graphicalProperties.line.solidFill.srgbClr, spend.dLbls.numFmt)
y = line.y_axis
print("values", y.scaling.min, y.scaling.max, y.majorUnit, y.numFmt.formatCode, y.crossesAt)
print("bar", bar.series[0].graphicalProperties.solidFill.srgbClr, bar.y_axis.scaling.logBase,
      bar.x_axis.scaling.orientation)
legend = line.legend.spPr
print("between", y.crossBetween, bar.y_axis.crossBetween, "legend box", legend.noFill, legend.ln.noFill)
)PY";

// Which of the wanted styles LibreOffice gives the chart objects of the .ods it wrote: one line
// per chart class and style found (a style has every "attribute=value" of the item), and the
// decimals of the number format of the value axis that runs to 20.
const char* kOdsStyles = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
want = {"chart:line": ["fo:color=#ff0000 fo:font-size=14pt fo:font-weight=bold",
                       "draw:stroke=dash svg:stroke-color=#ff0000 svg:stroke-width=0.079cm",
                       "svg:stroke-color=#0000ff",
                       "chart:minimum=0 chart:maximum=20 chart:interval-major=5"],
        "chart:bar": ["draw:fill-color=#00b050", "chart:logarithmic=true", "chart:reverse-direction=true"]}
ns = {"style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
      "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
      "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"}
prefixes = {v: k for k, v in ns.items()}
prefixes.update({"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0": "draw",
                 "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0": "svg",
                 "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0": "fo"})
def short(name):
    uri, local = name[1:].split("}")
    return prefixes.get(uri, uri) + ":" + local
z = zipfile.ZipFile(sys.argv[1])
out = []
for name in sorted(n for n in z.namelist() if n.startswith("Object") and n.endswith("/content.xml")):
    root = ET.fromstring(z.read(name))
    kind = next(root.iter("{%s}chart" % ns["chart"])).get("{%s}class" % ns["chart"])
    styles = []
    for st in root.iter("{%s}style" % ns["style"]):
        attrs = {}
        for props in st:
            attrs.update({short(k): v for k, v in props.attrib.items()})
        styles.append((st, attrs))
    for item in want.get(kind, []):
        pairs = [p.split("=", 1) for p in item.split()]
        if any(all(a.get(k) == v for k, v in pairs) for _, a in styles):
            out.append(kind + " " + item)
    for st, a in styles:
        if a.get("chart:maximum") == "20":
            data = st.get("{%s}data-style-name" % ns["style"])
            for n in root.iter("{%s}number-style" % ns["number"]):
                if n.get("{%s}name" % ns["style"]) == data:
                    num = n.find("number:number", ns)
                    out.append(kind + " decimals=" + num.get("{%s}decimal-places" % ns["number"]))
print("\n".join(sorted(out)))
)PY";

// The styled charts of an .xls saved by us as .xlsx: openpyxl reads their colours, lines,
// markers, title font, scales, number formats, where the value axis crosses and the legend's box,
// and LibreOffice draws them with the same.
TEST_F(XlsxChartsOutside, ChartStylesReachOpenpyxlAndLibreOffice) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    const Saved& saved = Prepared();
    const auto& ours = saved.Styles;
    ASSERT_TRUE(std::filesystem::exists(ours)) << saved.Error;

    const auto py = qmtest::RunPython(kOpenpyxlStyles, {ours.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "title 1400.0 True FF0000\n"
                         "income 28575.0 dash FF0000 triangle 9.0\n"
                         "spend 0000FF 0.00\n"
                         "values 0.0 20.0 5.0 0.0 10.0\n"
                         "bar 00B050 10.0 maxMin\n"
                         "between midCat between legend box True True\n");

    const auto ods = qmtest::Converted(ours, saved.OdsDir, "ods");
    ASSERT_TRUE(std::filesystem::exists(ods)) << saved.Error;
    const auto lo = qmtest::RunPython(kOdsStyles, {ods.string()});
    ASSERT_TRUE(lo.ok()) << lo.describe();
    EXPECT_EQ(lo.output, "chart:bar chart:logarithmic=true\n"
                         "chart:bar chart:reverse-direction=true\n"
                         "chart:bar draw:fill-color=#00b050\n"
                         "chart:line chart:minimum=0 chart:maximum=20 chart:interval-major=5\n"
                         "chart:line decimals=1\n"
                         "chart:line draw:stroke=dash svg:stroke-color=#ff0000 svg:stroke-width=0.079cm\n"
                         "chart:line fo:color=#ff0000 fo:font-size=14pt fo:font-weight=bold\n"
                         "chart:line svg:stroke-color=#0000ff\n");
}

} // namespace

} // namespace xlsx_charts_outside_test
