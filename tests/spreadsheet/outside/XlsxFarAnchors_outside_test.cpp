// An .xlsx with charts, pictures, a drawn shape and a group below row 65,536 and right of column IV
// (made by openpyxl, the shape and the group written into its drawing part): every one of them
// opens, comes back from our .xlsx at the same cells and offsets as openpyxl and LibreOffice see
// them, and the .xls save leaves out exactly those beyond its grid, naming each kind.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qmtest::Reader;

// The workbook: three charts, three pictures (one of each kind inside the .xls grid), a rectangle
// and a group of a rectangle and an ellipse; placements of each kind.
const char* kFarMakeScript = R"PY(
import sys, io, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.drawing.image import Image
from openpyxl.drawing.spreadsheet_drawing import TwoCellAnchor, AnchorMarker
from PIL import Image as PILImage
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, 5):
    ws.cell(r, 1, r)
    ws.cell(r, 2, r * 2)
def two(c1, co1, r1, ro1, c2, co2, r2, ro2, edit="twoCell"):
    return TwoCellAnchor(editAs=edit, _from=AnchorMarker(c1, co1, r1, ro1), to=AnchorMarker(c2, co2, r2, ro2))
def chart(anchor):
    c = BarChart()
    c.add_data(Reference(ws, min_col=2, min_row=1, max_row=4))
    c.anchor = anchor
    ws.add_chart(c)
def picture(anchor):
    b = io.BytesIO()
    PILImage.new("RGB", (40, 30), (200, 30, 30)).save(b, "PNG")
    b.seek(0)
    im = Image(b)
    im.anchor = anchor
    ws.add_image(im)
chart(two(1, 95250, 70000, 19050, 6, 0, 70015, 38100))
chart(two(300, 190500, 10, 0, 306, 57150, 25, 0, "oneCell"))
chart(two(1, 0, 5, 0, 6, 0, 20, 0))
picture(two(2, 12700, 66000, 25400, 4, 0, 66003, 0, "absolute"))
picture(two(16000, 0, 1000000, 0, 16002, 9525, 1000004, 9525))
picture(two(1, 0, 1, 0, 2, 0, 3, 0))
wb.save(sys.argv[1])
def marker(tag, c, co, r, ro):
    return ("<%s><col>%d</col><colOff>%d</colOff><row>%d</row>"
            "<rowOff>%d</rowOff></%s>" % (tag, c, co, r, ro, tag))
def sp(id, name, geom, x, y, cx, cy, fill, text):
    return ('<sp macro="" textlink=""><nvSpPr><cNvPr id="%d" name="%s"/><cNvSpPr/></nvSpPr>'
            '<spPr><a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="%s">'
            '<a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="%s"/></a:solidFill></spPr><txBody>'
            '<a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>%s</a:t></a:r></a:p></txBody></sp>'
            % (id, name, x, y, cx, cy, geom, fill, text))
A = ' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
shape = ('<twoCellAnchor editAs="oneCell"' + A + '>' + marker("from", 400, 12700, 70100, 6350) +
         marker("to", 403, 0, 70104, 0) + sp(50, "Far", "rect", 0, 0, 1000000, 500000, "FFC000", "F") +
         "<clientData/></twoCellAnchor>")
group = ('<twoCellAnchor' + A + '>' + marker("from", 5, 9525, 80000, 0) + marker("to", 9, 0, 80006, 0) +
         '<grpSp><nvGrpSpPr><cNvPr id="60" name="G"/><cNvGrpSpPr/></nvGrpSpPr><grpSpPr>'
         '<a:xfrm><a:off x="0" y="0"/><a:ext cx="2000000" cy="1000000"/><a:chOff x="0" y="0"/>'
         '<a:chExt cx="2000000" cy="1000000"/></a:xfrm></grpSpPr>' +
         sp(61, "R", "rect", 0, 0, 1000000, 500000, "FFC000", "R") +
         sp(62, "E", "ellipse", 1000000, 500000, 1000000, 500000, "92D050", "E") +
         "</grpSp><clientData/></twoCellAnchor>")
