// Rules and validations in the 2010 form (newer data bars, icon sets the first form lacks, icons
// chosen one by one, a list whose source is on another sheet), read from a workbook made in the
// test as the usual writers make them, kept through our .xlsx (judged by LibreOffice, which reads
// both files alike, by the 2010 elements themselves, and by openpyxl) and named by our .xls.
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSSparklines.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace forms2010 {

namespace fs = std::filesystem;

// An openpyxl workbook with the 2010 forms put into its sheet as Excel and XlsxWriter write them.
const char* kMake = R"PY(
import sys, zipfile, re
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Data"
for i in range(10):
    for c in "ABCDE":
        ws[f"{c}{i+1}"] = i - 4
lst = wb.create_sheet("List")
for i, v in enumerate(["甲", "乙", "丙", "丁", "戊"]):
    lst[f"A{i+1}"] = v
wb.save(sys.argv[1])
X14 = 'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
XM = 'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"'
first = ('<conditionalFormatting sqref="A1:A10"><cfRule type="dataBar" priority="1"><dataBar>'
         '<cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar>'
         '<extLst><ext uri="{B025F937-C7B1-47D3-B67F-A62EFF666E3E}" ' + X14 + '>'
         '<x14:id>{DA7ABA51-AAAA-BBBB-0001-000000000001}</x14:id></ext></extLst></cfRule></conditionalFormatting>')
def cfvo(t, v=None, gte=True):
    g = '' if gte else ' gte="0"'
    return f'<x14:cfvo type="{t}"{g}>' + (f'<xm:f>{v}</xm:f>' if v is not None else '') + '</x14:cfvo>'
rules = [
    ('<x14:cfRule type="dataBar" id="{DA7ABA51-AAAA-BBBB-0001-000000000001}">'
     '<x14:dataBar minLength="0" maxLength="100" border="1" gradient="0" direction="rightToLeft" '
     'negativeBarColorSameAsPositive="0" negativeBarBorderColorSameAsPositive="0" axisPosition="middle">'
     '<x14:cfvo type="autoMin"/><x14:cfvo type="autoMax"/>'
     '<x14:borderColor rgb="FF638EC6"/><x14:negativeFillColor rgb="FFFF0000"/>'
     '<x14:negativeBorderColor rgb="FF00B050"/><x14:axisColor rgb="FF7030A0"/></x14:dataBar></x14:cfRule>', 'A1:A10'),
    ('<x14:cfRule type="iconSet" priority="2" id="{DA7ABA51-AAAA-BBBB-0001-000000000002}">'
     '<x14:iconSet iconSet="3Stars">' + cfvo("percent", 0) + cfvo("percent", 33) + cfvo("percent", 67) +
     '</x14:iconSet></x14:cfRule>', 'B1:B10'),
    ('<x14:cfRule type="iconSet" priority="3" id="{DA7ABA51-AAAA-BBBB-0001-000000000003}">'
     '<x14:iconSet iconSet="5Boxes" showValue="0" reverse="1">' + cfvo("percent", 0) + cfvo("percent", 20) +
     cfvo("num", 0, False) + cfvo("percentile", 60) + cfvo("formula", "$E$1+3") + '</x14:iconSet></x14:cfRule>', 'C1:C10'),
    ('<x14:cfRule type="iconSet" priority="4" id="{DA7ABA51-AAAA-BBBB-0001-000000000004}">'
     '<x14:iconSet iconSet="3Triangles" percent="0" custom="1">' + cfvo("num", -10) + cfvo("num", 0) + cfvo("num", 2) +
     '<x14:cfIcon iconSet="3Stars" iconId="2"/><x14:cfIcon iconSet="NoIcons" iconId="0"/>'
     '<x14:cfIcon iconSet="5Boxes" iconId="4"/></x14:iconSet></x14:cfRule>', 'D1:D10'),
]
second = '<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" ' + X14 + '><x14:conditionalFormattings>'
for rule, ref in rules:
    second += '<x14:conditionalFormatting ' + XM + '>' + rule + f'<xm:sqref>{ref}</xm:sqref></x14:conditionalFormatting>'
second += '</x14:conditionalFormattings></ext>'
second += ('<ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" ' + X14 + '><x14:dataValidations count="1" ' + XM + '>'
           '<x14:dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" '
           'promptTitle="选择" prompt="从列表中选" errorTitle="不对" error="请从列表中选">'
           '<x14:formula1><xm:f>List!$A$1:$A$5</xm:f></x14:formula1><xm:sqref>E1:E10</xm:sqref>'
           '</x14:dataValidation></x14:dataValidations></ext></extLst>')
src = zipfile.ZipFile(sys.argv[1])
items = [(i, src.read(i.filename)) for i in src.infolist()]
src.close()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for info, data in items:
        if info.filename == "xl/worksheets/sheet1.xml":
            text = data.decode()
            text = re.sub(r'(<pageMargins)', first + r'\1', text, count=1)
            text = text.replace('</worksheet>', second + '</worksheet>')
            data = text.encode()
        out.writestr(info, data)
)PY";

