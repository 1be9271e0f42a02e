// What an .xlsx of another program keeps beside its cells follows rows inserted through the
// library: sparklines (on their sheet and on another), a rule whose function the library doesn't
// know, a rule and a list validation it compiles, a table — judged by LibreOffice (which reads the
// sparklines' ranges) and openpyxl (the values those ranges hold, the rules, the list, the table).
// A sheet added after one with kept threads was deleted never meets those threads.
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace keptfollowoutside {

namespace fs = std::filesystem;

std::string RunScript(const char* script, const std::vector<std::string>& args) {
    const qmtest::RunResult r = qmtest::RunPython(script, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Data rows 1..6 with a distinct value in each cell; sparklines in F1, F3 (of rows 1 and 3) and on
// "Sum" (of Data's row 3); on A3:A5 a rule with a function the library doesn't know and one it
// compiles, a list on B3:B5 from J3:J5 and one on Sum from there, a table over H3:I5.
const char* kMake = R"PY(
import sys, zipfile
from openpyxl import Workbook
from openpyxl.formatting.rule import FormulaRule
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table
wb = Workbook()
ws = wb.active
ws.title = "Data"
for r in range(1, 7):
    for c in range(1, 6):
        ws.cell(row=r, column=c, value=r * 10 + c)
ws["H3"], ws["I3"] = "甲", "乙"
for r in (4, 5):
    ws[f"H{r}"], ws[f"I{r}"] = r, r * 2
for r, v in ((3, "东"), (4, "南"), (5, "西")):
    ws[f"J{r}"] = v
ws.add_table(Table(displayName="Table1", ref="H3:I5"))
ws.conditional_formatting.add("A3:A5", FormulaRule(formula=["ISOWEEKNUM($H$4+45000)=1"]))
ws.conditional_formatting.add("A3:A5", FormulaRule(formula=["$H$4>0"]))
dv = DataValidation(type="list", formula1="$J$3:$J$5")
dv.add("B3:B5")
ws.add_data_validation(dv)
dv = DataValidation(type="list", formula1="Data!$J$3:$J$5")
dv.add("A2")
wb.create_sheet("Sum").add_data_validation(dv)
wb.save(sys.argv[1])
X14 = 'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
XM = 'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"'
def ext(lines):
    return ('<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" ' + X14 + '><x14:sparklineGroups ' + XM +
            '><x14:sparklineGroup><x14:colorSeries rgb="FF376092"/><x14:sparklines>' +
            "".join(f"<x14:sparkline><xm:f>{f}</xm:f><xm:sqref>{c}</xm:sqref></x14:sparkline>" for f, c in lines) +
            '</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>')
extra = {"xl/worksheets/sheet1.xml": ext([("Data!A1:E1", "F1"), ("Data!A3:E3", "F3")]),
         "xl/worksheets/sheet2.xml": ext([("Data!A3:E3", "A1")])}
src = zipfile.ZipFile(sys.argv[1])
items = [(i, src.read(i.filename)) for i in src.infolist()]
src.close()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for info, data in items:
        if info.filename in extra:
            data = data.decode().replace("</worksheet>", extra[info.filename] + "</worksheet>").encode()
        out.writestr(info, data)
)PY";

// Each sparkline as LibreOffice reads it (from its flat document): its cell and the values of its
// data range, read by openpyxl from the .xlsx itself.
const char* kSparklineValues = R"PY(
import sys, re
from openpyxl import load_workbook
wb = load_workbook(sys.argv[2])
text = open(sys.argv[1], encoding="utf-8").read()
found = re.findall(r'<calcext:sparkline ([^>]*)/?>', text)
print(len(found), "sparklines")
for attrs in found:
    cell = re.search(r'calcext:cell-address="([^"]*)"', attrs).group(1)
    data = re.search(r'calcext:data-range="([^"]*)"', attrs).group(1)
    sheet, first, last = re.match(r"\$?'?([^.']+)'?\.\$?([A-Z]+\$?\d+):(?:\$?'?[^.']+'?\.)?\$?([A-Z]+\$?\d+)$", data).groups()
    rng = (first + ":" + last).replace("$", "")
    print(cell.replace("$", ""), [c.value for row in wb[sheet][rng] for c in row])
)PY";

// The rules, the list and the table as openpyxl reads them.
const char* kFeatures = R"PY(
import sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
ws = wb["Data"]
for cf in ws.conditional_formatting:
    for rule in cf.rules:
        print(str(cf.sqref), rule.type, rule.formula)
for dv in ws.data_validations.dataValidation + wb["Sum"].data_validations.dataValidation:
    print(str(dv.sqref), dv.type, dv.formula1)
for name in list(ws.tables):
    ref = ws.tables[name].ref
    print(name, ref, [ws[c].value for c in ("H" + ref.split(":")[0][1:], "I" + ref.split(":")[1][1:])])
)PY";

