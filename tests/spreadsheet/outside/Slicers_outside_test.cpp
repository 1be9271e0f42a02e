// Slicers of another program's .xlsx (a table, a slicer on one of its columns, the slicer's cache,
// the drawing's frame that shows it and the cache's name) through our reader and writers: carried
// unchanged through .xlsx → .xlsx with consistent references (judged by the zip and XML, openpyxl
// and LibreOffice), left out and named when the table or column they filter is gone, named by the
// .xls save.
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace slicers {

using qmtest::Reader;
namespace fs = std::filesystem;

// Runs the script with the given arguments; a failed run is recorded as a non-fatal failure
// carrying the run's description, and whatever output there was is still returned, so the caller's
// comparison also fails and shows what was printed.
std::string RunScript(const std::string& script, const std::vector<std::string>& args) {
    const qmtest::RunResult r = qmtest::RunPython(script, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

// Puts a newline after every line, the last included, so an empty list gives "" and {"a", "b"}
// gives "a\nb\n"; the expected loss texts below are written in this form, each ending in "\n".
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// openpyxl writes the cells and the table; the slicer, its cache, the drawing that shows it, the
// cache's name and the lists that name them go in as the spreadsheet program that makes table
// slicers writes them.
const char* kMake = R"PY(
import sys, zipfile
from openpyxl import Workbook
from openpyxl.worksheet.table import Table, TableStyleInfo
wb = Workbook()
ws = wb.active
ws.title = "数据"
rows = [("地区", "金额"), ("华东", 120), ("华北", 80), ("华东", 45), ("西南", 60)]
for r in rows:
    ws.append(r)
t = Table(displayName="Sales", ref="A1:B5")
t.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
ws.add_table(t)
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
X15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"
XR10 = "http://schemas.microsoft.com/office/spreadsheetml/2016/revision10"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
slicers = (head + '<slicers xmlns="' + X14 + '" xmlns:mc="' + MC + '" mc:Ignorable="x xr10" xmlns:x="' + MAIN +
           '" xmlns:xr10="' + XR10 + '"><slicer name="地区" xr10:uid="{3C1F7A20-5B6D-4E8F-9A0B-1C2D3E4F5A6B}" '
           'cache="Slicer_地区" caption="地区" rowHeight="241300"/></slicers>')
cache = (head + '<slicerCacheDefinition xmlns="' + X14 + '" xmlns:mc="' + MC + '" mc:Ignorable="x xr10" xmlns:x="' +
         MAIN + '" xmlns:xr10="' + XR10 + '" name="Slicer_地区" xr10:uid="{8E2A4C6D-1F3B-4D5E-A7C9-0B1D2F3A4C5E}" '
         'sourceName="地区"><extLst><x:ext uri="{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}" xmlns:x15="' + X15 +
         '"><x15:tableSlicerCache tableId="1" column="1"/></x:ext></extLst></slicerCacheDefinition>')
drawing = (head + '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><xdr:twoCellAnchor editAs="oneCell">'
    '<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
    '<xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
    '<mc:AlternateContent xmlns:mc="' + MC + '"><mc:Choice xmlns:sle15="http://schemas.microsoft.com/office/drawing/'
    '2012/slicer" Requires="sle15"><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="地区"/>'
    '<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm>'
    '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/drawing/2010/slicer"><sle:slicer '
    'xmlns:sle="http://schemas.microsoft.com/office/drawing/2010/slicer" name="地区"/></a:graphicData></a:graphic>'
    '</xdr:graphicFrame></mc:Choice><mc:Fallback xmlns=""><xdr:sp macro="" textlink=""><xdr:nvSpPr>'
    '<xdr:cNvPr id="0" name=""/><xdr:cNvSpPr><a:spLocks noTextEdit="1"/></xdr:cNvSpPr></xdr:nvSpPr><xdr:spPr>'
    '<a:xfrm><a:off x="2286000" y="190500"/><a:ext cx="1828800" cy="2476500"/></a:xfrm><a:prstGeom prst="rect">'
    '<a:avLst/></a:prstGeom><a:solidFill><a:prstClr val="white"/></a:solidFill><a:ln w="1"><a:solidFill>'
    '<a:prstClr val="green"/></a:solidFill></a:ln></xdr:spPr><xdr:txBody><a:bodyPr vertOverflow="clip" '
    'horzOverflow="clip"/><a:lstStyle/><a:p><a:r><a:rPr lang="zh-CN" sz="1100"/><a:t>此形状代表表格切片器。'
    '&lt;切片器&gt; &amp; 筛选</a:t></a:r></a:p></xdr:txBody></xdr:sp></mc:Fallback></mc:AlternateContent>'
    '<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>')
R07 = "http://schemas.microsoft.com/office/2007/relationships/"
ROOT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
done = set()
for item in zin.infolist():
    data = zin.read(item.filename).decode()
    if item.filename == "[Content_Types].xml":
        data = data.replace("</Types>",
            '<Override PartName="/xl/slicers/slicer1.xml" ContentType="application/vnd.ms-excel.slicer+xml"/>'
            '<Override PartName="/xl/slicerCaches/slicerCache1.xml" '
            'ContentType="application/vnd.ms-excel.slicerCache+xml"/>'
            '<Override PartName="/xl/drawings/drawing1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>')
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdSc1" Type="%sslicerCache" '
            'Target="slicerCaches/slicerCache1.xml"/></Relationships>' % R07)
    elif item.filename == "xl/worksheets/_rels/sheet1.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdSl1" Type="%sslicer" '
            'Target="../slicers/slicer1.xml"/><Relationship Id="rIdDr1" Type="%sdrawing" '
            'Target="../drawings/drawing1.xml"/></Relationships>' % (R07, ROOT))
    elif item.filename == "xl/worksheets/sheet1.xml":
        data = data.replace("<tableParts", '<drawing r:id="rIdDr1"/><tableParts', 1)
        if "xmlns:r=" not in data.split(">", 1)[0]:
            data = data.replace("<worksheet ", '<worksheet xmlns:r="' + ROOT[:-1] + '" ', 1)
        data = data.replace("</worksheet>", '<extLst><ext uri="{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}" '
            'xmlns:x15="' + X15 + '"><x14:slicerList xmlns:x14="' + X14 + '"><x14:slicer r:id="rIdSl1"/>'
            '</x14:slicerList></ext></extLst></worksheet>')
        assert 'r:id="rIdDr1"' in data and "xmlns:r=" in data, data
    elif item.filename == "xl/workbook.xml":
        if "<definedNames" not in data:
            data = data.replace("</sheets>", "</sheets><definedNames/>", 1)
        data = data.replace("<definedNames/>", "<definedNames></definedNames>")
        data = data.replace("</definedNames>", '<definedName name="Slicer_地区">#N/A</definedName></definedNames>', 1)
        data = data.replace("</workbook>", '<extLst><ext uri="{46BE6895-7355-4a93-B00E-2C351335B9C9}" '
            'xmlns:x15="' + X15 + '"><x15:slicerCaches xmlns:x14="' + X14 + '"><x14:slicerCache r:id="rIdSc1"/>'
            '</x15:slicerCaches></ext></extLst></workbook>')
        if "xmlns:r=" not in data.split(">", 2)[1]:
            data = data.replace("<workbook ", '<workbook xmlns:r="' + ROOT[:-1] + '" ', 1)
    done.add(item.filename)
    zout.writestr(item, data.encode())
assert "xl/worksheets/_rels/sheet1.xml.rels" in done and "xl/tables/table1.xml" in done, done
zout.writestr("xl/slicers/slicer1.xml", slicers)
zout.writestr("xl/slicerCaches/slicerCache1.xml", cache)
zout.writestr("xl/drawings/drawing1.xml", drawing)
zout.close()
)PY";