z = zipfile.ZipFile(sys.argv[1])
parts = {n: z.read(n) for n in z.namelist()}
z.close()
d = parts["xl/drawings/drawing1.xml"].decode("utf-8")
d = d.replace("</wsDr>", shape + group + "</wsDr>")
parts["xl/drawings/drawing1.xml"] = d.encode("utf-8")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for n, b in parts.items():
        out.writestr(n, b)
)PY";

// Every anchor of the file's drawings: what it holds, its placement, and its corners (column,
// offset, row, offset), sorted.
const char* kFarAnchorsScript = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
X = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
z = zipfile.ZipFile(sys.argv[1])
out = []
for n in z.namelist():
    if not re.match(r"xl/drawings/drawing\d+\.xml$", n):
        continue
    for a in ET.fromstring(z.read(n)):
        if a.tag != X + "twoCellAnchor":
            continue
        kinds = [c.tag[len(X):] for c in a if c.tag[len(X):] in ("pic", "graphicFrame", "sp", "grpSp", "cxnSp")]
        m = lambda t: ",".join(a.find(X + t).find(X + k).text for k in ("col", "colOff", "row", "rowOff"))
        out.append("%s %s %s:%s" % (kinds[0] if kinds else "?", a.get("editAs", "twoCell"), m("from"), m("to")))
print("\n".join(sorted(out)))
)PY";

// openpyxl's own view: each chart and picture with its anchor's corners.
const char* kFarOpenpyxlScript = R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
m = lambda p: "%d,%d,%d,%d" % (p.col, p.colOff, p.row, p.rowOff)
out = ["chart %s:%s" % (m(c.anchor._from), m(c.anchor.to)) for c in ws._charts]
out += ["picture %s:%s" % (m(i.anchor._from), m(i.anchor.to)) for i in ws._images]
print("\n".join(sorted(out)))
)PY";

const std::vector<std::string> kFarAnchors = {
    "graphicFrame oneCell 300,190500,10,0:306,57150,25,0",
    "graphicFrame twoCell 1,0,5,0:6,0,20,0",
    "graphicFrame twoCell 1,95250,70000,19050:6,0,70015,38100",
    "grpSp twoCell 5,9525,80000,0:9,0,80006,0",
    "pic absolute 2,12700,66000,25400:4,0,66003,0",
    "pic twoCell 1,0,1,0:2,0,3,0",
    "pic twoCell 16000,0,1000000,0:16002,9525,1000004,9525",
    "sp oneCell 400,12700,70100,6350:403,0,70104,0",
};

std::vector<std::string> FarRun(const char* script, const std::filesystem::path& file) {
    const auto r = qmtest::RunPython(script, {file.string()});
    EXPECT_TRUE(r.ok()) << r.describe();
    return qmtest::Lines(r.output);
}

// The file openpyxl made, opened by us: nothing lost, every object there.
std::shared_ptr<TXLSWorkbook> OpenFar(const qmtest::TempDir& dir, std::filesystem::path& made) {
    made = dir.path() / "far.xlsx";
    const auto r = qmtest::RunPython(kFarMakeScript, {made.string()});
    EXPECT_TRUE(r.ok()) << r.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, made.string(), &error), 1) << error;
    // The shapes' own names: our save names each shape as it makes it.
    EXPECT_EQ(book->GetLoadLosses(),
              (std::vector<std::string>{"工作表“Sheet”中的图形名称“Far”未读入",
                                        "工作表“Sheet”中的组合图形中 2 个图形的名称未读入（第一个为“R”）",
                                        "工作表“Sheet”中的图形名称“G”未读入"}));
    return book;
}

} // namespace

