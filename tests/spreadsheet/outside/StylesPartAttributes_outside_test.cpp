// Every element and attribute another program may write in the styles part is either taken into
// the model or named among the load losses. The list comes from outside: openpyxl's
// schema-generated classes of the styles part (number formats, fonts, pattern and gradient fills,
// borders, cell and style formats with their alignment and protection, named styles,
// differential formats, table styles, colours), read at test time. Each is tried with a few
// values of its type inside a styles part whose every list is used by a cell or a rule: taken when
// our .xlsx of the workbook changes with it, named when a load loss names it or an element around
// it. Files of other writers lose nothing there, and what they set comes back as openpyxl reads it.
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace styles_part_attributes_outside_test {

namespace stylesattributes {

using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with an attribute (tab, then candidate values joined by "|"); a nested value
// element is tried through its "val", a text element (empty attribute) with a text. A fill is
// walked as each of its two kinds; the extension list, which openpyxl leaves out, is added.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax
from openpyxl.descriptors.nested import Nested, NestedBool
from openpyxl.descriptors.sequence import NestedSequence
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.descriptors.excel import ExtensionList
from openpyxl.styles.stylesheet import Stylesheet
from openpyxl.styles.fills import Fill, PatternFill, GradientFill
special = {"rgb": ["FF00FF00"], "tint": ["0.5", "-0.25"], "position": ["0.5"], "degree": ["45"],
           "left": ["0.5"], "right": ["0.5"], "top": ["0.5"], "bottom": ["0.5"], "formatCode": ["0.000%"],
           "applyAlignment": ["1", "0"], "applyProtection": ["1", "0"]}
def values(cls, name):
    if name in special: return special[name]
    d = getattr(cls, name, None)
    if isinstance(d, (Bool, NestedBool)): return ["1", "0"]
    vs = getattr(d, "values", None)
    if vs: return sorted(str(v) for v in vs if v is not None)
    if isinstance(d, (Integer, Float, MinMax)) or getattr(d, "expected_type", None) in (int, float):
        return ["3", "150", "0"]
    return ["B2", "x"]
seen = set()
def walk(cls, path):
    if cls is Fill:
        walk(PatternFill, path + "/patternFill")
        walk(GradientFill, path + "/gradientFill")
        return
    for a in sorted(cls.__attrs__):
        print(path + "\t" + a.lstrip("_") + "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        d = getattr(cls, e, None)
        t = getattr(d, "expected_type", None)
        key = (path.split("/")[0], cls, t, e)
        if key in seen: continue
        seen.add(key)
        child = (path + "/" if path else "") + e
        if isinstance(d, NestedSequence) and isinstance(t, type) and issubclass(t, Serialisable):
            walk(t, child + "/" + (t.tagname if t is not Fill else "fill"))
        elif isinstance(t, type) and issubclass(t, Serialisable):
            walk(t, child)
        elif isinstance(d, Nested):
            print(child + "\tval\t" + "|".join(values(cls, e)))
        else:
            print(child + "\t\tx")
walk(Stylesheet, "")
walk(ExtensionList, "extLst")
)PY";

// The lists of the styles part, each as it stands when another is tried: every entry past the
// first is used by cell A1 (through its format and named style) or by the rule on it.
const std::map<std::string, std::string> kLists = {
    {"numFmts", "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"},
    {"fonts", "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><sz val=\"14\"/>"
              "<name val=\"宋体\"/></font></fonts>"},
    {"fills",
     "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
     "</fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"},
    {"borders", "<borders><border/><border><left style=\"thin\"/></border></borders>"},
    {"cellStyleXfs", "<cellStyleXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                     "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\"/></cellStyleXfs>"},
    {"cellXfs", "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"1\" applyNumberFormat=\"1\" "
                "applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/></cellXfs>"},
    {"cellStyles", "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                   "<cellStyle name=\"甲\" xfId=\"1\"/></cellStyles>"},
    {"dxfs", "<dxfs><dxf><font><b/></font></dxf></dxfs>"},
    {"tableStyles", "<tableStyles count=\"0\"/>"},
    {"colors", ""},
    {"extLst", ""},
};
const char* const kListOrder[] = {"numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
                                  "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

// What an element needs around it: its attributes (by "parent/element", else by element), the
// entries before the one tried inside a list, and children it can't do without.
struct Context {
    const char* Attributes;
    const char* Before;
    const char* Inner;
};
const std::map<std::string, Context> kContext = {
    {"fonts", {"", "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>", ""}},
    {"fills",
     {"", "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>", ""}},
    {"borders", {"", "<border/>", ""}},
    {"cellStyleXfs", {"", "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>", ""}},
    {"cellXfs", {"", "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>", ""}},
    {"cellStyles", {"", "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>", ""}},
    {"cellStyleXfs/xf", {"numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\"", "", ""}},
    {"cellXfs/xf",
     {"numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"1\" applyNumberFormat=\"1\" applyFont=\"1\" "
      "applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\" applyProtection=\"1\"",
      "", ""}},
    {"cellStyle", {"name=\"甲\" xfId=\"1\" builtinId=\"8\"", "", ""}},
    {"numFmt", {"numFmtId=\"164\" formatCode=\"0.000\"", "", ""}},
    {"patternFill", {"patternType=\"solid\"", "", ""}},
    {"gradientFill",
     {"", "",
      "<stop position=\"0\"><color rgb=\"FFFF0000\"/></stop><stop position=\"1\"><color rgb=\"FF0000FF\"/></stop>"}},
    {"stop", {"position=\"0\"", "", ""}},
    {"color", {"theme=\"4\"", "", ""}},
    {"fgColor", {"theme=\"4\"", "", ""}},
    {"bgColor", {"theme=\"4\"", "", ""}},
    // A diagonal line is drawn only in a direction the border names.
    {"dxf/border", {"diagonalDown=\"1\"", "", "<diagonal style=\"thin\"/>"}},
    {"tableStyle", {"name=\"甲\"", "", "<tableStyleElement type=\"wholeTable\" dxfId=\"0\"/>"}},
    {"tableStyleElement", {"type=\"wholeTable\" dxfId=\"0\"", "", ""}},
    {"ext", {"uri=\"{0}\"", "", "<x:other xmlns:x=\"urn:other\"/>"}},
};
const char* const kSides[] = {"start", "end", "left", "right", "top", "bottom", "diagonal", "vertical", "horizontal"};

const Context* ContextOf(const std::string& parent, const std::string& name) {
    if (const auto c = kContext.find(parent + "/" + name); c != kContext.end()) return &c->second;
    if (const auto c = kContext.find(name); c != kContext.end()) return &c->second;
    static const Context side = {"style=\"thin\"", "", ""};
    if (parent == "border")
        for (const char* s : kSides)
            if (name == s) return &side;
    return nullptr;
}

// The element chain of the path, the last element with the attribute (or the text) tried; with
// no value, the context alone.
std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    return qmtest::schemawalk::Chain(names, attribute, value, [](const std::vector<std::string>& n, size_t i) {
        const Context* c = ContextOf(i > 0 ? n[i - 1] : "", n[i]);
        return c ? qmtest::schemawalk::ChainContext{c->Attributes, c->Before, i + 1 == n.size() ? c->Inner : ""}
                 : qmtest::schemawalk::ChainContext{};
    });
}

// The styles part with the list the path starts in made by the chain, the others as they stand.
std::string StylesPart(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    std::string xml = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const char* list : kListOrder)
        xml += !names.empty() && names.front() == list ? Chain(names, attribute, value) : kLists.at(list);
    return xml + "</styleSheet>";
}

const char* const kSheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1.5</v></c></row></sheetData>"
                           "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" dxfId=\"0\" "
                           "priority=\"1\"><formula>TRUE</formula></cfRule></conditionalFormatting></worksheet>";

// Attributes that hold nothing a save could lose, each for its reason.
const std::set<std::string> kSaysNothing = {
    "numFmts@count", // counts: made again from what is written
    "cellStyleXfs@count",
    "cellXfs@count",
    "cellStyles@count",
    "tableStyles@count",
    "tableStyles@defaultTableStyle", // the style new tables start with
    "tableStyles@defaultPivotStyle",
    "color@type", // openpyxl's own: which of the colour's attributes it writes
    "scheme@val", // a theme font: the font's name is given beside it
};

// A workbook of cells each with a look of its own: fonts, pattern fills, borders with a diagonal,
// alignments, protection, number formats, a named style and a rule's differential format.
const char* const kMakeScript = R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment, Protection, NamedStyle, Color
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.formatting.rule import Rule
wb = openpyxl.Workbook()
ws = wb.active
cells = [
    dict(font=Font(name="宋体", sz=14, b=True, i=True, u="double", strike=True, color="FF0000FF")),
    dict(font=Font(vertAlign="superscript", color=Color(theme=4, tint=0.4), outline=True, shadow=True)),
    dict(font=Font(u="singleAccounting", vertAlign="subscript", color=Color(indexed=10))),
    dict(fill=PatternFill("solid", fgColor="FFFFFF00")),
    dict(fill=PatternFill("darkTrellis", fgColor=Color(theme=5, tint=-0.25), bgColor="FF00FF00")),
    dict(border=Border(left=Side("thin", color="FFFF0000"), right=Side("medium"), top=Side("dashDot", color=Color(theme=3)),
                       bottom=Side("double"), diagonal=Side("hair", color="FF00FF00"), diagonalUp=True, diagonalDown=True)),
    dict(alignment=Alignment(horizontal="center", vertical="top", wrap_text=True, text_rotation=45)),
    dict(alignment=Alignment(horizontal="distributed", vertical="justify", indent=3, shrink_to_fit=True,
                             readingOrder=2, justifyLastLine=True)),
    dict(alignment=Alignment(text_rotation=255)),
    dict(protection=Protection(locked=False, hidden=True)),
    dict(number_format="0.000%"),
    dict(number_format='yyyy"年"m"月"d"日"'),
]
for i, st in enumerate(cells, 1):
    c = ws.cell(row=i, column=1, value=i)
    for k, v in st.items():
        setattr(c, k, v)
wb.add_named_style(NamedStyle(name="甲样式", font=Font(b=True, color="FF800000"),
                              fill=PatternFill("solid", fgColor="FFCCFFCC")))
ws.cell(row=len(cells) + 1, column=1, value=0).style = "甲样式"
dxf = DifferentialStyle(font=Font(b=True, i=True, color="FFFF0000"), fill=PatternFill("solid", bgColor="FFFFFF00"),
                        border=Border(bottom=Side("thin", color="FF0000FF")))
ws.conditional_formatting.add("A1:A5", Rule(type="expression", dxf=dxf, formula=["A1>2"]))
wb.save(sys.argv[1])
)PY";

