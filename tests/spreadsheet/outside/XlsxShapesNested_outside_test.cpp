// Another writer's .xlsx with a group inside a group and drawn outlines of several kinds, opened
// and saved as .xls and .xlsx the way the user does: LibreOffice shows the same nesting, the same
// outline kinds and texts from both files, and from an .xls it made itself read back by us.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ShapesNestedFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_shapes_nested_outside_test {

namespace {

using qmtest::Reader;

// The shapes of the .ods LibreOffice writes, a line each: a group as "g[...]" with what it holds,
// a drawn outline by its geometry's kind and text, a picture as "image".
const char* kOdsScript = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
def show(e):
    if e.tag == D + "g":
        return "g[" + ",".join(show(k) for k in e if k.tag.startswith(D)) + "]"
    if e.tag == D + "custom-shape":
        g = e.find(D + "enhanced-geometry")
        kind = g.get(D + "type") if g is not None else "?"
        for a in ("mirror-horizontal", "mirror-vertical"):
            if g is not None and g.get(D + a) == "true":
                kind += " " + a
        if g is not None and g.get(D + "modifiers") and ("oundRect" in kind or "round-rect" in kind):
            kind += " (" + g.get(D + "modifiers") + ")"
        text = "".join(t for p in e.iter("{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p") for t in p.itertext())
        return (kind + " " + text).strip()
    if e.tag == D + "frame" and e.find(D + "image") is not None:
        return "image"
    return e.tag[len(D):]
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
out = []
for shapes in root.iter(T + "shapes"):
    out += [show(e) for e in shapes]
for cell in root.iter(T + "table-cell"):
    out += [show(e) for e in cell if e.tag.startswith(D)]
sys.stdout.buffer.write("\n".join(sorted(out)).encode("utf-8"))
)PY";

} // namespace

TEST(XlsxShapesNestedOutside, LibreOfficeShowsTheNestingAndKinds) {
    QM_NEED_READERS(Reader::LibreOffice);
    using namespace qmtest::nested;
    qmtest::TempDir dir;
    const std::string bytes = NestedXlsx();
    ASSERT_FALSE(bytes.empty());
    const auto theirs = dir.path() / "theirs.xlsx";
    std::ofstream(theirs, std::ios::binary) << bytes;
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, theirs.string(), &error), xlsOk) << error;
    const auto xls = dir.path() / "ours_xls.xls", xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();

    // LibreOffice's own .xls of a group of pictures holding a group of pictures (its drawn
    // outlines have no preset kind in an .xls), read by us and saved as .xlsx.
    const auto pictures = dir.path() / "pictures.xlsx";
    std::ofstream(pictures, std::ios::binary) << NestedXlsx(
        Drawing(Anchor(1, 1, 7, 21,
                       Group(0, 0, 10000, 10000, 0, 0, 10000, 10000,
                             Picture(0, 0, 4000, 4000) + Group(0, 5000, 10000, 5000, 0, 0, 100, 50,
                                                               Picture(0, 0, 50, 50) + Picture(50, 0, 50, 50))))));
    const auto loXls = dir.path() / "lo_xls";
    const auto made = qmtest::ConvertWithLibreOffice({pictures}, "xls", loXls);
    const auto madeXls = qmtest::Converted(pictures, loXls, "xls");
    ASSERT_TRUE(std::filesystem::exists(madeXls)) << made.describe();
    auto fromLo = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*fromLo, madeXls.string(), &error), xlsOk) << error;
    const auto again = dir.path() / "again.xlsx";
    ASSERT_EQ(fromLo->SaveAsFormat(again.string(), xlsFormatXLSX), xlsOk) << fromLo->GetLastSaveError();
    EXPECT_EQ(fromLo->GetSaveLosses(), std::vector<std::string>{});

    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({theirs, xls, xlsx, again}, "ods", out);
    std::vector<std::string> shown;
    for (const auto& f : {theirs, xls, xlsx, again}) {
        const auto ods = qmtest::Converted(f, out, "ods");
        ASSERT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        const auto r = qmtest::RunPython(kOdsScript, {ods.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        shown.push_back(r.output);
    }
    // Each format in its own terms: the .xls's rounded corner in 21600ths and its trapezoid the
    // other way up (the same outline).
    const std::string fromXlsx = "g[image,ooxml-roundRect (25000) 圆角,g[ooxml-diamond 菱形,ooxml-trapezoid 梯形,"
                                 "ooxml-star5,image]]\nooxml-rightArrow mirror-horizontal 箭头";
    EXPECT_EQ(shown[0], fromXlsx);
    EXPECT_EQ(shown[1],
              "g[image,round-rectangle (5400) 圆角,g[diamond 菱形,trapezoid mirror-vertical 梯形,star5,image]]"
              "\nright-arrow mirror-horizontal 箭头");
    EXPECT_EQ(shown[2], fromXlsx);
    EXPECT_EQ(shown[3], "g[image,g[image,image]]");
}

} // namespace xlsx_shapes_nested_outside_test
