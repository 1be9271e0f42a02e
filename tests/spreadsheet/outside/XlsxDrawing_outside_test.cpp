// Pictures of every stored kind and drawn shapes in our .xlsx as outside readers see them: openpyxl
// lists the raster pictures where we put them; LibreOffice opens our .xlsx and our .xls with every
// picture and the shapes' texts.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/DrawingImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_drawing_outside_test {

namespace {

using qmtest::Reader;

// The .xlsx and the .xls the user gets from an .xls holding the pictures and shapes.
struct Files {
    std::filesystem::path Xls, Xlsx;
};

Files Make(const qmtest::TempDir& dir) {
    auto made = qmtest::PicturesAndShapesBook();
    Files f{dir.path() / "ours.xls", dir.path() / "ours.xlsx"};
    EXPECT_EQ(made->SaveAsFormat(f.Xls.string(), xlsFormatBIFF8), xlsOk);
    auto xls = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*xls, f.Xls.string(), &error), 1) << error;
    EXPECT_EQ(xls->SaveAsFormat(f.Xlsx.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(xls->GetSaveLosses().empty());
    return f;
}

// What LibreOffice shows of a sheet (the .ods it writes): each picture by its kind, each shape by
// its geometry with its text (paragraphs joined by "|"), sorted.
const char* kOdsScript = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
ns = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
D = "{%s}" % ns["draw"]
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
out = []
def text(e):
    return "|".join("".join(p.itertext()) for p in e.findall("text:p", ns))
for e in root.iter():
    if e.tag == D + "frame":
        img = e.find("draw:image", ns)
        if img is not None:
            out.append("picture " + img.get(D + "mime-type", "?"))
    elif e.tag == D + "custom-shape":
        g = e.find("draw:enhanced-geometry", ns)
        out.append("shape %s %s" % (g.get(D + "type") if g is not None else "?", text(e)))
    elif e.tag == D + "line":
        out.append("line")
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

} // namespace

TEST(XlsxDrawingOutside, OpenpyxlListsOurPictures) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    const Files f = Make(dir);
    // openpyxl drops metafiles (it cannot write them again) and keeps the others with their anchor;
    // a drawing part it could not parse would lose them all.
    const auto r = qmtest::RunPython(R"PY(
import sys, warnings, openpyxl, PIL
warnings.simplefilter("ignore")
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for im in ws._images:
    a = im.anchor._from
    print(im.format.lower(), a.row, a.col)
)PY",
                                     {f.Xlsx.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::Lines(r.output), (std::vector<std::string>{"png 0 1", "jpeg 3 1", "bmp 6 1", "tiff 15 1"}));
}

// Both files in one LibreOffice start: the .xlsx shows every picture in its own kind; the .xls
// (whose drawn shapes the BIFF writer made) shows the same pictures, metafiles as such.
TEST(XlsxDrawingOutside, LibreOfficeOpensOurPicturesAndShapes) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    const Files f = Make(dir);
    const auto xls = dir.path() / "fromxls.xls";
    std::filesystem::rename(f.Xls, xls);
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({f.Xlsx, xls}, "ods", out);
    const std::vector<std::string> want = {"line",
                                           "picture image/bmp",
                                           "picture image/jpeg",
                                           "picture image/png",
                                           "picture image/tiff",
                                           "picture image/x-emf",
                                           "picture image/x-wmf",
                                           "shape ellipse 圆",
                                           "shape rect 请核对金额|第二行 <&>"};
    for (const auto& file : {f.Xlsx, xls}) {
        const auto ods = qmtest::Converted(file, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        std::vector<std::string> got = qmtest::Lines(r.output);
        // Geometry names differ by the source format ("ooxml-rect", "mso-spt202" for a text box).
        for (std::string& line : got) {
            for (const char* prefix : {"shape ooxml-", "shape mso-spt"})
                if (line.rfind(prefix, 0) == 0) line = "shape " + line.substr(std::string(prefix).size());
            if (line.rfind("shape 202 ", 0) == 0) line = "shape rect " + line.substr(10);
        }
        std::vector<std::string> expected = want;
        // LibreOffice keeps a bitmap of an .xls as PNG.
        if (file == xls) {
            expected[1] = "picture image/png";
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(got, expected) << file;
    }
}

// openpyxl anchors its pictures by one corner and a size: they open where it put them, its GIF
// as PNG, which the load losses name (openpyxl itself writes a bitmap as PNG).
TEST(XlsxDrawingOutside, OpenpyxlPicturesOpen) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    const auto file = dir.path() / "openpyxl.xlsx";
    const auto r = qmtest::RunPython(R"PY(
import sys, io, openpyxl
from PIL import Image as PILImage
from openpyxl.drawing.image import Image
wb = openpyxl.Workbook()
ws = wb.active
for fmt, cell in (("PNG", "C3"), ("GIF", "E10"), ("BMP", "B20")):
    b = io.BytesIO()
    PILImage.new("RGB", (64, 40), (200, 30, 30)).save(b, fmt)
    b.seek(0)
    ws.add_image(Image(b), cell)
wb.save(sys.argv[1])
)PY",
                                     {file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << error;
    EXPECT_EQ(wb->GetLoadLosses(),
              std::vector<std::string>{"工作表“Sheet”中的图片 xl/media/image2.gif 是 GIF 图片，按 PNG 图片读入"});
    IXLSWorksheet& s = *wb->GetWorksheets().RawItem(1);
    std::vector<std::string> got;
    for (int i = 1; i <= s.Pictures().Count(); ++i) {
        const XLSShapeAnchor& a = *s.Pictures().GetItem(i)->Shape->GetAnchor();
        got.push_back(std::to_string(static_cast<int>(s.Pictures().GetItem(i)->Picture()->Kind)) + " " +
                      std::to_string(a.Row1) + "," + std::to_string(a.Col1) + ":" + std::to_string(a.Row2) + "," +
                      std::to_string(a.Col2));
    }
    // 64 x 40 pixels: one column and two rows of the fixed sizes.
    EXPECT_EQ(got, (std::vector<std::string>{"5 2,2:4,3", "5 9,4:11,5", "5 19,1:21,2"}));
}

} // namespace xlsx_drawing_outside_test
