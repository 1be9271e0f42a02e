// Formula text with array constants, the union and intersection of references and left-out
// arguments: typed, computed, written and read back; the same formulas as another spreadsheet
// program wrote them into .xlsx and .xls files (tests/spreadsheet/data/foreign/lo_syntax.*, made by
// scripts/xls_formula_syntax.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

// Its own names, apart from those of the files compiled with it in one batch.
namespace formula_syntax_test {

namespace {

// Sheet 数据 with A1:D5 = 10 * row + column, as in the fixtures.
std::shared_ptr<TXLSWorkbook> GridBook() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) s->SetCellValue(r, c, 10.0 * (r + 1) + (c + 1));
    return wb;
}

std::string Shown(const XLSVariant& v) {
    if (const double* d = std::get_if<double>(&v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (const std::string* s = std::get_if<std::string>(&v)) return "'" + *s;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
    if (const XLSError* e = std::get_if<XLSError>(&v)) return "#" + std::to_string(e->Code);
    return "";
}

// Each formula of the fixtures: its text as we write it (with ",") and the value we read for it
// (computed, else the one its file carried).
struct Case {
    const char* Typed;
    const char* Text;
    const char* Value;
};
const Case kCases[] = {
    {"SUM({1,2,3})", "SUM({1,2,3})", "6"},
    {"SUM(数据!A1:C3 数据!B2:D4)", "SUM('数据'!A1:C3 '数据'!B2:D4)", "110"},
    {"SUM((数据!A1,数据!A2))", "SUM(('数据'!A1,'数据'!A2))", "32"},
    {"SUM(A1:C3 B2:D4)", "SUM(A1:C3 B2:D4)", "110"},
    {"SUM((A1~A2~B3))", "SUM((A1,A2,B3))", "64"},
    {"IF(FALSE,1,)", "IF(FALSE,1,)", "0"},
    {nullptr, nullptr, nullptr}, // a name the workbook lacks
    {"SUM({1,2;3,4})", "SUM({1,2;3,4})", "10"},
    {"INDEX({\"a\",\"b\";\"c\",\"d\"},2,1)", "INDEX({\"a\",\"b\";\"c\",\"d\"},2,1)", "'c"},
    {"SUM({1,2,3}*2)", "SUM({1,2,3}*2)", "12"},
    {nullptr, nullptr, nullptr}, // a sheet the workbook lacks
    {"MAX({-1.5,2.25})+COUNT({1,\"x\",3})", "MAX({-1.5,2.25})+COUNT({1,\"x\",3})", "4.25"},
    {"B2:C3 C3:D4*2", "B2:C3 C3:D4*2", "66"},
};

std::filesystem::path Fixture(const char* name) { return qmtest::DataFile("foreign") / name; }

} // namespace

// Typed with "," between arguments: each compiles, gives its text back, and is computed where the
// evaluator can (the two left to array arithmetic have no value of their own: never the first
// item's). With ";" the union in parentheses takes ";", array constants keep "," and ";".
TEST(FormulaSyntax, TypedFormulasCompileAndCompute) {
    auto wb = GridBook();
    auto s = wb->GetWorksheets().GetItem(1);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        if (!c.Typed) continue;
        const int32_t row = static_cast<int32_t>(i);
        ASSERT_EQ(s->SetCellFormula(row, 5, std::string("=") + c.Typed, nullptr, true), 1) << c.Typed;
        EXPECT_EQ(s->GetCellFormulaText(row, 5), c.Text) << c.Typed;
        const std::string v = Shown(s->GetCellValue(row, 5));
        if (std::string(c.Typed).find("}*2") != std::string::npos || std::string(c.Typed).find("INDEX") == 0)
            EXPECT_EQ(v, "") << c.Typed;
        else EXPECT_EQ(v, c.Value) << c.Typed;
    }
    ASSERT_EQ(s->SetCellFormula(20, 0, "=SUM((A1;A2);{1;2})+IF(TRUE;;1)"), 1);
    EXPECT_EQ(s->GetCellFormulaText(20, 0, false), "SUM((A1;A2);{1;2})+IF(TRUE;;1)");
    EXPECT_EQ(s->GetCellFormulaText(20, 0), "SUM((A1,A2),{1;2})+IF(TRUE,,1)");
    EXPECT_EQ(Shown(s->GetCellValue(20, 0)), "35");
    // Refused: rows of other lengths, nested or open braces, references or expressions inside.
    for (const char* bad : {"=SUM({1,2;3})", "={1,{2}}", "=SUM({1,2)", "=SUM(1,2})", "=SUM({A1})", "=SUM({1+1})",
                            "=SUM({})", "=SUM(A1 1)"})
        EXPECT_NE(s->SetCellFormula(21, 0, bad, nullptr, true), 1) << bad;
}