// The 2010 rules and validations of the first sheet, each with its areas, attributes and elements
// (ids and priorities left out: each writer numbers its own), plus the first form's data bars.
const char* kDump2010 = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
XM = "{http://schemas.microsoft.com/office/excel/2006/main}"
def local(tag): return tag.split("}")[1]
def show(e, depth):
    attrs = " ".join(f"{k}={v}" for k, v in sorted(e.attrib.items()) if k not in ("id", "priority"))
    text = (e.text or "").strip() if len(e) == 0 else ""
    out = ["  " * depth + local(e.tag) + " " + attrs + (" =" + text if text else "")]
    for c in e:
        out += show(c, depth + 1)
    return out
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
rules = []
for cf in root.iter(X14 + "conditionalFormatting"):
    ref = cf.find(XM + "sqref").text
    for rule in cf.findall(X14 + "cfRule"):
        rules.append(ref + ":" + "\n".join(show(rule, 1)))
print("\n".join(sorted(rules)))
for dv in root.iter(X14 + "dataValidation"):
    print("\n".join(show(dv, 1)))
)PY";

// What LibreOffice makes of a sheet's rules and validations, from its flat document.
const char* kCalcRules = R"PY(
import sys, re
text = open(sys.argv[1], encoding="utf-8").read()
for tag in ("calcext:conditional-formats", "table:content-validations"):
    m = re.search("<" + tag + ">.*?</" + tag + ">", text, re.S)
    # Which sheet LibreOffice takes as a list's base for the 2010 form varies from run to run.
    print(re.sub(' table:base-cell-address="[^"]*"', "", m.group(0)) if m else "no " + tag)
)PY";

// openpyxl sees the first form: the data bar with its colour, the list with its source.
const char* kOpenpyxl = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1])["Data"]
for cf in ws.conditional_formatting:
    for rule in cf.rules:
        print(str(cf.sqref), rule.type, rule.dataBar.color.rgb if rule.dataBar else "")
for dv in ws.data_validations.dataValidation:
    print(str(dv.sqref), dv.type, dv.formula1, dv.prompt, dv.error)
)PY";

// Two groups of sparklines as the usual writers put them into a sheet: every attribute of a
// group, every colour, a date axis, and sparklines in a row and a column.
const char* kMakeSparklines = R"PY(
import sys, zipfile
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Data"
for r in range(1, 6):
    for c in range(1, 6):
        ws.cell(row=r, column=c, value=(r * c) % 7 - 3)
    ws.cell(row=7, column=r, value=45000 + r)
wb.save(sys.argv[1])
X14 = 'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
XM = 'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"'
def lines(cells):
    return "".join(f"<x14:sparkline><xm:f>{f}</xm:f><xm:sqref>{c}</xm:sqref></x14:sparkline>" for f, c in cells)
ext = ('<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" ' + X14 + '><x14:sparklineGroups ' + XM + '>'
       '<x14:sparklineGroup manualMax="5" manualMin="-4" lineWeight="2.25" dateAxis="1" displayEmptyCellsAs="span" '
       'markers="1" high="1" low="1" first="1" last="1" negative="1" displayXAxis="1" displayHidden="1" '
       'minAxisType="custom" maxAxisType="custom" rightToLeft="1">'
       '<x14:colorSeries rgb="FF376092"/><x14:colorNegative rgb="FFD00000"/><x14:colorAxis rgb="FF000000"/>'
       '<x14:colorMarkers rgb="FFD00000"/><x14:colorFirst rgb="FF00B050"/><x14:colorLast rgb="FF7030A0"/>'
       '<x14:colorHigh rgb="FFFFC000"/><x14:colorLow rgb="FF0070C0"/><xm:f>Data!A7:E7</xm:f><x14:sparklines>' +
       lines([("Data!A1:E1", "F1"), ("Data!A2:E2", "F2"), ("Data!A3:E3", "F3")]) +
       '</x14:sparklines></x14:sparklineGroup>'
       '<x14:sparklineGroup type="stacked" displayEmptyCellsAs="gap" minAxisType="group" maxAxisType="group">'
       '<x14:colorSeries theme="4" tint="-0.499984740745262"/><x14:colorNegative theme="5"/><x14:sparklines>' +
       lines([("Data!A1:A5", "A6"), ("Data!B1:B5", "B6")]) +
       '</x14:sparklines></x14:sparklineGroup>'
       '<x14:sparklineGroup type="column"><x14:colorSeries rgb="FF00B050"/><x14:sparklines>' +
       lines([("Data!C1:C5", "C6")]) + '</x14:sparklines></x14:sparklineGroup>'
       '</x14:sparklineGroups></ext></extLst>')
