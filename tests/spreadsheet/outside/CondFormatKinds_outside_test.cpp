// Conditional formats of every rule kind, as another program wrote them (openpyxl_rules.xlsx, one
// rule of each kind the worksheet schema defines), opened and saved again: openpyxl and LibreOffice
// must see in our .xlsx what they see in the original, and in our .xls the rules an .xls file holds,
// the rest named as lost.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

namespace fs = std::filesystem;

// Test data files sit in the "condformats" folder of the shared test data.
fs::path RulesData(const std::string& name) { return qmtest::DataFile("condformats") / name; }

// Every rule as openpyxl reads it, its format by what it sets (never by its number).
const char* kOpenpyxlRules = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def color(c):
    if c is None: return "-"
    return "theme%s/%s" % (c.theme, c.tint) if c.type == "theme" else "%s:%s" % (c.type, c.value)
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in sorted(rules, key=lambda r: r.priority):
        print("%s p%s %s op=%s text=%s period=%s rank=%s pct=%s bottom=%s above=%s std=%s stop=%s f=%s" % (
            rng.sqref, r.priority, r.type, r.operator, r.text, r.timePeriod, r.rank, r.percent, r.bottom,
            r.aboveAverage, r.stdDev, r.stopIfTrue, r.formula))
        d = r.dxf
        if d and d.font: print("  font b=%s i=%s strike=%s %s" % (d.font.b, d.font.i, d.font.strike, color(d.font.color)))
        if d and d.fill: print("  fill %s %s" % (d.fill.patternType, color(d.fill.bgColor)))
        if d and d.numFmt: print("  numFmt %s" % d.numFmt.formatCode)
        for k in ("colorScale", "dataBar", "iconSet"):
            s = getattr(r, k)
            if s is None: continue
            print("  %s %s" % (k, " ".join("%s:%s:%s" % (v.type, v.val, v.gte) for v in s.cfvo)))
            if k == "colorScale": print("  colors " + " ".join(color(c) for c in s.color))
            if k == "dataBar": print("  bar %s %s %s %s" % (s.minLength, s.maxLength, s.showValue, color(s.color)))
            if k == "iconSet": print("  icons %s %s %s %s" % (s.iconSet, s.showValue, s.percent, s.reverse))
)PY";

// The conditional formats of a LibreOffice document, each style by its properties.
const char* kOdsRules = R"PY(
import sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
styles = {}
for part in ("styles.xml", "content.xml"):
    t = z.read(part).decode("utf-8")
    for m in re.finditer(r'<style:style style:name="([^"]+)"( style:display-name="([^"]+)")?[^>]*>(.*?)</style:style>', t):
        styles[m.group(3) or m.group(1)] = m.group(4)
t = z.read("content.xml").decode("utf-8")
m = re.search(r"<calcext:conditional-formats>(.*)</calcext:conditional-formats>", t)
body = m.group(1) if m else ""
for f in re.finditer(r'<calcext:conditional-format calcext:target-range-address="([^"]+)">(.*?)</calcext:conditional-format>', body):
    print(f.group(1))
    for e in re.finditer(r"<(calcext:[-a-z]+)([^>]*)>", f.group(2)):
        attrs = re.sub(r'(apply-style-name|calcext:style)="([^"]+)"', lambda s: 'style="%s"' % styles.get(s.group(2), s.group(2)), e.group(2))
        print("  " + e.group(1) + attrs)
)PY";

// Runs a script on one file and splits what it prints into lines, so a mismatch shows line by
// line.
std::vector<std::string> RuleLines(const char* script, const fs::path& file) {
    return qmtest::Lines(qmtest::PythonOutput(script, {file.string()}));
}

std::vector<std::string> OdsConditions(const fs::path& ods) {
    std::vector<std::string> out;
    // Keeps the range lines, which start with the sheet name "Rules.", and the condition and date
    // lines. Color scales, data bars and icon sets are dropped, since an .xls carries none of
    // them.
    for (const std::string& l : RuleLines(kOdsRules, ods))
        if (l.find("calcext:condition") != std::string::npos || l.find("calcext:date-is") != std::string::npos ||
            l.rfind("Rules.", 0) == 0)
            out.push_back(l);
    return out;
}

} // namespace

