// A rule whose formula uses a function the engine doesn't know: kept as the file's text through
// .xlsx (judged by openpyxl), named by the .xls save, which can't write it as tokens.
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace unknownfunctionrule {

// Three rules written by openpyxl, each with a solid fill: a formula calling ISOWEEKNUM on A1:A5,
// a between rule whose second bound calls NOSUCHFN on B1:B5, and a plain formula on C1:C5.
const char* kMake = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.formatting.rule import FormulaRule, CellIsRule
from openpyxl.styles import PatternFill
wb = Workbook()
ws = wb.active
ws["H1"] = 1
fill = PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")
ws.conditional_formatting.add("A1:A5", FormulaRule(formula=["ISOWEEKNUM(H1+45000)=1"], fill=fill))
ws.conditional_formatting.add("B1:B5", CellIsRule(operator="between", formula=["1", "NOSUCHFN(2)"], fill=fill))
ws.conditional_formatting.add("C1:C5", FormulaRule(formula=["C1>2"], fill=fill))
wb.save(sys.argv[1])
)PY";

// Prints each rule's range, type, operator and formula list, so the dumps of two files compare as
// text.
const char* kDump = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
for cf in ws.conditional_formatting:
    for rule in cf.rules:
        print(str(cf.sqref), rule.type, rule.operator, rule.formula)
)PY";

} // namespace unknownfunctionrule

TEST(CondFormatUnknownFunctionOutside, KeptAsTextThroughXlsxAndNamedByXls) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    const auto foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx", xls = dir.path() / "ours.xls";
    qmtest::PythonOutput(unknownfunctionrule::kMake, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty());
    // All three rules load, unknown functions included; sheets are numbered from 1 here.
    ASSERT_EQ(wb->GetWorksheets().GetItem(1)->Features().CondFormats().GetCount(), 3);
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty());
    const std::string source = qmtest::PythonOutput(unknownfunctionrule::kDump, {foreign.string()});
    // Finding the formula in the source dump keeps the comparison below from passing on an empty
    // dump.
    ASSERT_NE(source.find("ISOWEEKNUM(H1+45000)=1"), std::string::npos) << source;
    // Our .xlsx must give the same dump, the unknown functions kept as written.
    EXPECT_EQ(qmtest::PythonOutput(unknownfunctionrule::kDump, {ours.string()}), source);

    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> losses = wb->GetSaveLosses();
    EXPECT_TRUE(std::any_of(losses.begin(), losses.end(), [](const std::string& l) {
        return l.find("公式中有本程序不认识的函数的规则") != std::string::npos;
    })) << (losses.empty() ? std::string("no losses") : losses.front());
    // The rule the engine reads goes on into the .xls.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(xls.string()), xlsOk);
    // Only one rule of the three comes back, the plain C1>2 rule; the two that call a function the
    // engine does not know are not written.
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Features().CondFormats().GetCount(), 1);
}
