// Trend lines and error bars through other programs: openpyxl reads them from our .xlsx of the
// LibreOffice fixture, and LibreOffice finds in the .xls we save from that .xlsx the same trend
// lines and error bars it finds in the fixture itself.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_trends_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// The workbook loads in openpyxl; each trendline and errBars element of its chart parts as
// openpyxl's chart model reads it.
const char* kOpenpyxlScript = R"PY(
import sys, zipfile, openpyxl
from openpyxl.chart.error_bar import ErrorBars
from openpyxl.chart.trendline import Trendline
from openpyxl.xml.functions import fromstring
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
wb = openpyxl.load_workbook(sys.argv[1])
print("charts", len(wb["数据"]._charts))
z = zipfile.ZipFile(sys.argv[1])
for n in range(1, 4):
    root = fromstring(z.read("xl/charts/chart%d.xml" % n))
    print("chart", n)
    for s in root.iter(C + "ser"):
        for el in s:
            if el.tag == C + "trendline":
                t = Trendline.from_tree(el)
                print(" trend", t.trendlineType, t.order, t.period, t.name, t.intercept, t.forward, t.backward,
                      t.dispEq, t.dispRSqr)
            elif el.tag == C + "errBars":
                e = ErrorBars.from_tree(el)
                f = lambda v: v.numRef.f if v is not None and v.numRef is not None else None
                print(" bars", e.errDir, e.errBarType, e.errValType, e.val, e.noEndCap, f(e.plus), f(e.minus))
)PY";
// Per chart object of an .ods: each series' regression curves and error indicators with the
// properties of their styles.
const char* kOdsScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {"chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
      "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0"}
C = "{%s}" % ns["chart"]
keys = ["regression-type", "regression-max-degree", "regression-period", "regression-name",
        "regression-force-intercept", "regression-extrapolate-forward", "regression-extrapolate-backward",
        "error-category", "error-upper-indicator", "error-lower-indicator", "error-upper-limit", "error-lower-limit",
        "error-percentage"]
z = zipfile.ZipFile(sys.argv[1])
for name in sorted(n for n in z.namelist() if n.startswith("Object") and n.endswith("/content.xml")):
    root = ET.fromstring(z.read(name))
    styles = {s.get("{%s}name" % ns["style"]): s for s in root.iter("{%s}style" % ns["style"])}
    print(next(root.iter(C + "chart")).get(C + "class"))
    for s in root.iter(C + "series"):
        for el in s:
            tag = el.tag.split("}")[1]
            if tag not in ("regression-curve", "error-indicator"):
                continue
            props = styles[el.get(C + "style-name")].find("style:chart-properties", ns)
            # Some of them in LibreOffice's own namespace.
            attrs = {a.split("}")[1]: v for a, v in (props.attrib.items() if props is not None else [])}
            got = [k + "=" + attrs[k] for k in keys if k in attrs]
            print(" ", tag, el.get(C + "dimension") or "", " ".join(got))
)PY";

struct TrendFiles {
    std::filesystem::path Fixture, Xlsx, Xls, OdsDir;
    std::string Error;
};

