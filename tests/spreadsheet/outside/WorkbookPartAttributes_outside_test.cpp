// Every element and attribute another program may write in the workbook part is either taken into
// the model or named among the load losses. The list comes from outside: openpyxl's
// schema-generated classes of the workbook part, read at test time. Each is tried with a few
// values of its type on the element our own save writes, or in the smallest element that holds
// it: taken when our .xlsx of the workbook changes with it, named when a load loss names it or an
// element around it. Files the office suite and openpyxl write gain no loss line from it.
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace workbook_part_attributes_outside_test {

namespace workbookattributes {

using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with an attribute (tab, then candidate values joined by "|"); a text element
// (empty attribute) with a text.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax, Set, NoneSet
from openpyxl.descriptors.nested import Nested, NestedText
from openpyxl.descriptors.sequence import NestedSequence
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.packaging.workbook import WorkbookPackage
special = {"attr_text": None}
# Sheet numbers of a workbook of two sheets.
numbers = {"activeTab": ["0"], "firstSheet": ["1"]}
def values(cls, name):
    if name in numbers: return numbers[name]
    d = getattr(cls, name, None)
    if isinstance(d, Bool): return ["1", "0"]
    vs = getattr(d, "values", None)
    if vs: return sorted(str(v) for v in vs if v is not None)
    if isinstance(d, (Integer, Float, MinMax)): return ["3", "150", "0"]
    return ["B2", "x"]
seen = set()
def walk(cls, path):
    for a in sorted(cls.__attrs__):
        if a in special: continue
        print(path + "\t" + a.lstrip("_") + "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        d = getattr(cls, e, None)
        t = getattr(d, "expected_type", None)
        if (t, e) in seen: continue
        seen.add((t, e))
        if isinstance(d, NestedSequence) and isinstance(t, type) and issubclass(t, Serialisable):
            walk(t, path + "/" + e + "/" + t.tagname)
        elif isinstance(t, type) and issubclass(t, Serialisable):
            walk(t, path + "/" + e)
        elif isinstance(d, Nested):
            print(path + "/" + e + "\tref\tA1:B2")
        else:
            print(path + "/" + e + "\t\tx")
walk(WorkbookPackage, "workbook")
)PY";

// What an element needs for the reader to keep it (a password protects only with a lock).
const std::map<std::string, std::string> kContext = {
    {"definedName", "name=\"甲\""},
    {"workbookProtection", "lockStructure=\"1\""},
};

// Attributes tried along with others they mean something only with.
const std::map<std::string, std::string> kAlong = {
    {"calcPr@iterateCount", "iterate=\"1\""},
    {"calcPr@iterateDelta", "iterate=\"1\""},
};

// Attributes that hold nothing a save could lose, whatever their value: numbers every save makes
// again and the writing program's own window and versions; and parts of the same kind whole.
// Recalculation on load goes into the model, whose .xlsx asks for it only for results it can't
// write.
const std::set<std::string> kSaysNothing = {
    "calcPr@fullCalcOnLoad",
    "sheet@sheetId",
    "workbookPr@defaultThemeVersion",
    "workbookPr@dateCompatibility",
    "workbookView@xWindow",
    "workbookView@yWindow",
    "workbookView@windowWidth",
    "workbookView@windowHeight",
    "workbookView@tabRatio",
    "calcPr@calcId",
    "fileVersion@*",
    "functionGroups@*",
    "functionGroup@*",
    "fileRecoveryPr@*",
};

// The start tag of element in xml (its "<" and the end of its name), npos when there is none.
size_t StartTag(const std::string& xml, const std::string& element) {
    for (size_t at = xml.find("<" + element); at != std::string::npos; at = xml.find("<" + element, at + 1)) {
        const char next = xml[at + 1 + element.size()];
        if (next == ' ' || next == '>' || next == '/') return at;
    }
    return std::string::npos;
}

// The workbook part with the path's last element carrying the attribute (or the text): on the
// element our save wrote when there is one, else in a chain of new elements before the end.
std::string Variant(const std::string& base, const std::vector<std::string>& names, const std::string& attribute,
                    const std::string& value) {
    std::string xml = base;
    const std::string& last = names.back();
    const auto along = kAlong.find(last + "@" + attribute);
    std::string set = along != kAlong.end() ? " " + along->second : "";
    if (!attribute.empty() && !value.empty()) set += " " + attribute + "=\"" + value + "\"";
    if (const size_t at = StartTag(xml, last); at != std::string::npos) {
        const size_t name = at + 1 + last.size();
        const size_t end = xml.find('>', at);
        const size_t old = xml.substr(0, end).find(" " + attribute + "=\"", at);
        if (!set.empty() && old != std::string::npos) xml.erase(old, xml.find('"', xml.find('"', old) + 1) - old + 1);
        xml.insert(name, set);
        return xml;
    }
    std::string chain;
    for (size_t i = names.size(); i-- > 1;) {
        const std::string& n = names[i];
        const bool lastOne = i + 1 == names.size();
        const auto c = kContext.find(n);
        std::string attrs = c != kContext.end() ? " " + c->second : "";
        std::string inner = chain;
        if (lastOne) attrs += set;
        if (lastOne && attribute.empty()) inner = value;
        if (lastOne && n == "definedName") inner = "Sheet1!$A$1";
        chain = "<" + n + attrs + ">" + inner + "</" + n + ">";
    }
    xml.insert(xml.rfind("</workbook>"), chain);
    return xml;
}

std::vector<std::string> WorkbookLosses(const std::vector<std::string>& losses) {
    std::vector<std::string> out;
    for (const std::string& l : losses)
        if (l.rfind("工作簿中的", 0) == 0) out.push_back(l);
    return out;
}

} // namespace workbookattributes

TEST(WorkbookPartAttributesOutside, EveryAttributeOfTheSchemaClassesIsTakenOrNamed) {
    using namespace workbookattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    // The second sheet active: the first may be hidden.
    book->GetWorksheets().SetActive(book->GetWorksheets().Add().get());
    ASSERT_GT(book->Names().Add("乙", "=Sheet1!$A$1", true), 0);
    std::string base, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, base, qm::xls::XlsxOptions(), &error), 1) << error;
    const std::string name = "xl/workbook.xml";
    const std::string part = Part(base, name);
    const Outcome bare = ReadAndSave(WithParts(base, {{name, part}}));
    ASSERT_TRUE(bare.Opened);
    ASSERT_TRUE(bare.Losses.empty()) << bare.Losses.front();
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 100u) << "openpyxl's classes not found";
    const std::string silent = Silent(
        list, kSaysNothing,
        [&](const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
            return WithParts(base, {{name, Variant(part, names, attribute, value)}});
        },
        &bare);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