TEST(XlsxFarAnchorsOutside, EveryObjectComesBackAtItsPlace) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    std::filesystem::path made;
    auto book = OpenFar(dir, made);
    ASSERT_EQ(FarRun(kFarAnchorsScript, made), kFarAnchors);
    const TMsoDrawing* d = book->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Shapes().Count(), 8);

    const auto ours = dir.path() / "ours.xlsx";
    ASSERT_EQ(book->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    for (const std::string& loss : book->GetSaveLosses()) EXPECT_EQ(loss.find("超出"), std::string::npos) << loss;
    EXPECT_EQ(FarRun(kFarAnchorsScript, ours), kFarAnchors);
    const std::vector<std::string> seen = FarRun(kFarOpenpyxlScript, made);
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(FarRun(kFarOpenpyxlScript, ours), seen);

    // And our .xlsx of our .xlsx.
    auto again = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, ours.string(), &error), 1) << error;
    const auto twice = dir.path() / "twice.xlsx";
    ASSERT_EQ(again->SaveAsFormat(twice.string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(FarRun(kFarAnchorsScript, twice), kFarAnchors);
}

// LibreOffice opens our .xlsx with every object where it opens openpyxl's: the same cells and
// offsets (its drawing layer keeps positions in 1/100 mm and pulls objects very far down or right
// back to the edge of what it can draw, the same from both files).
TEST(XlsxFarAnchorsOutside, LibreOfficeSeesEveryObjectWhereTheOriginalHasIt) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::filesystem::path made;
    auto book = OpenFar(dir, made);
    const auto ours = dir.path() / "ours.xlsx";
    ASSERT_EQ(book->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({made, ours}, "xlsx", out);
    const auto loMade = qmtest::Converted(made, out, "xlsx"), loOurs = qmtest::Converted(ours, out, "xlsx");
    ASSERT_TRUE(std::filesystem::exists(loMade) && std::filesystem::exists(loOurs)) << conv.describe();
    // Each object's kind and first corner. The two files size their columns differently for
    // LibreOffice, so where an object ends, and where it lands when pulled back from column 16,000
    // by its position, differ with the column widths; those are left out.
    const auto firstCorners = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            const size_t from = l.rfind(' ') + 1;
            if (std::atoi(l.c_str() + from) < 1000)
                out.push_back(l.substr(0, l.find(' ')) + " " + l.substr(from, l.find(':') - from));
        }
        return out;
    };
    const std::vector<std::string> seen = FarRun(kFarAnchorsScript, loMade);
    ASSERT_EQ(seen.size(), kFarAnchors.size());
    const std::vector<std::string> got = FarRun(kFarAnchorsScript, loOurs);
    ASSERT_EQ(got.size(), kFarAnchors.size());
    EXPECT_EQ(firstCorners(got), firstCorners(seen));
    EXPECT_EQ(firstCorners(got).size(), kFarAnchors.size() - 1);
}

// The .xls save: what lies beyond its grid is left out and named by kind; what lies inside comes
// back from the .xls.
TEST(XlsxFarAnchorsOutside, TheXlsSaveNamesWhatItLeavesOut) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    std::filesystem::path made;
    auto book = OpenFar(dir, made);
    const auto xls = dir.path() / "far.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    const std::vector<std::string> losses = book->GetSaveLosses();
    EXPECT_NE(std::find(losses.begin(), losses.end(),
                        "工作表“Sheet”中有 2 张图片、1 个图形、2 个图表、1 个组合图形超出 .xls 文件的范围"
                        "（最多 65536 行、256 列），未保存"),
              losses.end())
        << testing::PrintToString(losses);
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const TMsoDrawing* d = back->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> kept;
    for (const auto& s : d->Shapes().All()) {
        const XLSShapeAnchor& a = *s->GetAnchor();
        const XLSShapeKind kind = s->GetKind();
        kept.push_back(std::string(kind == XLSShapeKind::ChartFrame ? "chart"
                                   : kind == XLSShapeKind::Picture  ? "picture"
                                                                    : "other") +
                       " " + std::to_string(a.Row1) + "," + std::to_string(a.Col1) + ":" + std::to_string(a.Row2) +
                       "," + std::to_string(a.Col2));
    }
    // The chart (a kept shape) and the picture inside the grid.
    EXPECT_EQ(kept, (std::vector<std::string>{"chart 5,1:20,6", "picture 1,1:3,2"}));
}