TEST(CondFormatKindsOutside, EveryKindOfAnotherWriterComesBackWhole) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path original = dir.path() / "original.xlsx", ours = dir.path() / "ours.xlsx";
    // The original is copied next to ours so LibreOffice converts both in one run into files named
    // by their stems, original.ods and ours.ods.
    fs::copy_file(RulesData("openpyxl_rules.xlsx"), original);
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, original.string(), &error), xlsOk) << error;
    // gtest builds the message only on failure, so front() is called only when the list is
    // non-empty.
    EXPECT_TRUE(book->GetLoadLosses().empty()) << book->GetLoadLosses().front();
    ASSERT_EQ(book->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();

    const std::vector<std::string> expected = RuleLines(kOpenpyxlRules, original);
    // The count guards the data file: a reader that printed nothing would make the comparison
    // below pass trivially.
    ASSERT_EQ(expected.size(), 58u); // 21 rules with their formats and scales
    // Priorities, operators, formulas and the formats each rule sets must all match line for line.
    EXPECT_EQ(RuleLines(kOpenpyxlRules, ours), expected);

    const fs::path out = dir.path() / "lo";
    const qmtest::RunResult conv = qmtest::ConvertWithLibreOffice({original, ours}, "ods", out);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    const std::vector<std::string> lo = RuleLines(kOdsRules, qmtest::Converted(original, out, "ods"));
    // The same guard for LibreOffice: at least 40 lines before comparing, so an empty conversion
    // cannot pass.
    ASSERT_GE(lo.size(), 40u);
    EXPECT_EQ(RuleLines(kOdsRules, qmtest::Converted(ours, out, "ods")), lo);
}

// An .xls file holds comparisons and formulas, at most three a range: the kinds that carry their
// formula keep it, the others are named; LibreOffice reads each formula on its own cells and xlrd
// (which reads the rules' formats) the whole file.
TEST(CondFormatKindsOutside, XlsSaveKeepsWhatTheFormatHoldsAndNamesTheRest) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    const fs::path xls = dir.path() / "rules.xls";
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, RulesData("openpyxl_rules.xlsx").string(), &error), xlsOk) << error;
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    // Exactly two losses. One covers the rule kinds an .xls cannot hold and the rules past the
    // third on a range. The other covers the rules' number formats, alignment and protection,
    // which .xls does not keep beside font, border and fill.
    const std::vector<std::string> losses = book->GetSaveLosses();
    const std::vector<std::string> named = {
        "工作表“Rules”中的部分条件格式规则（同一区域第 3 条以后的规则、高于或低于平均值、重复值、唯一值、"
        "前几项或后几项、色阶、数据条、图标集）未保存（.xls 文件不支持）",
        "工作表“Rules”中条件格式的数字格式、对齐方式和保护设置未保存（.xls 文件只保存字体、边框和填充）"};
    EXPECT_EQ(losses, named);
    const qmtest::RunResult xlrd =
        qmtest::RunPython("import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                          "print(b.sheet_by_index(0).cell_value(9, 16))\n",
                          {xls.string()});
    EXPECT_TRUE(xlrd.ok()) << xlrd.describe();
    EXPECT_EQ(qmtest::Lines(xlrd.output), std::vector<std::string>{"170.0"});

    const fs::path out = dir.path() / "lo";
    const qmtest::RunResult conv = qmtest::ConvertWithLibreOffice({xls}, "ods", out);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    std::vector<std::string> got;
    for (const std::string& l : OdsConditions(qmtest::Converted(xls, out, "ods"))) {
        // A line with a calcext:value attribute is cut to that value: the 15 characters of
        // calcext:value=" are skipped and the rest is taken up to the closing quote. Range lines
        // have no such attribute and stay whole.
        const size_t v = l.find("calcext:value=\"");
        got.push_back(v == std::string::npos ? l : "  " + l.substr(v + 15, l.find('"', v + 15) - v - 15));
    }
    const std::vector<std::string> expected = {
        "Rules.A1:Rules.A10",
        "  between(2,5)",
        "  formula-is(MOD([.A1];2)=0)",
        "  &gt;8",
        "Rules.B1:Rules.B10",
        "  formula-is(LEN([.B1])&gt;2)",
        "Rules.C1:Rules.C10",
        "  formula-is(NOT(ISERROR(SEARCH(&quot;1&quot;;[.C1]))))",
        "Rules.D1:Rules.D10",
        "  formula-is(ISERROR(SEARCH(&quot;2&quot;;[.D1])))",
        "Rules.E1:Rules.E10",
        "  formula-is(LEFT([.E1];LEN(&quot;t1&quot;))=&quot;t1&quot;)",
        "Rules.F1:Rules.F10",
        "  formula-is(RIGHT([.F1];LEN(&quot;0&quot;))=&quot;0&quot;)",
        "Rules.G1:Rules.G10",
        // LibreOffice's own name for the FLOOR of these files.
        "  formula-is(AND(TODAY()-COM.MICROSOFT.FLOOR([.G1];1)&lt;=6;COM.MICROSOFT.FLOOR([.G1];1)&lt;=TODAY()))",
        "Rules.L1:Rules.L10",
        "  formula-is(LEN(TRIM([.L1]))=0)",
        "Rules.M1:Rules.M10",
        "  formula-is(LEN(TRIM([.M1]))&gt;0)",
        "Rules.N1:Rules.N10",
        "  formula-is(ISERROR([.N1]))",
        "Rules.O1:Rules.O10",
        "  formula-is(NOT(ISERROR([.O1])))",
    };
    EXPECT_EQ(got, expected);
}