// Two sheets, "甲" and "乙"; on 乙 a threaded note at B2 with its legacy note, as the program that
// makes threads writes them.
const char* kMakeThreads = R"PY(
import sys, zipfile
from openpyxl import Workbook
from openpyxl.comments import Comment
T = "{5B2E8C6A-1D3F-4A7B-9C0E-2F4D6A8B0C1E}"
P = "{1E2D3C4B-5A69-4788-9AB0-C1D2E3F4A5B6}"
wb = Workbook()
wb.active.title = "甲"
wb["甲"]["A1"] = 1
ws = wb.create_sheet("乙")
ws["B2"].comment = Comment("[Threaded comment]\n\nComment:\n    请核对", "tc=" + T)
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)
NS = ('xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments" '
      'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"')
threads = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<ThreadedComments {NS}>'
           f'<threadedComment ref="B2" dT="2026-12-01T09:30:12.34" personId="{P}" id="{T}"><text>请核对</text>'
           '</threadedComment></ThreadedComments>')
persons = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<personList {NS}>'
           f'<person displayName="李会计" id="{P}" userId="li" providerId="None"/></personList>')
off = "http://schemas.microsoft.com/office/2017/10/relationships/"
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename).decode()
    if item.filename == "[Content_Types].xml":
        data = data.replace("</Types>",
            '<Override PartName="/xl/threadedComments/threadedComment1.xml" '
            'ContentType="application/vnd.ms-excel.threadedcomments+xml"/>'
            '<Override PartName="/xl/persons/person.xml" ContentType="application/vnd.ms-excel.person+xml"/>'
            '</Types>')
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", f'<Relationship Id="rIdPs" Type="{off}person" '
            'Target="persons/person.xml"/></Relationships>')
    elif item.filename == "xl/worksheets/_rels/sheet2.xml.rels":
        data = data.replace("</Relationships>", f'<Relationship Id="rIdTc" Type="{off}threadedComment" '
            'Target="../threadedComments/threadedComment1.xml"/></Relationships>')
    elif item.filename.startswith("xl/comments/"):
        data = data.replace("<comments ", '<comments xmlns:mc="http://schemas.openxmlformats.org/'
            'markup-compatibility/2006" mc:Ignorable="xr" xmlns:xr="http://schemas.microsoft.com/office/'
            'spreadsheetml/2014/revision" ', 1)
        data = data.replace('<comment ref="B2" authorId="0"', f'<comment ref="B2" authorId="0" xr:uid="{T}"')
        assert "xr:uid" in data
    zout.writestr(item, data.encode())
zout.writestr("xl/threadedComments/threadedComment1.xml", threads)
zout.writestr("xl/persons/person.xml", persons)
zout.close()
)PY";

// Each sheet by name: the kinds of part its relationships name, the threads' cells and texts, and
// its notes as openpyxl reads them.
const char* kSheetThreads = R"PY(
import sys, zipfile, posixpath
import xml.etree.ElementTree as ET
from openpyxl import load_workbook
z = zipfile.ZipFile(sys.argv[1])
def rels(part):
    d, f = posixpath.split(part)
    name = posixpath.join(d, "_rels", f + ".rels")
    if name not in z.namelist(): return []
    return [(r.get("Type").rsplit("/", 1)[1], posixpath.normpath(posixpath.join(d, r.get("Target"))))
            for r in ET.fromstring(z.read(name))]
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
wbx = ET.fromstring(z.read("xl/workbook.xml"))
targets = dict((r.get("Id"), t) for r, t in
               ((r, posixpath.normpath(posixpath.join("xl", r.get("Target")))) for r in
                ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))))