// What the package says of its slicers: the workbook's names; each cache its extension list names
// (uri, list and item elements with their namespaces, content type, name, its XML as a digest of
// its meaning) and the table and column it filters by their ids; each sheet's slicers the same
// way, with whether the cache each shows is there; each drawing frame that shows a slicer (its
// XML's digest) and whether the sheet has that slicer; then the slicer parts in the package.
const char* kDump = R"PY(
import sys, zipfile, posixpath, hashlib
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
def rels(part):
    d, f = posixpath.split(part)
    name = posixpath.join(d, "_rels", f + ".rels")
    if name not in names: return {}
    return dict((r.get("Id"), (r.get("Type").rsplit("/", 1)[1],
                 posixpath.normpath(posixpath.join(d, r.get("Target"))).lstrip("/"))) for r in ET.fromstring(z.read(name)))
types = dict((o.get("PartName"), o.get("ContentType")) for o in ET.fromstring(z.read("[Content_Types].xml"))
             if o.get("PartName"))
def canon(e):
    # namespaces resolved, attributes in order, blank text dropped: the XML's meaning, not its spelling
    return (e.tag, sorted(e.attrib.items()), (e.text or "").strip(), [canon(c) for c in e], (e.tail or "").strip())
def digest(e):
    return hashlib.sha1(repr(canon(e)).encode()).hexdigest()[:12]
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
def listed(root, part, kind):
    out = []
    ext = root.find(M + "extLst")
    for e in (ext if ext is not None else []):
        for lst in e:
            for item in lst:
                t, target = rels(part).get(item.get(R), ("?", "?"))
                if t != kind: print("  BAD REL", t, target)
                out.append((e.get("uri"), lst.tag, item.tag, target))
    return out