class XlsxChartTrendsOutside : public SavedOnce<TrendFiles> {
protected:
    // The fixture saved by us as .xlsx, that .xlsx opened and saved as .xls; the fixture and our
    // .xls converted to .ods by one LibreOffice start.
    static const Saved& Prepared() {
        if (Files) return *Files;
        Files = std::make_unique<Saved>();
        Saved& f = *Files;
        // A copy: LibreOffice runs in its output folder.
        f.Fixture = Dir->path() / "lo_chart_trends.xls";
        std::filesystem::copy_file(qmtest::DataFile("charts/lo_chart_trends.xls"), f.Fixture);
        f.Xlsx = Dir->path() / "trends.xlsx";
        f.Xls = Dir->path() / "trends_back.xls";
        f.OdsDir = Dir->path() / "ods";
        std::string error;
        auto wb = TXLSWorkbook::Create();
        if (LoadWorkbookFromFile(*wb, f.Fixture.string(), &error) != 1) f.Error += "fixture: " + error + "\n";
        else if (wb->SaveAsFormat(f.Xlsx.string(), xlsFormatXLSX) != xlsOk) f.Error += wb->GetLastSaveError() + "\n";
        auto opened = TXLSWorkbook::Create();
        if (!f.Error.empty()) return f;
        if (LoadWorkbookFromFile(*opened, f.Xlsx.string(), &error) != 1) f.Error += "xlsx: " + error + "\n";
        else if (!opened->GetLoadLosses().empty()) f.Error += "xlsx losses: " + opened->GetLoadLosses().front() + "\n";
        else if (opened->SaveAsFormat(f.Xls.string(), xlsFormatBIFF8) != xlsOk)
            f.Error += opened->GetLastSaveError() + "\n";
        if (f.Error.empty()) f.Error = qmtest::ConvertWithLibreOffice({f.Fixture, f.Xls}, "ods", f.OdsDir).describe();
        return f;
    }
};

TEST_F(XlsxChartTrendsOutside, OpenpyxlReadsTheTrendLinesAndErrorBarsOfOurXlsx) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl);
    const Saved& saved = Prepared();
    ASSERT_TRUE(std::filesystem::exists(saved.Xlsx)) << saved.Error;
    const auto py = qmtest::RunPython(kOpenpyxlScript, {saved.Xlsx.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "charts 3\n"
                         "chart 1\n"
                         " trend linear None None 趋势 2.0 1.0 0.5 True True\n"
                         " trend poly 3 None None None None None True True\n"
                         " bars x plus percentage 10.0 False None None\n"
                         " bars y both fixedVal 1.5 False None None\n"
                         " trend movingAvg None 2 None None None None True True\n"
                         "chart 2\n"
                         " bars None minus stdDev 1.0 False None None\n"
                         " bars None both cust None False '数据'!$D$2:$D$7 '数据'!$D$2:$D$7\n"
                         "chart 3\n"
                         " trend exp None None None None None None True True\n"
                         " bars None both stdErr None False None None\n"
                         " trend log None None None None None None True True\n"
                         " trend power None None None None None None True True\n");
}

TEST_F(XlsxChartTrendsOutside, LibreOfficeFindsThemInTheXlsWeSaveFromTheXlsx) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    const Saved& saved = Prepared();
    ASSERT_TRUE(std::filesystem::exists(saved.Xls)) << saved.Error;
    const auto theirs = qmtest::Converted(saved.Fixture, saved.OdsDir, "ods");
    const auto ours = qmtest::Converted(saved.Xls, saved.OdsDir, "ods");
    ASSERT_TRUE(std::filesystem::exists(theirs) && std::filesystem::exists(ours)) << saved.Error;
    const auto a = qmtest::RunPython(kOdsScript, {theirs.string()});
    const auto b = qmtest::RunPython(kOdsScript, {ours.string()});
    ASSERT_TRUE(a.ok() && b.ok()) << a.describe() << b.describe();
    EXPECT_EQ(b.output, a.output);
    // Every trend line; the error bars LibreOffice reads from an .xls at all (those of the scatter
    // and the column chart, along the values).
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = b.output.find(what); at != std::string::npos; at = b.output.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("regression-curve"), 6u) << b.output;
    EXPECT_EQ(count("error-indicator y"), 2u) << b.output;
    EXPECT_NE(b.output.find("regression-type=linear regression-max-degree=1 regression-period=1 regression-name=趋势 "
                            "regression-force-intercept=true regression-extrapolate-forward=1 "
                            "regression-extrapolate-backward=0.5"),
              std::string::npos)
        << b.output;
}

} // namespace

} // namespace xlsx_chart_trends_outside_test