// Each cell's look (and each rule's format) as openpyxl reads it, the files' separated by a line.
const char* const kDumpScript = R"PY(
import sys, openpyxl
# The automatic colour however written.
def col(c):
    if c is None or c.type == "auto" or (c.type == "indexed" and c.value == 64): return None
    return (c.type, str(c.value), round(c.tint or 0, 3))
def side(s): return (s.style, col(s.color)) if s is not None and s.style else None
# A font without a name or size is shown in the default's.
def font(f): return (f.name or "Calibri", f.sz or 11.0, bool(f.b), bool(f.i), f.u, bool(f.strike), f.vertAlign, col(f.color), bool(f.outline), bool(f.shadow))
def fill(f):
    if f is None: return None
    if f.tagname == "gradientFill": return ("gradient",)
    return (f.fill_type, col(f.fgColor) if f.fill_type else None, col(f.bgColor) if f.fill_type not in (None, "solid") else None)
def dxfFill(f):
    return None if f is None or f.tagname == "gradientFill" else (f.fill_type, col(f.fgColor), col(f.bgColor))
sides = ("left", "right", "top", "bottom", "diagonal")
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path).worksheets[0]
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            a, p, b = c.alignment, c.protection, c.border
            print(repr((c.coordinate, font(c.font), fill(c.fill), tuple(side(getattr(b, n)) for n in sides),
                        bool(b.diagonalUp), bool(b.diagonalDown),
                        (a.horizontal or "general", a.vertical or "bottom", a.textRotation, bool(a.wrapText), bool(a.shrinkToFit), a.indent,
                         a.readingOrder, bool(a.justifyLastLine)), (p.locked, p.hidden), c.number_format)))
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            d = r.dxf
            print(repr((str(cf.sqref), font(d.font) if d and d.font else None, dxfFill(d.fill) if d and d.fill else None,
                        tuple(side(getattr(d.border, n)) for n in sides[:4]) if d and d.border else None)))
    # By name: openpyxl can't name a cell's style when style records outnumber the names, as in
    # LibreOffice's files and ours.
    print(sorted(s.name for s in ws.parent._named_styles if s.builtinId is None))
    print("=====")
)PY";