// What the office suite and openpyxl write in the workbook part of an ordinary file (their window,
// versions, calculation settings and defaults) is no loss.
TEST(WorkbookPartAttributesOutside, OrdinaryFilesOfOtherWritersLoseNothingInTheWorkbookPart) {
    using namespace workbookattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto ours = dir.path() / "ours.xlsx", py = dir.path() / "py.xlsx", out = dir.path() / "out";
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    book->GetWorksheets().Add()->SetCellValue(1, 1, 2.0);
    ASSERT_GT(book->Names().Add("乙", "=Sheet1!$A$1", true), 0);
    ASSERT_GT(book->Names().Add("丙", "=Sheet2!$B$2", true, book->GetWorksheets().RawItem(2)->GetId()), 0);
    std::string bytes, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, bytes, qm::xls::XlsxOptions(), &error), 1) << error;
    std::ofstream(ours, std::ios::binary) << bytes;
    const qmtest::RunResult lo = qmtest::ConvertWithLibreOffice({ours}, "xlsx", out);
    ASSERT_TRUE(lo.ok()) << lo.describe();
    const qmtest::RunResult p = qmtest::RunPython(R"PY(
import sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
wb.active["A1"] = 1
s = wb.create_sheet("乙表")
s["B2"] = 2
s.sheet_state = "hidden"
wb.defined_names.append(DefinedName("甲", attr_text="Sheet!$A$1"))
wb.save(sys.argv[1])
)PY",
                                                  {py.string()});
    ASSERT_TRUE(p.ok()) << p.describe();
    for (const auto& file : {qmtest::Converted(ours, out, "xlsx"), py}) {
        auto read = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*read, file.string(), &error), xlsOk) << file << ": " << error;
        const std::vector<std::string> lost = WorkbookLosses(read->GetLoadLosses());
        EXPECT_TRUE(lost.empty()) << file << ": " << lost.front();
        EXPECT_EQ(read->GetWorksheets().GetCount(), 2) << file;
        EXPECT_FALSE(read->Names().Items().empty()) << file;
    }
}

} // namespace workbook_part_attributes_outside_test
