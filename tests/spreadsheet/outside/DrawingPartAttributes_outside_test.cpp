// Every element and attribute another program may write in a sheet's drawing part is either taken
// into the model or named among the load losses. The list comes from outside: openpyxl's
// schema-generated classes of a drawing (anchors, shapes, pictures, connectors, groups, frames,
// their geometry, fills, lines, effects and text), read at test time. Each is tried with a few
// values of its type inside the smallest drawing that keeps the rest: taken when our .xlsx of the
// workbook changes with it, named when a load loss names it or an element around it. Ordinary
// drawings of openpyxl, XlsxWriter and LibreOffice lose nothing and name nothing.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ShapeTurnsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace drawing_part_attributes_outside_test {

namespace drawingattributes {

using namespace qmtest::schemawalk;
namespace fs = std::filesystem;

// Each element path with an attribute (tab, then candidate values joined by "|"); a nested value
// element is tried through its "val", a text element (empty attribute) with a text. Attributes
// in the relationships namespace carry its prefix.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax, Set, NoneSet
from openpyxl.descriptors.nested import Nested, NestedBool, NestedText
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
special = {"rgb": ["FF00FF00"], "srgbClr": ["FF0000", "00FF00"], "lastClr": ["00FF00"],
           "col": ["3", "150"], "row": ["3", "150"], "colOff": ["3", "150"], "rowOff": ["3", "150"]}
def values(cls, name):
    if name in special: return special[name]
    d = getattr(cls, name, None)
    if isinstance(d, (Bool, NestedBool)): return ["1", "0"]
    vs = getattr(d, "values", None)
    if vs: return sorted(str(v) for v in vs if v is not None)
    if isinstance(d, (Integer, Float, MinMax)): return ["3", "150", "0"]
    return ["B2", "x"]
def attr_name(cls, a):
    ns = getattr(getattr(cls, a, None), "namespace", None)
    return ("r:" if ns and "relationships" in ns else "") + a.lstrip("_")
seen = set()
def walk(cls, path):
    for a in sorted(cls.__attrs__):
        print(path + "\t" + attr_name(cls, a) + "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        d = getattr(cls, e, None)
        t = getattr(d, "expected_type", None)
        name = e.lstrip("_")
        if isinstance(t, type) and issubclass(t, Serialisable):
            if (t, name) not in seen:
                seen.add((t, name))
                walk(t, path + "/" + name)
        elif isinstance(d, NestedText):
            print(path + "/" + name + "\t\t" + "|".join(values(cls, e)))
        elif isinstance(d, Nested):
            print(path + "/" + name + "\tval\t" + "|".join(values(cls, e)))
        else:
            print(path + "/" + name + "\t\tx")
walk(SpreadsheetDrawing, "wsDr")
)PY";

// What an element needs for the reader to keep it: its attributes, and children before the one
// tried (which, read later, wins where both say the same).
struct Context {
    std::string Attributes, Before;
};

const std::string kXfrm = "<xfrm><off x=\"0\" y=\"0\"/><ext cx=\"900000\" cy=\"600000\"/><chOff x=\"0\" y=\"0\"/>"
                          "<chExt cx=\"900000\" cy=\"600000\"/></xfrm>";
const std::string kMarkerFrom = "<col>1</col><colOff>0</colOff><row>1</row><rowOff>0</rowOff>";
const std::string kMarkerTo = "<col>4</col><colOff>0</colOff><row>6</row><rowOff>0</rowOff>";
const std::string kExt = "<ext cx=\"900000\" cy=\"600000\"/>";
// A shape for an anchor whose tried child holds none.
const std::string kShape = "<sp><nvSpPr><cNvPr id=\"2\" name=\"Shape 1\"/><cNvSpPr/></nvSpPr><spPr>"
                           "<prstGeom prst=\"rect\"/></spPr></sp>";

const std::map<std::string, Context> kContext = {
    {"twoCellAnchor", {"", "<from>" + kMarkerFrom + "</from><to>" + kMarkerTo + "</to>"}},
    {"oneCellAnchor", {"", "<from>" + kMarkerFrom + "</from>" + kExt}},
    {"absoluteAnchor", {"", "<pos x=\"100000\" y=\"100000\"/>" + kExt}},
    {"from", {"", kMarkerFrom}},
    {"to", {"", kMarkerTo}},
    {"sp", {"", "<nvSpPr><cNvPr id=\"2\" name=\"Shape 1\"/><cNvSpPr/></nvSpPr><spPr><prstGeom prst=\"rect\"/></spPr>"}},
    {"cxnSp",
     {"",
      "<nvCxnSpPr><cNvPr id=\"2\" name=\"Line 1\"/><cNvCxnSpPr/></nvCxnSpPr><spPr><prstGeom prst=\"line\"/></spPr>"}},
    {"pic",
     {"", "<nvPicPr><cNvPr id=\"2\" name=\"Picture 1\"/><cNvPicPr/></nvPicPr><blipFill><blip r:embed=\"rId1\"/>"
          "<stretch><fillRect/></stretch></blipFill><spPr><prstGeom prst=\"rect\"/></spPr>"}},
    {"grpSp",
     {"", "<nvGrpSpPr><cNvPr id=\"2\" name=\"Group 1\"/><cNvGrpSpPr/></nvGrpSpPr><grpSpPr>" + kXfrm +
              "</grpSpPr><sp><nvSpPr><cNvPr id=\"3\" name=\"Shape 2\"/><cNvSpPr/></nvSpPr><spPr>" + kXfrm +
              "<prstGeom prst=\"rect\"/></spPr></sp>"}},
    {"graphicFrame",
     {"", "<nvGraphicFramePr><cNvPr id=\"2\" name=\"Chart 1\"/><cNvGraphicFramePr/></nvGraphicFramePr>" + kXfrm +
              "<graphic><graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
              "<chart r:id=\"rId1\"/></graphicData></graphic>"}},
    {"xfrm", {"", kXfrm.substr(6, kXfrm.size() - 13)}},
    {"cNvPr", {"id=\"3\" name=\"Shape 3\"", ""}},
    {"blip", {"r:embed=\"rId1\"", ""}},
    {"prstGeom", {"prst=\"rect\"", ""}},
    {"gd", {"name=\"adj\" fmla=\"val 1\"", ""}},
    {"r", {"", "<t>甲</t>"}},
    {"fld", {"id=\"{00000000-0000-0000-0000-000000000001}\"", "<t>甲</t>"}},
    {"srgbClr", {"val=\"FF0000\"", ""}},
    {"schemeClr", {"val=\"accent1\"", ""}},
    {"sysClr", {"val=\"windowText\" lastClr=\"000000\"", ""}},
    {"prstClr", {"val=\"red\"", ""}},
    {"latin", {"typeface=\"宋体\"", ""}},
    {"ea", {"typeface=\"宋体\"", ""}},
    {"cs", {"typeface=\"宋体\"", ""}},
    {"headEnd", {"type=\"triangle\"", ""}},
    {"tailEnd", {"type=\"triangle\"", ""}},
};

bool IsAnchor(const std::string& n) { return n == "twoCellAnchor" || n == "oneCellAnchor" || n == "absoluteAnchor"; }
bool IsObject(const std::string& n) {
    return n == "sp" || n == "pic" || n == "grpSp" || n == "cxnSp" || n == "graphicFrame" || n == "contentPart";
}

// What the reader takes as holding nothing a save could lose, whatever the value, each for its
// reason: ids the save gives again, hints of the writing program (compression state, spelling
// language and editing flags, font matching hints), and the two locks every writer puts on a
// picture while it is dragged in that program. A system colour's name beside the colour it showed
// (kept). A top-level shape's box, which its anchor gives (inside a group, where the box places
// the shape, it is read: GroupedShapes and ShapesNested test it).
const std::set<std::string> kSaysNothing = {
    "sysClr@val",
    "off@x",
    "off@y",
    "ext@cx",
    "ext@cy",
    "chOff@x",
    "chOff@y",
    "chExt@cx",
    "chExt@cy",
    "cNvPr@id",
    "blip@cstate",
    "picLocks@noChangeAspect",
    "picLocks@noChangeArrowheads",
    "rPr@lang",
    "rPr@altLang",
    "rPr@dirty",
    "rPr@err",
    "rPr@noProof",
    "rPr@smtClean",
    "rPr@smtId",
    "latin@panose",
    "latin@pitchFamily",
    "latin@charset",
    "ea@panose",
    "ea@pitchFamily",
    "ea@charset",
    "cs@panose",
    "cs@pitchFamily",
    "cs@charset",
};

// The element chain of the path from the part's root, the last element with the attribute (or
// the text) tried; with no value, the context alone.
std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    return qmtest::schemawalk::Chain(names, attribute, value, [](const std::vector<std::string>& n, size_t i) {
        qmtest::schemawalk::ChainContext out;
        if (const auto c = kContext.find(n[i]); c != kContext.end()) out = {c->second.Attributes, c->second.Before, ""};
        if (IsAnchor(n[i]) && (i + 1 == n.size() || !IsObject(n[i + 1]))) out.Before += kShape;
        return out;
    });
}

