// Every element and attribute another program may write in a table part is either taken into the
// model or named among the load losses. The list comes from outside: openpyxl's schema-generated
// table classes (the table, its columns and their formulas and XML mappings, its style, and the
// filter and sort classes it holds), read at test time. Each is tried with a few values of its type
// inside the smallest table that keeps the rest: taken when our .xlsx of the workbook changes with
// it, named when a load loss names it or an element around it.
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSTables.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"
#include "tests/spreadsheet/outside/SchemaWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace table_part_attributes_outside_test {

namespace tableattributes {

namespace fs = std::filesystem;
using namespace qmtest::smallparts;
using namespace qmtest::schemawalk;

// Each element path with an attribute (tab, then candidate values joined by "|"); an element's
// text (empty attribute) is tried with a text.
const char* const kListScript = R"PY(
from openpyxl.descriptors import Bool, Integer, Float, MinMax
from openpyxl.descriptors.nested import Nested, NestedBool
from openpyxl.descriptors.sequence import NestedSequence, ValueSequence
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.worksheet.table import Table
special = {"ref": ["A1:A2", "B2"]}
def values(cls, name):
    if name in special: return special[name]
    d = getattr(cls, name, None)
    if isinstance(d, (Bool, NestedBool)): return ["1", "0"]
    vs = getattr(d, "values", None)
    if vs: return sorted(str(v) for v in vs if v is not None)
    if isinstance(d, (Integer, Float, MinMax)): return ["3", "150", "0"]
    return ["B2", "x"]
def walk(cls, path, above):
    for a in sorted(cls.__attrs__):
        if a == "attr_text":
            print(path + "\t\tx")
        else:
            print(path + "\t" + a.lstrip("_") + "\t" + "|".join(values(cls, a)))
    for e in cls.__elements__:
        d = getattr(cls, e, None)
        t = getattr(d, "expected_type", None)
        name = e + "/" + t.tagname if isinstance(d, NestedSequence) else e
        if isinstance(t, type) and issubclass(t, Serialisable):
            if t not in above:
                walk(t, path + "/" + name, above | {t})
        elif isinstance(d, Nested):
            print(path + "/" + name + "\tval\t" + "|".join(values(cls, e)))
        elif isinstance(d, ValueSequence):
            print(path + "/" + name + "\tval\tx")
        else:
            print(path + "/" + name + "\t\tx")
walk(Table, "table", {Table})
)PY";

// What an element needs for the reader to keep it, and what it holds when the chain does not go
// through that child.
struct Context {
    const char* Attributes;
    const char* Child;
    const char* Holds;
};
const std::map<std::string, Context> kContext = {
    {"table",
     {"id=\"1\" name=\"表一\" displayName=\"表一\" ref=\"A1:A3\"", "tableColumns",
      "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"甲\"/></tableColumns>"}},
    {"tableColumns", {"count=\"1\"", "tableColumn", "<tableColumn id=\"1\" name=\"甲\"/>"}},
    {"tableColumn", {"id=\"1\" name=\"甲\"", "", ""}},
    {"autoFilter", {"ref=\"A1:A3\"", "", ""}},
    {"filterColumn", {"colId=\"0\"", "", ""}},
    {"sortState", {"ref=\"A2:A3\"", "", ""}},
    {"sortCondition", {"ref=\"A2:A3\"", "", ""}},
};

// Numbers the save gives again: a table's and a column's ids.
const std::set<std::string> kSaysNothing = {"table@id", "tableColumn@id"};

// The element chain of the path, the last element with the attribute (or the text) tried; with
// no value, the context alone.
std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" +
           qmtest::schemawalk::Chain(names, attribute, value, [](const std::vector<std::string>& n, size_t i) {
               qmtest::schemawalk::ChainContext out;
               if (const auto c = kContext.find(n[i]); c != kContext.end()) {
                   out.Attributes = c->second.Attributes;
                   if (i + 1 == n.size() || n[i + 1] != c->second.Child) out.After = c->second.Holds;
               }
               if (i == 0)
                   out.Attributes =
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" " + out.Attributes;
               return out;
           });
}

