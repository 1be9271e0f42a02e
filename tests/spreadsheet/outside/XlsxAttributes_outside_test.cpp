// Below the top level of a worksheet, every element and attribute another program may write is
// either taken into the model or named among the load losses. The list comes from outside: the
// schema-generated element classes of openpyxl, read at test time (each class's attributes and
// child elements, followed down from the worksheet's children). Each attribute is tried with a few
// values of its type inside the smallest element that keeps the rest: it is taken when our .xlsx
// of the workbook changes with it, or named when a load loss names it or its element.
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_attributes_outside_test {

namespace xlsxattributes {

using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with its attributes (tab, then candidate values joined by "|"), and leaf
// elements (empty attribute) with a text for their content.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax, Set, NoneSet
from openpyxl.descriptors.nested import NestedBool
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.worksheet import views, properties, dimensions, protection, filters, datavalidation, \
    hyperlink, page, header_footer, pagebreak, merge
from openpyxl.formatting.formatting import ConditionalFormatting
roots = [views.SheetViewList, properties.WorksheetProperties, dimensions.SheetFormatProperties,
         page.PageMargins, page.PrintOptions, page.PrintPageSetup, header_footer.HeaderFooter,
         protection.SheetProtection, datavalidation.DataValidationList, ConditionalFormatting,
         hyperlink.HyperlinkList, pagebreak.RowBreak, pagebreak.ColBreak, filters.AutoFilter, merge.MergeCells]
special = {"rgb": ["FF00FF00"], "password": ["CE4B"], "hashValue": ["QUJD"], "saltValue": ["QUJD"],
           "algorithmName": ["SHA-384"], "sqref": ["B2"], "ref": ["B2:C4"], "topLeftCell": ["C3"],
           "tint": ["0.5", "-0.25"],
           "activeCell": ["B2"], "location": ["Sheet1!B2"], "codeName": ["Code"]}
def values(cls, name):
    if name in special: return special[name]
    d = getattr(cls, name, None)
    if isinstance(d, (Bool, NestedBool)): return ["1", "0"]
    vs = getattr(d, "values", None)
    if isinstance(d, (Set, NoneSet)) and vs: return [str(v) for v in vs if v is not None]
    if isinstance(d, (Integer, Float, MinMax)): return ["3", "150", "0"]
    return ["B2", "x"]
seen = set()
def walk(cls, path):
    for a in cls.__attrs__:
        name = a.lstrip("_")
        print(path + "\t" + ("r:id" if name == "id" and path.endswith(("hyperlink", "pageSetup")) else name) +
              "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        t = getattr(getattr(cls, e, None), "expected_type", None)
        if isinstance(t, type) and issubclass(t, Serialisable):
            if (t, e) not in seen:
                seen.add((t, e))
                walk(t, path + "/" + e)
        else:
            print(path + "/" + e + "\t\t" + "&CX")
for r in roots:
    walk(r, r.tagname)
)PY";

// What an element needs around it for the reader to keep it at all, written before the attribute
// tried (which replaces one of the same name); children it needs go inside.
struct Context {
    const char* Attributes;
    const char* Inner;
};
const std::map<std::string, Context> kContext = {
    {"sheetView", {"workbookViewId=\"0\"", ""}},
    {"pane", {"xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" state=\"frozen\"", ""}},
    {"tabColor", {"rgb=\"FFFF0000\"", ""}},
    {"color", {"rgb=\"FFFF0000\"", ""}},
    {"printOptions", {"gridLines=\"1\"", ""}},
    {"pageSetup", {"firstPageNumber=\"3\" useFirstPageNumber=\"1\"", ""}},
    {"sheetProtection",
     {"sheet=\"1\" algorithmName=\"SHA-512\" hashValue=\"QUJDRA==\" saltValue=\"QUJDRA==\" spinCount=\"100\"", ""}},
    {"conditionalFormatting",
     {"sqref=\"A1\"", "<cfRule type=\"expression\" priority=\"1\"><formula>A1&gt;0</formula></cfRule>"}},
    {"cfRule", {"type=\"expression\" priority=\"1\"", "<formula>A1&gt;0</formula>"}},
    {"cfvo", {"type=\"min\"", ""}},
    {"dataValidation", {"sqref=\"A1\" type=\"whole\"", "<formula1>1</formula1>"}},
    {"hyperlink", {"ref=\"A1\" location=\"Sheet1!A3\"", ""}},
    {"brk", {"id=\"3\"", ""}},
    {"autoFilter", {"ref=\"A1:E4\"", ""}},
    {"filterColumn", {"colId=\"0\"", "<customFilters><customFilter val=\"5\"/></customFilters>"}},
    {"customFilters", {"", "<customFilter operator=\"greaterThan\" val=\"1\"/><customFilter val=\"5\"/>"}},
    {"customFilter", {"val=\"5\"", ""}},
    {"mergeCell", {"ref=\"A1:B2\"", ""}},
    {"iconSet", {"", "<cfvo type=\"min\"/><cfvo type=\"percent\" val=\"50\"/><cfvo type=\"percent\" val=\"80\"/>"}},
    {"colorScale", {"", "<cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFFF0000\"/><color rgb=\"FF00FF00\"/>"}},
    {"dataBar", {"", "<cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFFF0000\"/>"}},
};
// A rule's kind follows the scale it holds, or the attribute tried.
const std::map<std::string, const char*> kRuleKind = {{"colorScale", "colorScale"},
                                                      {"operator", "cellIs"},
                                                      {"dataBar", "dataBar"},
                                                      {"iconSet", "iconSet"},
                                                      {"rank", "top10"},
                                                      {"percent", "top10"},
                                                      {"bottom", "top10"},
                                                      {"aboveAverage", "aboveAverage"},
                                                      {"equalAverage", "aboveAverage"},
                                                      {"stdDev", "aboveAverage"},
                                                      {"text", "containsText"},
                                                      {"timePeriod", "timePeriod"}};

// Attributes that hold nothing a save could lose, each for its reason; the reader passes over
// these and only these without a word.
const std::set<std::string> kSaysNothing = {
    "dataValidations@count",
    "rowBreaks@count",
    "colBreaks@count",
    "mergeCells@count", // counts: made again from what is written
    "rowBreaks@manualBreakCount",
    "colBreaks@manualBreakCount",
    "brk@min",
    "brk@max",                  // a break spans the whole sheet
    "sheetView@workbookViewId", // one workbook view
    "sheetView@tabSelected",    // the workbook's active sheet is the selected one
    "selection@activeCell",
    "selection@activeCellId",
    "selection@pane",  // the selection's area is kept
    "pane@activePane", // the one the splits give is written again (another one is named: XlsxReader)
    "pageSetup@r:id",  // the printer settings part, named as a part
    "pageSetup@horizontalDpi",
    "pageSetup@verticalDpi", // the printer's, not the sheet's
    "sheetPr@filterMode",    // the filter's criteria say it again
    "sheetFormatPr@outlineLevelRow",
    "sheetFormatPr@outlineLevelCol", // the levels say it again
    "cfRule@priority",               // made again from the rules' order
    // Kept in the model; they take effect only beside another part (fit to page in sheetPr, a
    // format of the styles part) and are checked by the page-setup and rule-format suites.
    "pageSetup@fitToHeight",
    "pageSetup@fitToWidth",
    "cfRule@dxfId",
};

// The element chain of path, the last element with the attribute (or the text) tried; with no
// value, the context alone.
std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    return qmtest::schemawalk::Chain(
        names, attribute, value, [&attribute](const std::vector<std::string>& n, size_t i) {
            const bool last = i + 1 == n.size();
            qmtest::schemawalk::ChainContext out;
            const auto c = kContext.find(n[i]);
            if (c != kContext.end()) out = {c->second.Attributes, "", last ? c->second.Inner : ""};
            if (n[i] == "cfRule")
                if (const auto k = kRuleKind.find(last ? attribute : n[i + 1]); k != kRuleKind.end())
                    out.Attributes = std::string("type=\"") + k->second + "\" priority=\"1\"";
            return out;
        });
}

} // namespace xlsxattributes

using namespace xlsxattributes;

TEST(XlsxAttributesOutside, EveryAttributeOfTheSchemaClassesIsTakenOrNamed) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) s->SetCellValue(r, c, r * 3.0 + c);
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string sheet = Part(base, "xl/worksheets/sheet1.xml");
    const auto variant = [&](const std::vector<std::string>& names, const std::string& attribute,
                             const std::string& value) {
        std::string text = sheet;
        text.insert(text.rfind("</worksheet>"), Chain(names, attribute, value));
        return WithParts(base, {{"xl/worksheets/sheet1.xml", text}});
    };
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 150u) << "openpyxl's classes not found";
    const std::string silent = Silent(list, kSaysNothing, variant);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

} // namespace xlsx_attributes_outside_test