std::string DrawingXml(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + root;
}

std::vector<std::string> LossesOf(const fs::path& file) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << file << error;
    return book->GetLoadLosses();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

} // namespace drawingattributes

TEST(DrawingPartAttributesOutside, EveryElementAndAttributeOfADrawingsSchemaClassesIsTakenOrNamed) {
    using namespace drawingattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    // Our package of a sheet with one picture: its drawing part's relationship rId1 names the image.
    const std::string base = qmtest::nested::NestedXlsx(qmtest::nested::Drawing(""));
    ASSERT_FALSE(base.empty());
    const auto variant = [&](const std::vector<std::string>& names, const std::string& attribute,
                             const std::string& value) {
        return qmtest::nested::WithDrawing(base, DrawingXml(Chain(names, attribute, value)));
    };
    const Outcome bare = ReadAndSave(variant({"wsDr"}, "", ""));
    ASSERT_TRUE(bare.Opened);
    EXPECT_TRUE(bare.Losses.empty()) << Joined(bare.Losses);
    std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 300u) << "openpyxl's classes not found";
    // The font of a paragraph's end shows no text: taken whole, with what it holds.
    std::erase_if(list, [](const Line& l) { return l.Path.find("/endParaRPr") != std::string::npos; });
    const std::string silent = Silent(list, kSaysNothing, variant, &bare);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