# LibreOffice (7.4) ends on opening a group with a date axis: its copy has none.
if len(sys.argv) > 2:
    ext = ext.replace(' dateAxis="1"', "").replace("<xm:f>Data!A7:E7</xm:f>", "")
src = zipfile.ZipFile(sys.argv[1])
items = [(i, src.read(i.filename)) for i in src.infolist()]
src.close()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for info, data in items:
        if info.filename == "xl/worksheets/sheet1.xml":
            data = data.decode().replace("</worksheet>", ext + "</worksheet>").encode()
        out.writestr(info, data)
)PY";

// The sparkline groups of the first sheet, every attribute and element as written.
const char* kDumpSparklines = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
def local(tag): return tag.split("}")[1]
def show(e, depth):
    attrs = " ".join(f"{k}={v}" for k, v in sorted(e.attrib.items()))
    text = (e.text or "").strip() if len(e) == 0 else ""
    out = ["  " * depth + local(e.tag) + " " + attrs + (" =" + text if text else "")]
    for c in e:
        out += show(c, depth + 1)
    return out
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
for g in root.iter(X14 + "sparklineGroup"):
    print("\n".join(show(g, 0)))
)PY";

// What LibreOffice makes of a sheet's sparklines, from its flat document.
const char* kCalcSparklines = R"PY(
import sys, re
text = open(sys.argv[1], encoding="utf-8").read()
m = re.search("<calcext:sparkline-groups>.*?</calcext:sparkline-groups>", text, re.S)
# Each reading gives its groups ids of its own.
print(re.sub(' calcext:id="[^"]*"', "", m.group(0)) if m else "no sparklines")
)PY";

} // namespace forms2010

