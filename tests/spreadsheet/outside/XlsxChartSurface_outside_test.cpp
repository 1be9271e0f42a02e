// Surface and bar-of-pie charts seen by other programs: openpyxl reads the chart parts we write
// from the .xls fixture (types, wireframe, second plot and split); LibreOffice opens the .xls we
// save from openpyxl's .xlsx and finds every chart with its series as it finds them in the .xlsx.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_surface_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// A line per chart of the workbook: its element, wireframe, second plot, split and series (openpyxl
// does not read series lines).
const char* kOpenpyxlScript = R"PY(
import sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for ch in ws._charts:
        line = [ws.title, ch.tagname]
        if ch.tagname.startswith("surface"):
            line.append("wireframe=%d" % bool(ch.wireframe))
        if ch.tagname == "ofPieChart":
            line += ["type=" + ch.ofPieType, "split=" + str(ch.splitType), "pos=%g" % (ch.splitPos or 0),
                     "size=%g" % ch.secondPieSize, "gap=%g" % ch.gapWidth]
            if ch.custSplit is not None:
                line.append("points=" + ",".join(str(p) for p in ch.custSplit.secondPiePt))
        line.append("series=" + ",".join(s.val.numRef.f for s in ch.series))
        print(" ".join(line))
)PY";

// "<table> <chart class> <value ranges> [3d]" per chart object of an .ods.
const std::string kOdsScript = std::string(kOdsPreamble) + kOdsChartsByTable + R"PY(
        print(" ".join(line))
)PY";

TEST(XlsxChartSurfaceOutside, OtherProgramsSeeTheSurfacesAndSecondPlots) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto fixtures = qmtest::DataFile("charts");

    // The .xls fixture as .xlsx, read by openpyxl.
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (fixtures / "lo_surface.xls").string(), &error), 1) << error;
    const auto xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    const auto read = qmtest::RunPython(kOpenpyxlScript, {xlsx.string()});
    ASSERT_TRUE(read.ok()) << read.describe();
    const std::string b = "'数据'!$B$2:$B$5", c = "'数据'!$C$2:$C$5", d = "'数据'!$D$2:$D$5";
    const std::string all = b + "," + c + "," + d;
    EXPECT_EQ(read.output,
              "数据 surfaceChart wireframe=0 series=" + all + "\n数据 surface3DChart wireframe=1 series=" + all +
                  "\n数据 surface3DChart wireframe=0 series=" + all +
                  "\n数据 ofPieChart type=pie split=val pos=10 size=75 gap=150 series=" + b +
                  "\n数据 ofPieChart type=bar split=pos pos=2 size=60 gap=100 series=" + c +
                  "\n数据 ofPieChart type=pie split=cust pos=0 size=50 gap=150 points=0,2 series=" + d + "\n");

    // openpyxl's .xlsx through the model to .xls, opened by LibreOffice.
    auto foreign = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*foreign, (fixtures / "surface.xlsx").string(), &error), 1) << error;
    EXPECT_TRUE(foreign->GetLoadLosses().empty()) << foreign->GetLoadLosses().front();
    const auto xls = dir.path() / "openpyxl.xls";
    ASSERT_EQ(foreign->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << foreign->GetLastSaveError();
    // LibreOffice draws a surface as 3-D columns and a bar-of-pie as a pie: it sees in our .xls what
    // it sees in openpyxl's .xlsx.
    const auto source = dir.path() / "openpyxl.xlsx";
    std::filesystem::copy_file(fixtures / "surface.xlsx", source);
    const auto seen = ChartsSeenByLibreOffice({xls, source}, dir.path() / "ods", kOdsScript);
    const std::string cols = " 数据.B2:数据.B5 数据.C2:数据.C5 数据.D2:数据.D5 3d\n";
    EXPECT_EQ(seen[0], "数据 chart:bar" + cols + "数据 chart:circle 数据.B2:数据.B5\n数据 chart:bar" + cols +
                           "数据 chart:circle 数据.C2:数据.C5\n数据 chart:bar" + cols +
                           "数据 chart:circle 数据.D2:数据.D5\n");
    EXPECT_EQ(seen[1], seen[0]);
}

} // namespace

} // namespace xlsx_chart_surface_outside_test