book = ET.fromstring(z.read("xl/workbook.xml"))
print("names", [(n.get("name"), n.text) for n in book.iter(M + "definedName")])
caches = {}
for uri, lt, it, target in listed(book, "xl/workbook.xml", "slicerCache"):
    x = ET.fromstring(z.read(target))
    src = [(int(t.get("tableId")), int(t.get("column"))) for t in x.iter() if t.tag.endswith("}tableSlicerCache")]
    caches[x.get("name")] = src
    print("cache", uri, lt, it, types.get("/" + target), x.get("name"), digest(x))
tables = {}
sheets = [t for k, t in rels("xl/workbook.xml").values() if k == "worksheet"]
for sheet in sheets:
    for k, t in rels(sheet).values():
        if k == "table":
            x = ET.fromstring(z.read(t))
            tables[int(x.get("id"))] = (x.get("name"), dict((int(c.get("id")), c.get("name")) for c in x.iter(M + "tableColumn")))
for name, src in caches.items():
    for tid, col in src:
        tab = tables.get(tid)
        print("cache", name, "filters", tab[0] if tab else "NO TABLE", tab[1].get(col, "NO COLUMN") if tab else "")
for sheet in sheets:
    root = ET.fromstring(z.read(sheet))
    for uri, lt, it, target in listed(root, sheet, "slicer"):
        x = ET.fromstring(z.read(target))
        print("slicers", uri, lt, it, types.get("/" + target), digest(x),
              [(s.get("name"), s.get("cache"), s.get("cache") in caches) for s in x])
    shown = [s.get("name") for k, t in rels(sheet).values() if k == "slicer" for s in ET.fromstring(z.read(t))]
    for k, t in rels(sheet).values():
        if k != "drawing": continue
        for anchor in ET.fromstring(z.read(t)):
            for g in anchor.iter("{http://schemas.openxmlformats.org/drawingml/2006/main}graphicData"):
                if g.get("uri").endswith("/slicer"):
                    n = g[0].get("name")
                    print("frame", n, n in shown, digest(anchor))
print("parts", sorted(n for n in names if "slicer" in n.lower() and not n.endswith("/")))
)PY";

// The table, its cells and the names as openpyxl reads them.
const char* kOpenpyxl = R"PY(
import sys, warnings
warnings.simplefilter("ignore")
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
ws = wb["数据"]
print([(t.name, t.ref) for t in ws.tables.values()], [[c.value for c in r] for r in ws.iter_rows()])
)PY";