// Read from the files another program wrote: the formulas come back with their texts and values.
// In the .xlsx the two that name what the workbook lacks keep their results (#NAME?) as values and
// are named in the load losses; the .xls holds each as a text constant plus 1 (#VALUE! here).
TEST(FormulaSyntax, ForeignFormulasReadWithTextsAndValues) {
    for (const char* name : {"lo_syntax.xlsx", "lo_syntax.xls"}) {
        const bool xlsx = std::string(name).ends_with(".xlsx");
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(wb->Open(Fixture(name).string()), xlsOk) << name;
        auto s = wb->GetWorksheets().GetItem(1);
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            const int32_t row = static_cast<int32_t>(i);
            if (!c.Typed) {
                EXPECT_EQ(Shown(s->GetCellValue(row, 5)), xlsx ? "#29" : "#15") << name << " F" << row + 1;
                continue;
            }
            // The other program writes FALSE as a function call into .xlsx.
            EXPECT_EQ(s->GetCellFormulaText(row, 5), xlsx && row == 5 ? "IF(FALSE(),1,)" : c.Text) << name;
            EXPECT_EQ(Shown(s->GetCellValue(row, 5)), c.Value) << name << " " << c.Text;
        }
        if (xlsx) {
            EXPECT_EQ(wb->GetLoadLosses(),
                      std::vector<std::string>{
                          "工作表“数据”中 2 个公式未读入，只保留了计算结果（第一个在 F7：=nosuchname+1）"});
        }
    }
}

// A formula with array constants written to .xls and .xlsx and read back: text, constants and
// value survive (the file's own reading is checked against LibreOffice in the outside suite).
TEST(FormulaSyntax, ArrayConstantsSurviveOurSaves) {
    qmtest::TempDir dir;
    auto wb = GridBook();
    auto s = wb->GetWorksheets().GetItem(1);
    ASSERT_EQ(s->SetCellFormula(0, 5, "=SUM({1,2;3,4})+COUNTA({\"a\",TRUE,#N/A})+SUM((A1,B2))", nullptr, true), 1);
    ASSERT_EQ(s->SetCellFormula(1, 5, "=SUM(A1:C3 B2:D4)+IF(FALSE,1,)", nullptr, true), 1);
    for (const char* name : {"a.xls", "a.xlsx"}) {
        const auto file = dir.path() / name;
        ASSERT_EQ(wb->SaveAs(file.string()), xlsOk) << name;
        EXPECT_TRUE(wb->GetSaveLosses().empty()) << name;
        auto in = TXLSWorkbook::Create();
        ASSERT_EQ(in->Open(file.string()), xlsOk) << name;
        auto t = in->GetWorksheets().GetItem(1);
        EXPECT_EQ(t->GetCellFormulaText(0, 5), "SUM({1,2;3,4})+COUNTA({\"a\",TRUE,#N/A})+SUM((A1,B2))") << name;
        EXPECT_EQ(Shown(t->GetCellValue(0, 5)), "46") << name;
        EXPECT_EQ(t->GetCellFormulaText(1, 5), "SUM(A1:C3 B2:D4)+IF(FALSE,1,)") << name;
        EXPECT_EQ(Shown(t->GetCellValue(1, 5)), "110") << name;
    }
}

// Every function of a variable argument count has its least and most arguments: a typed formula
// with one too many (WEEKNUM(1;2;3)) or too few is refused, the counts between are taken.
TEST(FormulaSyntax, VariableArgumentCountsAreBounded) {
    int bounded = 0;
    for (const qm::xls::THashFunc* table : {&qm::xls::BuiltInFunctions(), &qm::xls::AddInFunctions()})
        for (int id = 0; id < 512; ++id) {
            const qm::xls::THashFuncEntry* e = table->EntryById(id);
            if (!e || e->ArgCount >= 0) continue;
            const std::u16string& name = e->Name;
            EXPECT_FALSE(qm::xls::ArgCountAllowed(name, 256)) << std::string(name.begin(), name.end());
            ++bounded;
        }
    EXPECT_GT(bounded, 100);
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    const std::pair<const char*, bool> cases[] = {
        {"=WEEKNUM(1;2;3)", false},     {"=WEEKNUM(1;2)", true},
        {"=WEEKNUM()", false},          {"=PMT(0.1;2;3;4;5)", true},
        {"=PMT(0.1;2;3;4;5;6)", false}, {"=PMT(0.1;2)", false},
        {"=GCD(4;6;8)", true},          {"=YIELD(1;2;3;4;5;6;7;8)", false},
    };
    for (const auto& [f, ok] : cases) EXPECT_EQ(s->SetCellFormula(0, 0, f) == 1, ok) << f;
}

} // namespace formula_syntax_test