// Builds a workbook with the 2010 forms, opens it, and checks what the model took in. It then
// saves it as .xlsx and compares that file with the source in three ways: by the raw 2010
// elements, through openpyxl, and through LibreOffice's reading of both files. Last, it saves as
// .xls and checks what is reported lost and what is kept.
TEST(Forms2010Outside, RulesAndListsKeptThroughXlsxAndNamedByXls) {
    // Names the three outside programs this test calls: openpyxl for the first-form reading,
    // LibreOffice for the conversion, and xlrd for reading the .xls.
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    // Each file sits in the test's own temporary directory, so no two runs share paths.
    const std::filesystem::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                                xls = dir.path() / "ours.xls";
    // kMake first saves a plain openpyxl workbook at this path. It then rewrites sheet1.xml inside
    // the zip, putting the first-form data bar before pageMargins and the 2010 extLst before the
    // closing worksheet tag.
    qmtest::PythonOutput(forms2010::kMake, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    // An empty list of load losses means every 2010 element in the sheet was understood, not just
    // kept.
    EXPECT_EQ(qmtest::Joined(wb->GetLoadLosses()), "");
    // Item 1 is the Data sheet, which holds all the rules. The List sheet only supplies the
    // validation's source cells.
    IXLSWorksheet& sheet = *wb->GetWorksheets().GetItem(1);
    // The data bar of the first form took its newer look; the icon sets are rules of their own.
    const TCondFormatter& cf = sheet.Features().CondFormats();
    // The first-form data bar and the 2010 data bar share one id, so together they give one rule.
    // The three icon sets give the other three, for four in all.
    ASSERT_EQ(cf.GetCount(), 4);
    const TCondScale& bar = cf.GetItem(0)->Rules.at(0).Scale;
    // BarLook holds what only the 2010 data bar carries. Its presence shows the two forms were
    // joined.
    ASSERT_TRUE(bar.BarLook);
    EXPECT_EQ(bar.BarLook->AxisPosition, TCondBarLook::AxisMiddle);
    // The first form says min but the 2010 form says autoMin. AutoMin here shows the 2010
    // thresholds took precedence.
    EXPECT_EQ(bar.Thresholds.at(0).Type, TCondThreshold::AutoMin);
    // Item 3 is the D1:D10 set, the only one whose icons are chosen one by one: three cfIcon
    // elements, 3Stars, NoIcons and 5Boxes.
    EXPECT_EQ(cf.GetItem(3)->Rules.at(0).Scale.Icons.size(), 3u);
    // The list whose source is on the List sheet, written only in the 2010 form, is read as one
    // validation.
    ASSERT_EQ(sheet.Features().Validations().GetCount(), 1);

    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    // Saving as .xlsx must also report nothing lost.
    EXPECT_EQ(qmtest::Joined(wb->GetSaveLosses()), "");
    // The source dump prints the rules sorted by area, leaving out ids and priorities, then the
    // 2010 validation. It omits both because each writer numbers them its own way.
    const std::string source = qmtest::PythonOutput(forms2010::kDump2010, {foreign.string()});
    // Guards the comparison below: if kMake had failed to insert the rules, both dumps would be
    // empty and still equal.
    ASSERT_NE(source.find("3Triangles"), std::string::npos) << source;
    // The list goes back in the first form, which every reader (openpyxl too) takes.
    const size_t lists = source.find("  dataValidation");
    ASSERT_NE(lists, std::string::npos) << source;
    // Our file must give exactly the rule part of the source dump and no 2010 validation at all,
    // because the list is written back in the first form.
    EXPECT_EQ(qmtest::PythonOutput(forms2010::kDump2010, {ours.string()}), source.substr(0, lists));

    const std::string first = qmtest::PythonOutput(forms2010::kOpenpyxl, {ours.string()});
    // openpyxl reads only the first-form data bar, whose colour FF638EC6 comes from the first-form
    // color element.
    EXPECT_NE(first.find("A1:A10 dataBar FF638EC6"), std::string::npos) << first;
    // The list's source formula and its Chinese prompt and error text must all reach openpyxl
    // unchanged through the first form.
    EXPECT_NE(first.find("E1:E10 list List!$A$1:$A$5 从列表中选 请从列表中选"), std::string::npos) << first;

    const std::filesystem::path lo = dir.path() / "lo";
    // Converts both files to flat documents in one call into the same directory. Converted then
    // gives the output path for each input.
    const qmtest::RunResult converted = qmtest::ConvertWithLibreOffice({foreign, ours}, "fods", lo);
    ASSERT_TRUE(converted.ok()) << converted.describe();
    // kCalcRules keeps the conditional-formats and content-validations blocks and removes
    // base-cell-address, which varies between runs.
    const std::string theirs =
        qmtest::PythonOutput(forms2010::kCalcRules, {qmtest::Converted(foreign, lo, "fods").string()});
    // The axis colour 7030A0 exists only in the 2010 data bar. Finding it shows LibreOffice read
    // the 2010 forms, so the equality below is not between two empty readings.
    ASSERT_NE(theirs.find("calcext:axis-color=\"#7030a0\""), std::string::npos) << theirs;
    // Identical output means LibreOffice sees the same rules and validation in our file as in the
    // source.
    EXPECT_EQ(qmtest::PythonOutput(forms2010::kCalcRules, {qmtest::Converted(ours, lo, "fods").string()}), theirs);

    // The .xls holds neither data bars nor icon sets: it names them; the list goes on.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    // Loss messages are read only after the BIFF8 save. They must name data bars (数据条) and icon
    // sets (图标集), which .xls cannot hold.
    const std::string losses = qmtest::Joined(wb->GetSaveLosses());
    EXPECT_NE(losses.find("数据条"), std::string::npos) << losses;
    EXPECT_NE(losses.find("图标集"), std::string::npos) << losses;
    // xlrd is a separate reader, so a row count from it shows the .xls opens outside our own code.
    const qmtest::RunResult xlrd =
        qmtest::RunPython("import sys, xlrd\nprint(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)", {xls});
    // kMake fills A1:E10 of the Data sheet, so xlrd should count 10 rows.
    EXPECT_EQ(xlrd.output, "10\n") << xlrd.describe();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(xls.string()), xlsOk);
    // Reopening the .xls shows the list validation survived the BIFF8 save, unlike the data bars
    // and icon sets.
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Features().Validations().GetCount(), 1);
}

