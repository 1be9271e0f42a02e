// Every element and attribute another program may write in the styles part is either taken into
// the model or named among the load losses. The list comes from outside: openpyxl's
// schema-generated classes of the styles part (number formats, fonts, pattern and gradient fills,
// borders, cell and style formats with their alignment and protection, named styles,
// differential formats, table styles, colours), read at test time. Each is tried with a few
// values of its type inside a styles part whose every list is used by a cell or a rule: taken when
// our .xlsx of the workbook changes with it, named when a load loss names it or an element around
// it. Files of other writers lose nothing there, and what they set comes back as openpyxl reads it.
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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
    std::string out;
    for (size_t i = names.size(); i-- > 0;) {
        const std::string& n = names[i];
        const bool last = i + 1 == names.size();
        const Context* c = ContextOf(i > 0 ? names[i - 1] : "", n);
        std::string attrs = c ? c->Attributes : "";
        std::string inner = out;
        if (last && !attribute.empty() && !value.empty()) {
            const size_t at = (" " + attrs).find(" " + attribute + "=\"");
            if (at != std::string::npos) attrs.erase(at, attrs.find('"', attrs.find('"', at) + 1) - at + 1);
            attrs += " " + attribute + "=\"" + value + "\"";
        }
        if (last && attribute.empty()) inner = value;
        if (c && last) inner += c->Inner;
        if (c) inner = c->Before + inner;
        out = "<" + n + (attrs.empty() ? "" : " " + attrs) + ">" + inner + "</" + n + ">";
    }
    return out;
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