// Drawings as other programs ordinarily write them lose nothing here, so nothing is named: openpyxl's
// pictures (by one corner and size) and chart, XlsxWriter's pictures (moving with the cells or not)
// and chart, and LibreOffice's .xlsx of both and of grouped shapes with fill, line and text.
TEST(DrawingPartAttributesOutside, OrdinaryDrawingsOfOtherWritersNameNothing) {
    using namespace drawingattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path openpyxl = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython(R"PY(
import sys, io, openpyxl
from PIL import Image as PILImage
from openpyxl.drawing.image import Image
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook()
ws = wb.active
for i in range(1, 5):
    ws.cell(i, 1, i)
b = io.BytesIO()
PILImage.new("RGB", (64, 40), (200, 30, 30)).save(b, "PNG")
b.seek(0)
ws.add_image(Image(b), "C3")
chart = BarChart()
chart.add_data(Reference(ws, min_col=1, min_row=1, max_row=4))
ws.add_chart(chart, "E10")
wb.save(sys.argv[1])
)PY",
                                        {openpyxl.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const fs::path xlsxwriter = qmtest::DataFile("drawing/libxlsxwriter_drawing.xlsx");
    const fs::path shapes = dir.path() / "shapes.xlsx";
    {
        const std::string bytes = qmtest::nested::NestedXlsx();
        std::ofstream(shapes, std::ios::binary) << bytes;
    }
    const fs::path lo = dir.path() / "lo";
    const fs::path copy = dir.path() / "xlsxwriter.xlsx";
    fs::copy_file(xlsxwriter, copy);
    const auto conv = qmtest::ConvertWithLibreOffice({openpyxl, copy, shapes}, "xlsx", lo);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    for (const fs::path& file : {openpyxl, xlsxwriter, qmtest::Converted(openpyxl, lo, "xlsx"),
                                 qmtest::Converted(copy, lo, "xlsx"), qmtest::Converted(shapes, lo, "xlsx")}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(Joined(LossesOf(file)), "");
    }
}

} // namespace drawing_part_attributes_outside_test
