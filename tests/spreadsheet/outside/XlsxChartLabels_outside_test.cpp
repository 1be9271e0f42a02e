// Data labels of single points through other programs: openpyxl reads each point's label (its
// index, removal, words) from our .xlsx, and LibreOffice shows the point's own label of the .xls
// and the .xlsx we save.
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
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
namespace xlsx_chart_labels_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// Each series' dLbl elements as openpyxl's chart model reads them.
const char* kOpenpyxlScript = R"PY(
import sys, zipfile, openpyxl
from openpyxl.chart.label import DataLabelList
from openpyxl.xml.functions import fromstring
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
wb = openpyxl.load_workbook(sys.argv[1])
print("charts", len(wb["数据"]._charts))
root = fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/charts/chart1.xml"))
for s in root.iter(C + "ser"):
    el = s.find(C + "dLbls")
    if el is None:
        continue
    labels = DataLabelList.from_tree(el)
    print("series showVal", labels.showVal)
    for d in labels.dLbl:
        print(" point", d.idx, d.showVal, d.showCatName)
    # Its removal and words, which this openpyxl's model leaves out, from the elements.
    for d in el.iter(C + "dLbl"):
        print(" point", d.find(C + "idx").get("val"), "delete" if d.find(C + "delete") is not None else "",
              "".join(t.text or "" for t in d.iter("{http://schemas.openxmlformats.org/drawingml/2006/main}t")))
)PY";

// Per chart object of an .ods: each data point of each series with what its label shows (by its
// style) and its words of its own.
const char* kOdsScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
C = "{urn:oasis:names:tc:opendocument:xmlns:chart:1.0}"
S = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
z = zipfile.ZipFile(sys.argv[1])
for name in sorted(n for n in z.namelist() if n.startswith("Object") and n.endswith("/content.xml")):
    root = ET.fromstring(z.read(name))
    styles = {s.get(S + "name"): s for s in root.iter(S + "style")}
    for s in root.iter(C + "series"):
        for n, el in enumerate(s.iter(C + "data-point")):
            shown = ""
            if el.get(C + "style-name"):
                props = styles[el.get(C + "style-name")].find(S + "chart-properties")
                shown = " ".join(k + "=" + (props.get(C + k) or "") for k in ("data-label-number", "data-label-text"))
            words = "".join("".join(d.itertext()) for d in el.iter(C + "data-label"))
            print("point", n, shown, words)
)PY";

struct LabelFiles {
    std::filesystem::path Xlsx, Xls, OdsDir;
    std::string Error;
};

class XlsxChartLabelsOutside : public SavedOnce<LabelFiles> {
protected:
    // A column chart with a point's label of other kinds, one removed and one in words of its own,
    // saved as .xlsx and .xls; both converted to .ods by one LibreOffice start.
    static const Saved& Prepared() {
        if (Files) return *Files;
        Files = std::make_unique<Saved>();
        Saved& f = *Files;
        f.Xlsx = Dir->path() / "labels.xlsx";
        f.Xls = Dir->path() / "labels.xls";
        f.OdsDir = Dir->path() / "ods";
        auto wb = TXLSWorkbook::Create();
        IXLSWorksheet& data = *wb->GetWorksheets().Add();
        data.SetName("数据");
        data.SetCellValue(0, 1, "'收入");
        for (int r = 1; r <= 4; ++r) {
            data.SetCellValue(r, 0, "'" + std::to_string(r) + "月");
            data.SetCellValue(r, 1, 10.0 * r);
        }
        ChartInfo info;
        info.Groups = {ChartGroupInfo{}};
        info.Groups[0].Series = {0};
        ChartSeriesInfo s;
        s.Name.Ref = "'数据'!$B$1";
        s.Values.Ref = "'数据'!$B$2:$B$5";
        s.Categories.Ref = "'数据'!$A$2:$A$5";
        s.Labels.Value = true;
        ChartSeriesInfo::PointLabel kinds, removed, words;
        kinds.Index = 1, kinds.Shows = {.Value = true, .Category = true};
        removed.Index = 2, removed.Deleted = true;
        words.Index = 3, words.Shows.Value = true, words.Text = "全年最高";
        s.PointLabels = {kinds, removed, words};
        info.Series = {s};
        std::string why;
        auto chart = BuildChart(info, *wb, 1, false, &why);
        XLSShapeAnchor anchor;
        anchor.Col1 = 3, anchor.Row1 = 1, anchor.Col2 = 9, anchor.Row2 = 14;
        if (!chart || !AddChartShape(data.Drawing(), anchor, std::move(chart))) {
            f.Error = "chart: " + why;
            return f;
        }
        if (wb->SaveAsFormat(f.Xlsx.string(), xlsFormatXLSX) != xlsOk) f.Error += wb->GetLastSaveError() + "\n";
        if (wb->SaveAsFormat(f.Xls.string(), xlsFormatBIFF8) != xlsOk) f.Error += wb->GetLastSaveError() + "\n";
        if (!wb->GetSaveLosses().empty()) f.Error += "losses: " + wb->GetSaveLosses().front() + "\n";
        if (f.Error.empty()) f.Error = qmtest::ConvertWithLibreOffice({f.Xls, f.Xlsx}, "ods", f.OdsDir).describe();
        return f;
    }
};

TEST_F(XlsxChartLabelsOutside, OpenpyxlReadsThePointsLabelsOfOurXlsx) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl);
    const Saved& saved = Prepared();
    ASSERT_TRUE(std::filesystem::exists(saved.Xlsx)) << saved.Error;
    const auto py = qmtest::RunPython(kOpenpyxlScript, {saved.Xlsx.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "charts 1\n"
                         "series showVal True\n"
                         " point 1 True True\n"
                         " point 2 None None\n"
                         " point 3 True False\n"
                         " point 1  \n"
                         " point 2 delete \n"
                         " point 3  全年最高\n");
}

TEST_F(XlsxChartLabelsOutside, LibreOfficeShowsThePointsOwnLabels) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    const Saved& saved = Prepared();
    const auto fromXls = qmtest::Converted(saved.Xls, saved.OdsDir, "ods");
    const auto fromXlsx = qmtest::Converted(saved.Xlsx, saved.OdsDir, "ods");
    ASSERT_TRUE(std::filesystem::exists(fromXls) && std::filesystem::exists(fromXlsx)) << saved.Error;
    const auto a = qmtest::RunPython(kOdsScript, {fromXls.string()});
    const auto b = qmtest::RunPython(kOdsScript, {fromXlsx.string()});
    ASSERT_TRUE(a.ok() && b.ok()) << a.describe() << b.describe();
    // The first point as its series; the second with its category too; the third's label removed;
    // the fourth in its own words. The .xlsx shows the same.
    EXPECT_EQ(a.output, "point 0  \n"
                        "point 1 data-label-number=value data-label-text=true \n"
                        "point 2 data-label-number=none data-label-text=false \n"
                        "point 3 data-label-number= data-label-text= 全年最高\n");
    EXPECT_EQ(b.output, a.output);
}

} // namespace

} // namespace xlsx_chart_labels_outside_test