// Same path as the rules test, but for sparklines: load, compare a raw .xlsx dump, compare
// LibreOffice's readings, then save as .xls and check what is reported lost.
TEST(Forms2010Outside, SparklinesKeptThroughXlsxAndNamedByXls) {
    // openpyxl is not needed here: kMakeSparklines only writes with it, and the checks use raw
    // XML, LibreOffice and xlrd.
    QM_NEED_READERS(qmtest::Reader::LibreOffice, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    const std::filesystem::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                                xls = dir.path() / "ours.xls";
    qmtest::PythonOutput(forms2010::kMakeSparklines, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_EQ(qmtest::Joined(wb->GetLoadLosses()), "");
    const std::vector<XLSSparklineGroup>& groups = wb->GetWorksheets().GetItem(1)->Features().Sparklines();
    // kMakeSparklines writes three groups. The first has three sparklines in column F, the second
    // two in row 6, and the third one in C6.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Sparklines.size(), 3u);
    // Only the second group sets type="stacked". The other two are a plain line group and a column
    // group.
    EXPECT_EQ(groups[1].Type, XLSSparklineGroup::Stacked);

    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(qmtest::Joined(wb->GetSaveLosses()), "");
    // This dump keeps every attribute, ids included, sorted by name. Attribute order may differ,
    // but element order and values must match.
    const std::string source = qmtest::PythonOutput(forms2010::kDumpSparklines, {foreign.string()});
    // Guards against an empty dump: rightToLeft is one of the attributes the first group sets.
    ASSERT_NE(source.find("rightToLeft=1"), std::string::npos) << source;
    // Our .xlsx must write every group, colour and sparkline exactly as the source did.
    EXPECT_EQ(qmtest::PythonOutput(forms2010::kDumpSparklines, {ours.string()}), source);

    // LibreOffice reads the copy without a date axis alike from both files.
    const std::filesystem::path plain = dir.path() / "plain.xlsx", plainOurs = dir.path() / "plainours.xlsx";
    // The extra argument makes kMakeSparklines drop dateAxis and the date range. RunPython is used
    // so that a failed run shows as a failed assertion.
    ASSERT_TRUE(qmtest::RunPython(forms2010::kMakeSparklines, {plain.string(), "nodate"}).ok());
    // A separate book is opened because wb holds the date-axis group, which LibreOffice is not
    // given.
    auto plainBook = TXLSWorkbook::Create();
    ASSERT_EQ(plainBook->Open(plain.string()), xlsOk);
    ASSERT_EQ(plainBook->SaveAsFormat(plainOurs.string(), xlsFormatXLSX), xlsOk);
    const std::filesystem::path lo = dir.path() / "lo";
    const qmtest::RunResult converted = qmtest::ConvertWithLibreOffice({plain, plainOurs}, "fods", lo);
    ASSERT_TRUE(converted.ok()) << converted.describe();
    const std::string theirs =
        qmtest::PythonOutput(forms2010::kCalcSparklines, {qmtest::Converted(plain, lo, "fods").string()});
    // Guards the comparison: at least one group must appear in LibreOffice's reading of the
    // source.
    ASSERT_NE(theirs.find("calcext:sparkline-group"), std::string::npos) << theirs;
    // kCalcSparklines removes calcext:id, so only the groups' content is compared.
    EXPECT_EQ(qmtest::PythonOutput(forms2010::kCalcSparklines, {qmtest::Converted(plainOurs, lo, "fods").string()}),
              theirs);

    // wb still holds the full sparkline groups with the date axis when it is saved as BIFF8.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const std::string losses = qmtest::Joined(wb->GetSaveLosses());
    // The loss message counts the groups: all three are dropped from the .xls.
    EXPECT_NE(losses.find("3 组迷你图未保存到 .xls 文件"), std::string::npos) << losses;
    const qmtest::RunResult xlrd =
        qmtest::RunPython("import sys, xlrd\nprint(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)", {xls});
    // Values fill A1:E5 and the dates fill A7:E7, while the sparkline cells F1:F3 and A6:C6 hold
    // no values. xlrd therefore counts 7 rows.
    EXPECT_EQ(xlrd.output, "7\n") << xlrd.describe();
}