// Our .xlsx of a sheet with a one-column table over A1:A3.
std::string Base() {
    auto book = TXLSWorkbook::Create();
    const std::shared_ptr<IXLSWorksheet> sheet = book->GetWorksheets().Add();
    sheet->SetCellValue(0, 0, XLSVariant(std::string("甲")));
    sheet->SetCellValue(1, 0, XLSVariant(1.0));
    sheet->SetCellValue(2, 0, XLSVariant(2.0));
    XLSTable t;
    t.Name = t.DisplayName = "表一";
    t.Area = {0, 0, 2, 0};
    t.Columns.push_back({"甲", {}, {}, {}, {}});
    sheet->Features().Tables().push_back(t);
    std::string bytes, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, bytes, qm::xls::XlsxOptions(), &error), 1) << error;
    return bytes;
}

std::vector<std::string> LossesOf(const fs::path& file) {
    auto book = TXLSWorkbook::Create();
    EXPECT_EQ(book->Open(file.string()), xlsOk) << file;
    return book->GetLoadLosses();
}

} // namespace tableattributes

TEST(TablePartAttributesOutside, EveryElementAndAttributeOfATablesSchemaClassesIsTakenOrNamed) {
    using namespace tableattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    const std::string base = Base();
    const std::string name = "xl/tables/table1.xml";
    ASSERT_NE(Part(base, name).find("表一"), std::string::npos);
    const auto variant = [&](const std::vector<std::string>& names, const std::string& attribute,
                             const std::string& value) {
        return WithParts(base, {{name, Chain(names, attribute, value)}});
    };
    const Outcome bare = ReadAndSave(variant({"table"}, "", ""));
    ASSERT_TRUE(bare.Opened);
    ASSERT_EQ(qmtest::Joined(bare.Losses), "");
    ASSERT_NE(bare.Saved.find("name=\"表一\""), std::string::npos) << "the bare table was not kept";
    const std::vector<Line> list = OutsideList(kListScript);
    ASSERT_GT(list.size(), 60u) << "openpyxl's classes not found";
    const std::string silent = Silent(list, kSaysNothing, variant, &bare);
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
}

// Tables as other writers make them by their defaults: openpyxl's (a totals row, a style, a
// filter; a plain one), the C library's (defaults; totals with functions, a label and a calculated
// column; no header row nor filter) and LibreOffice's own .xlsx of both read with no table loss.
TEST(TablePartAttributesOutside, OrdinaryTablesOfOtherWritersNameNothing) {
    using namespace tableattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path openpyxl = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython(R"PY(
import sys
from openpyxl import Workbook
from openpyxl.worksheet.table import Table, TableStyleInfo, TableColumn
from openpyxl.worksheet.filters import AutoFilter
wb = Workbook()
ws = wb.active
for row in [["名称", "数量", "金额"], ["甲", 1, 2.5], ["乙", 3, 4.5], ["合计", 4, 7]]:
    ws.append(row)
ws["E1"], ws["F1"], ws["E2"], ws["F2"], ws["E3"], ws["F3"] = "键", "值", "a", 1, "b", 2
sales = Table(displayName="销售表", ref="A1:C4", totalsRowCount=1)
sales.tableColumns = [TableColumn(id=1, name="名称", totalsRowLabel="合计"),
                      TableColumn(id=2, name="数量", totalsRowFunction="sum"),
                      TableColumn(id=3, name="金额", totalsRowFunction="average")]
sales.autoFilter = AutoFilter(ref="A1:C3")
sales.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showFirstColumn=True, showRowStripes=True)
ws.add_table(sales)
ws.add_table(Table(displayName="Plain", ref="E1:F3"))
wb.save(sys.argv[1])
)PY",
                                        {openpyxl.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const fs::path library = dir.path() / "library.xlsx";
    fs::copy_file(qmtest::DataFile("tables/libxlsxwriter_tables.xlsx"), library);
    const fs::path lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({openpyxl, library}, "xlsx", lo);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    for (const fs::path& file :
         {openpyxl, library, qmtest::Converted(openpyxl, lo, "xlsx"), qmtest::Converted(library, lo, "xlsx")}) {
        SCOPED_TRACE(file.string());
        auto book = TXLSWorkbook::Create();
        ASSERT_EQ(book->Open(file.string()), xlsOk);
        // A calculated column's cells hold structured references, which the cell formulas name
        // on their own; the tables themselves name nothing.
        for (const std::string& loss : book->GetLoadLosses()) EXPECT_EQ(loss.find("表格"), std::string::npos) << loss;
        EXPECT_FALSE(book->GetWorksheets().GetItem(1)->Features().Tables().empty()) << "no table read";
    }
}

} // namespace table_part_attributes_outside_test