// One fixture file goes through several paths: our .xlsx and a second .xlsx from it, LibreOffice's
// conversion, our .xls, and changed models (a table inserted before, a pivot-cache slicer, and a
// deleted or renamed table or column). Each path is judged by the kDump description or by the
// losses named.
TEST(SlicersOutside, KeptThroughXlsxConsistentAndNamedWhereTheyCantBe) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                   again = dir.path() / "again.xlsx", xls = dir.path() / "ours.xls", lo = dir.path() / "lo";
    // Builds the foreign file; its printed output is not used, and a failed run shows only through
    // RunScript's expectation.
    RunScript(kMake, {foreign.string()});
    // The description of the foreign package is the reference: each later .xlsx with slicers must
    // print exactly the same text.
    const std::string source = RunScript(kDump, {foreign.string()});
    // These fragments pin down the fixture before anything of ours runs: the defined name, the
    // cache resolving to table Sales and column 地区, the sheet's slicer naming a cache that exists,
    // a frame whose slicer the sheet has, and exactly the two slicer parts. The leading "\n" and
    // trailing space make the frame fragment match at a line's start, right before its digest.
    for (const char* line : {"names [('Slicer_地区', '#N/A')]\n", "cache Slicer_地区 filters Sales 地区\n",
                             "[('地区', 'Slicer_地区', True)]\n", "\nframe 地区 True ",
                             "parts ['xl/slicerCaches/slicerCache1.xml', 'xl/slicers/slicer1.xml']\n"})
        ASSERT_NE(source.find(line), std::string::npos) << line << "\n" << source;
    // openpyxl's view of the table and cells, compared against our file and against LibreOffice's
    // conversion of it.
    const std::string cells = RunScript(kOpenpyxl, {foreign.string()});

    auto wb = TXLSWorkbook::Create();
    // The foreign file must load with no loss at all, so every slicer part and reference has to be
    // taken into the model.
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << Joined(wb->GetSaveLosses());
    // Whole-text equality: same extension uris, element tags, content types, names, digests of
    // each part's XML meaning, and every reference still resolving.
    EXPECT_EQ(RunScript(kDump, {ours.string()}), source);
    EXPECT_EQ(RunScript(kOpenpyxl, {ours.string()}), cells);

    // Read again and saved again: the same.
    auto back = TXLSWorkbook::Create();
    // A second generation read from our own output, so our writer's output must also be something
    // our reader takes without loss.
    ASSERT_EQ(back->Open(ours.string()), xlsOk);
    EXPECT_TRUE(back->GetLoadLosses().empty()) << Joined(back->GetLoadLosses());
    ASSERT_EQ(back->SaveAs(again.string()), xlsOk);
    EXPECT_TRUE(back->GetSaveLosses().empty()) << Joined(back->GetSaveLosses());
    // Compared with the foreign file's description, not with ours.xlsx, so any change that builds
    // up over two saves shows here.
    EXPECT_EQ(RunScript(kDump, {again.string()}), source);

    // LibreOffice opens our file and converts it with its table and cells.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours}, "xlsx", lo);
    // LibreOffice's conversion must succeed before its output is read; the slicer itself is not
    // checked here, only the table and cells it keeps.
    ASSERT_TRUE(r.ok()) << r.describe();
    // The converted file sits in the lo directory under the name Converted builds from ours.xlsx.
    EXPECT_EQ(RunScript(kOpenpyxl, {qmtest::Converted(ours, lo, "xlsx").string()}), cells);

    // An .xls holds no slicers: named.
    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);
    // A reference into wb, read after the .xls save; wb still holds the model loaded from the
    // foreign file, so this .xls is made from the same model as ours.xlsx.
    const std::vector<std::string>& xlsLosses = wb->GetSaveLosses();
    // Other losses may sit beside it; only this one is required, and it counts one slicer.
    EXPECT_NE(std::find(xlsLosses.begin(), xlsLosses.end(), "工作簿中的 1 个切片器未保存到 .xls 文件"), xlsLosses.end())
        << Joined(xlsLosses);

    // A table given a place before it: the cache follows its table's new id.
    auto moved = TXLSWorkbook::Create();
    // A fresh model from our .xlsx, so the change below starts from a file already known to
    // round-trip.
    ASSERT_EQ(moved->Open(ours.string()), xlsOk);
    // A second table with two named columns, placed away from Sales's cells in A1:B5.
    XLSTable other;
    other.Name = other.DisplayName = "Other";
    other.Area = XLSArea{19, 0, 20, 1};
    other.Columns.resize(2);
    other.Columns[0].Name = "甲";
    other.Columns[1].Name = "乙";
    // Index 1 of the raw list is the sheet the checks below also use; the cases further down
    // assert that it holds exactly one table.
    auto& tables = moved->GetWorksheets().RawItem(1)->Features().Tables();
    // Inserted at the front, Other comes before Sales in the sheet's list. kDump resolves the
    // cache's tableId through the written table parts, so the "filters Sales 地区" line only appears
    // if the cache's reference follows Sales to wherever it is written.
    tables.insert(tables.begin(), other);
    const fs::path renumbered = dir.path() / "renumbered.xlsx";
    ASSERT_EQ(moved->SaveAs(renumbered.string()), xlsOk);
    EXPECT_TRUE(moved->GetSaveLosses().empty()) << Joined(moved->GetSaveLosses());
    // Adding a table must neither lose the slicer nor break the frame's link to it.
    const std::string dump = RunScript(kDump, {renumbered.string()});
    EXPECT_NE(dump.find("cache Slicer_地区 filters Sales 地区\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\nframe 地区 True "), std::string::npos) << dump;

    // A pivot table's slicer: its cache points at a pivot cache, which is not kept, so neither are
    // its slicers: named on load, and nothing of them is written.
    const fs::path pivot = dir.path() / "pivot.xlsx", pivotOurs = dir.path() / "pivot-ours.xlsx";
    // Copies the foreign file with the cache part changed: everything from <extLst> on, which held
    // the table reference, is cut off and replaced by pivot-table and pivot-cache data before the
    // closing tag; every other part is copied byte for byte.
    RunScript(R"PY(
import sys, zipfile
zin, zout = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == "xl/slicerCaches/slicerCache1.xml":
        text = data.decode()
        text = text[:text.index("<extLst>")] + ('<pivotTables><pivotTable tabId="1" name="数据透视表1"/></pivotTables>'
            '<data><tabular pivotCacheId="1"><items count="1"><i x="0" s="1"/></items></tabular></data>'
            '</slicerCacheDefinition>')
        data = text.encode()
    zout.writestr(item, data)
zout.close()
)PY",
              {foreign.string(), pivot.string()});
    auto pivoted = TXLSWorkbook::Create();
    ASSERT_EQ(pivoted->Open(pivot.string()), xlsOk);
    // Two losses in this order, the cache first and then the slicer that needed it; the exact text
    // is compared, so no other loss may appear.
    EXPECT_EQ(Joined(pivoted->GetLoadLosses()),
              "工作簿中数据透视表的切片器未读入（数据透视表未读入）\n工作簿中的切片器“地区”未读入（它的缓存未读入）\n");
    ASSERT_EQ(pivoted->SaveAs(pivotOurs.string()), xlsOk);
    // What was already named on load is not named again when saving.
    EXPECT_TRUE(pivoted->GetSaveLosses().empty()) << Joined(pivoted->GetSaveLosses());
    // Only the workbook's defined name survives, still #N/A; no cache, slicer or frame line is
    // printed and no slicer part is left in the package.
    EXPECT_EQ(RunScript(kDump, {pivotOurs.string()}), "names [('Slicer_地区', '#N/A')]\nparts []\n");

    // The table or the column it filters gone: nothing of the slicer is written, and it is named.
    struct Case {
        // The case's label for the failure trace.
        const char* What;
        // Gets a pointer to the sheet's only table and the whole list, so a case can change the
        // table or empty the list.
        std::function<void(XLSTable*, std::vector<XLSTable>&)> Change;
        // The exact save-loss text expected, newline included, as Joined gives it.
        const char* Loss;
    };
    // Deleting and renaming the table give the same loss naming the old table "Sales"; renaming
    // the filtered column gives a loss naming both the column and the table.
    const Case cases[] = {
        {"table deleted", [](XLSTable*, std::vector<XLSTable>& all) { all.clear(); },
         "切片器“地区”未保存（它所筛选的表格“Sales”已被删除或改名）\n"},
        {"table renamed", [](XLSTable* t, std::vector<XLSTable>&) { t->Name = t->DisplayName = "Sales2"; },
         "切片器“地区”未保存（它所筛选的表格“Sales”已被删除或改名）\n"},
        {"column renamed", [](XLSTable* t, std::vector<XLSTable>&) { t->Columns[0].Name = "区域"; },
         "切片器“地区”未保存（它所筛选的列“地区”已不在表格“Sales”中）\n"},
    };
    // Each case opens ours.xlsx fresh, so changes never build up from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto changed = TXLSWorkbook::Create();
        ASSERT_EQ(changed->Open(ours.string()), xlsOk);
        auto& list = changed->GetWorksheets().RawItem(1)->Features().Tables();
        ASSERT_EQ(list.size(), 1u);
        // Every case changes only the table model; the slicer data are left as loaded, and the
        // writer has to notice that the target is gone.
        c.Change(&list.front(), list);
        // The index of the case in the array (0, 1, 2) names its file: changed0.xlsx,
        // changed1.xlsx, changed2.xlsx.
        const fs::path out = dir.path() / (std::string("changed") + std::to_string(&c - cases) + ".xlsx");
        ASSERT_EQ(changed->SaveAs(out.string()), xlsOk);
        // The only save loss is the slicer's, so the table changes themselves name nothing.
        EXPECT_EQ(Joined(changed->GetSaveLosses()), c.Loss);
        // The same leftover as with the pivot slicer: only the defined name remains of the slicer.
        EXPECT_EQ(RunScript(kDump, {out.string()}), "names [('Slicer_地区', '#N/A')]\nparts []\n");
        // Beyond the description: the content types no longer mention slicers, no drawing part is
        // written (the frame and its fallback shape go with the slicer), and openpyxl still reads
        // the five cells of column A, header included.
        EXPECT_EQ(RunScript(R"PY(
import sys, zipfile, warnings
warnings.simplefilter("ignore")
from openpyxl import load_workbook
z = zipfile.ZipFile(sys.argv[1])
print("slicer" in z.read("[Content_Types].xml").decode().lower(), [n for n in z.namelist() if "drawing" in n],
      len(load_workbook(sys.argv[1])["数据"]["A"]))
)PY",
                            {out.string()}),
                  "False [] 5\n");
    }
}

} // namespace slicers