std::vector<std::string> StylesLosses(const std::vector<std::string>& losses) {
    std::vector<std::string> out;
    for (const std::string& l : losses)
        if (l.rfind("样式中的", 0) == 0) out.push_back(l);
    return out;
}

} // namespace stylesattributes

TEST(StylesPartAttributesOutside, EveryAttributeOfTheSchemaClassesIsTakenOrNamed) {
    using namespace stylesattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const auto variant = [&](const std::vector<std::string>& names, const std::string& attribute,
                             const std::string& value) {
        return WithParts(
            base, {{"xl/styles.xml", StylesPart(names, attribute, value)}, {"xl/worksheets/sheet1.xml", kSheet}});
    };
    const Outcome bare = ReadAndSave(variant({}, "", ""));
    ASSERT_TRUE(bare.Opened);
    ASSERT_TRUE(bare.Losses.empty()) << bare.Losses.front();
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 150u) << "openpyxl's classes not found";
    const std::string silent = Silent(list, kSaysNothing, variant, &bare);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

// Files of openpyxl, LibreOffice and another writer gain no loss line from their styles part, and
// every look of their cells (and rules) comes back from our .xlsx as openpyxl reads it.
TEST(StylesPartAttributesOutside, OtherWritersStylesLoseNothingAndComeBackAsOpenpyxlReadsThem) {
    using namespace stylesattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto py = dir.path() / "py.xlsx", out = dir.path() / "out";
    const qmtest::RunResult made = qmtest::RunPython(kMakeScript, {py.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const qmtest::RunResult lo = qmtest::ConvertWithLibreOffice({py}, "xlsx", out);
    ASSERT_TRUE(lo.ok()) << lo.describe();
    const std::filesystem::path data = qmtest::DataFile("xlsxread");
    int n = 0;
    for (const auto& file : {py, qmtest::Converted(py, out, "xlsx"), data / "libxlsxwriter.xlsx", data / "lo.xlsx",
                             data / "openpyxl.xlsx"}) {
        SCOPED_TRACE(file.string());
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << error;
        const std::vector<std::string> lost = StylesLosses(book->GetLoadLosses());
        EXPECT_TRUE(lost.empty()) << lost.front();
        const auto ours = dir.path() / ("ours" + std::to_string(++n) + ".xlsx");
        ASSERT_EQ(qm::xls::SaveXLSXToFile(*book, ours.string(), qm::xls::XlsxOptions(), &error), 1) << error;
        const qmtest::RunResult looks = qmtest::RunPython(kDumpScript, {file.string(), ours.string()});
        ASSERT_TRUE(looks.ok()) << looks.describe();
        const size_t split = looks.output.find("=====\n");
        ASSERT_NE(split, std::string::npos) << looks.output;
        const std::string theirs = looks.output.substr(0, split), again = looks.output.substr(split + 6);
        EXPECT_GT(theirs.size(), 10u);
        EXPECT_EQ(again.substr(0, theirs.size() + 6), theirs + "=====\n");
    }
}

} // namespace styles_part_attributes_outside_test
