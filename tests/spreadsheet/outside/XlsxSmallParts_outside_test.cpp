// Form controls, a picture and a chart of another writer's .xlsx, placed in a wide column and a
// tall row, where LibreOffice shows them: from the foreign file, and from our .xls and .xlsx of it.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_small_parts_outside_test {

namespace {

using namespace qmtest::smallparts;

// Each control of the .ods in pixels (96 an inch): x y width height, and "cell" when it is
// anchored to a cell, "page" otherwise.
const char* kOdsScript = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
S = "{urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0}"
T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
def px(v):
    for unit, f in (("in", 96.0), ("cm", 96 / 2.54), ("mm", 96 / 25.4), ("pt", 96 / 72.0)):
        if v.endswith(unit):
            return float(v[:-len(unit)]) * f
    raise ValueError(v)
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
parents = {c: p for p in root.iter() for c in p}
out = []
for e in root.iter(D + ("frame" if len(sys.argv) > 2 else "control")):
    p, where = parents.get(e), "page"
    while p is not None:
        if p.tag == T + "table-cell":
            where = "cell"
        p = parents.get(p)
    out.append((int(e.get(D + "z-index", "0")), "%.2f %.2f %.2f %.2f %s" % (
        px(e.get(S + "x")), px(e.get(S + "y")), px(e.get(S + "width")), px(e.get(S + "height")), where)))
print("\n".join(v for _, v in sorted(out)))
)PY";

struct Box {
    double X = 0, Y = 0, W = 0, H = 0;
    std::string Anchor;
};

// The controls of the .ods, or with frames its pictures and charts.
std::vector<Box> Boxes(const std::filesystem::path& ods, bool frames = false) {
    std::vector<std::string> args = {ods.string()};
    if (frames) args.push_back("frames");
    const auto r = qmtest::RunPython(kOdsScript, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    std::vector<Box> out;
    for (const std::string& line : qmtest::Lines(r.output)) {
        std::istringstream in(line);
        Box b;
        in >> b.X >> b.Y >> b.W >> b.H >> b.Anchor;
        out.push_back(b);
    }
    return out;
}

} // namespace

TEST(XlsxSmallPartsOutside, AnotherWritersControlsLandWhereLibreOfficePutsThem) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto foreign = dir.path() / "foreign.xlsx";
    std::ofstream(foreign, std::ios::binary)
        << SizedSheetPackage(VmlCheckBox(1025, "<x:Anchor>1, 100, 2, 30, 1, 200, 2, 59</x:Anchor>") +
                             VmlCheckBox(1026, "<x:Anchor>1, 7, 1, 3, 3, 20, 4, 9</x:Anchor>"));
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, foreign.string(), &error), xlsOk) << error;
    const auto xls = dir.path() / "ours.xls", xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({foreign, xls, xlsx}, "ods", out);
    const std::vector<Box> want = Boxes(qmtest::Converted(foreign, out, "ods"));
    ASSERT_EQ(want.size(), 2u) << conv.describe();
    for (const auto& file : {xls, xlsx}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<Box> got = Boxes(qmtest::Converted(file, out, "ods"));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(std::fabs(got[i].X - want[i].X), 1.0) << got[i].X << " " << want[i].X;
            EXPECT_LE(std::fabs(got[i].Y - want[i].Y), 1.0) << got[i].Y << " " << want[i].Y;
            EXPECT_LE(std::fabs(got[i].X + got[i].W - want[i].X - want[i].W), 1.0);
            EXPECT_LE(std::fabs(got[i].Y + got[i].H - want[i].Y - want[i].H), 1.0);
        }
    }
}

TEST(XlsxSmallPartsOutside, AnotherWritersPictureAndChartLandWhereLibreOfficePutsThem) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto foreign = dir.path() / "foreign.xlsx";
    std::ofstream(foreign, std::ios::binary) << PictureAndChartPackage();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, foreign.string(), &error), xlsOk) << error;
    const auto xls = dir.path() / "ours.xls", xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({foreign, xls, xlsx}, "ods", out);
    const std::vector<Box> want = Boxes(qmtest::Converted(foreign, out, "ods"), true);
    ASSERT_EQ(want.size(), 2u) << conv.describe();
    // The picture starts 100 pixels into column B (after A's 64): the .ods counts from the cell a
    // shape is anchored to.
    EXPECT_LE(std::fabs(want[0].X - (want[0].Anchor == "cell" ? 100 : 164)), 1.0) << want[0].X << want[0].Anchor;
    for (const auto& file : {xls, xlsx}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<Box> got = Boxes(qmtest::Converted(file, out, "ods"), true);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(std::fabs(got[i].X - want[i].X), 1.0) << got[i].X << " " << want[i].X;
            EXPECT_LE(std::fabs(got[i].Y - want[i].Y), 1.0) << got[i].Y << " " << want[i].Y;
            EXPECT_LE(std::fabs(got[i].X + got[i].W - want[i].X - want[i].W), 1.0);
            EXPECT_LE(std::fabs(got[i].Y + got[i].H - want[i].Y - want[i].H), 1.0);
        }
    }
}

// The chart sheet of an Excel 5/95 workbook, saved by us as .xlsx: openpyxl reads its chart, the
// series name in Chinese and the reference into the data sheet.
TEST(XlsxSmallPartsOutside, OpenpyxlReadsTheChartOfABiff5ChartSheet) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromBytes(*book, Biff5ChartSheetWorkbook(), &error), 1) << error;
    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "biff5.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    const auto r = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
wb = openpyxl.load_workbook(sys.argv[1])
cs = wb["Chart"]
chart = cs._charts[0]
s = chart.series[0]
name = s.tx.v if s.tx.v is not None else s.tx.strRef.f
sys.stdout.buffer.write(("%s|%s|%s" % (chart.tagname, name, s.val.numRef.f)).encode("utf-8"))
)PY",
                                     {xlsx.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "barChart|收入|Data!$B$1:$B$3");
}

} // namespace xlsx_small_parts_outside_test