N = "{http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments}"
book = load_workbook(sys.argv[1])
for s in wbx.find(M + "sheets"):
    part = targets[s.get(R + "id")]
    kinds = sorted(k for k, _ in rels(part))
    threads = [(tc.get("ref"), tc.find(N + "text").text) for k, t in rels(part) if k == "threadedComment"
               for tc in ET.fromstring(z.read(t))]
    notes = [(c.coordinate, (c.comment.author or "").startswith("tc="), c.comment.text.split("\n")[-1].strip())
             for row in book[s.get("name")].iter_rows() for c in row if c.comment]
    print(s.get("name"), kinds, threads, notes)
print(sorted(n for n in z.namelist() if "threaded" in n and not n.endswith("/")))
)PY";

} // namespace keptfollowoutside

TEST(KeptFollowCellsOutside, RowsInsertedMoveSparklinesRulesListsAndTables) {
    using namespace keptfollowoutside;
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx", lo = dir.path() / "lo";
    RunScript(kMake, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_EQ(Joined(wb->GetLoadLosses()), "");
    ASSERT_TRUE(wb->GetWorksheets().GetItem(1)->GetRangeByRef("A2:A3")->GetEntireRow()->Insert());
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(Joined(wb->GetSaveLosses()), "");

    const qmtest::RunResult converted = qmtest::ConvertWithLibreOffice({foreign, ours}, "fods", lo);
    ASSERT_TRUE(converted.ok()) << converted.describe();
    const std::string before =
        RunScript(kSparklineValues, {qmtest::Converted(foreign, lo, "fods").string(), foreign.string()});
    ASSERT_EQ(before, "3 sparklines\nData.F1 [11, 12, 13, 14, 15]\nData.F3 [31, 32, 33, 34, 35]\n"
                      "Sum.A1 [31, 32, 33, 34, 35]\n");
    // The same data drawn from their new rows: row 3 is row 5 now.
    EXPECT_EQ(RunScript(kSparklineValues, {qmtest::Converted(ours, lo, "fods").string(), ours.string()}),
              "3 sparklines\nData.F1 [11, 12, 13, 14, 15]\nData.F5 [31, 32, 33, 34, 35]\n"
              "Sum.A1 [31, 32, 33, 34, 35]\n");

    EXPECT_EQ(RunScript(kFeatures, {ours.string()}), "A5:A7 expression ['ISOWEEKNUM($H$6+45000)=1']\n"
                                                     "A5:A7 expression ['$H$6>0']\n"
                                                     "B5:B7 list $J$5:$J$7\n"
                                                     "A2 list Data!$J$5:$J$7\n"
                                                     "Table1 H5:I7 ['甲', 10]\n");
}

TEST(KeptFollowCellsOutside, ASheetAddedAfterADeletedOneNeverMeetsItsThreads) {
    using namespace keptfollowoutside;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "foreign.xlsx";
    RunScript(kMakeThreads, {foreign.string()});
    // The sheet with the threads deleted, or the other one; either way a sheet is added with a note
    // on the thread's cell.
    struct Case {
        int deleted;
        const char* want;
    };
    const std::vector<Case> cases = {
        {2, "甲 [] [] []\n新 ['comments', 'vmlDrawing'] [] [('B2', False, '新批注')]\n[]\n"},
        {1,
         "乙 ['comments', 'threadedComment', 'vmlDrawing'] [('B2', '请核对')] [('B2', True, '请核对')]\n"
         "新 ['comments', 'vmlDrawing'] [] [('B2', False, '新批注')]\n['xl/threadedComments/threadedComment1.xml']\n"},
    };
    for (const Case& c : cases) {
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
        EXPECT_EQ(Joined(wb->GetLoadLosses()), "");
        IXLSWorkSheets& sheets = wb->GetWorksheets();
        const int gone = sheets.RawItem(c.deleted)->GetId(), kept = sheets.RawItem(3 - c.deleted)->GetId();
        ASSERT_TRUE(sheets.Delete(c.deleted));
        const std::shared_ptr<IXLSWorksheet> added = sheets.Add();
        EXPECT_NE(added->GetId(), gone);
        EXPECT_NE(added->GetId(), kept);
        added->SetName("新");
        TXLSComment* note = added->Comments().GetOrAdd(1, 1);
        note->SetTextUtf8("新批注");
        const fs::path ours = dir.path() / ("deleted" + std::to_string(c.deleted) + ".xlsx");
        ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
        EXPECT_EQ(Joined(wb->GetSaveLosses()), "") << c.deleted;
        EXPECT_EQ(RunScript(kSheetThreads, {ours.string()}), c.want) << c.deleted;
    }
}
