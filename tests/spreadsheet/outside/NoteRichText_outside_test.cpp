// Notes whose text runs in several fonts, from a workbook another program wrote: the runs go
// through our .xlsx (the comments part read back as XML) and our .xls (read by xlrd, and by
// LibreOffice saved again as .xlsx), both ways; phonetic guides we can't hold are named.
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace note_rich_text_outside_test {

namespace noteruns {

// An openpyxl workbook whose first note is then given runs as a spreadsheet program writes them
// (openpyxl writes notes plain): a plain start, then bold, italic with a colour and a character
// of two UTF-16 units, single and double underline, strike, sizes and font names; the cell's
// text gets a phonetic guide.
const char* kMake = R"PY(
import sys, zipfile, re
from openpyxl import Workbook
from openpyxl.comments import Comment
wb = Workbook()
ws = wb.active
ws["A1"] = "金额"
ws["A1"].comment = Comment("x", "会计")
ws["B2"] = 5
ws["B2"].comment = Comment("plain", "出纳")
src = sys.argv[1] + ".tmp"
wb.save(src)
def rpr(inner):
    return "<rPr>" + inner + "</rPr>"
runs = [
    ("", "开头 "),
    (rpr('<b/><sz val="9"/><color indexed="81"/><rFont val="Tahoma"/><family val="2"/>'), "粗体"),
    (rpr('<i/><sz val="12"/><color rgb="FFFF0000"/><rFont val="宋体"/><charset val="134"/>'), "斜体红\U0001F600"),
    (rpr('<u/><sz val="10"/><rFont val="Arial"/>'), "单下划线"),
    (rpr('<u val="double"/><strike/><sz val="14"/><color rgb="FF0000FF"/><rFont val="Arial"/>'), "双线删除"),
    (rpr('<b/><i/><sz val="8"/><rFont val="Times New Roman"/>'), " end"),
]
body = "".join("<r>%s<t xml:space=\"preserve\">%s</t></r>" % (p, t) if p else "<t xml:space=\"preserve\">%s</t>" % t for p, t in runs)
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if re.match(r"xl/comments/comment\d+\.xml", item.filename):
            s = data.decode()
            s = re.sub(r'(<comment ref="A1"[^>]*>)<text>.*?</text>', lambda m: m.group(1) + "<text>" + body + "</text>", s, flags=re.S)
            data = s.encode()
        if item.filename == "xl/worksheets/sheet1.xml":
            s = data.decode()
            n = s.count("</t></is>")
            s = s.replace("</t></is>", '</t><rPh sb="0" eb="2"><t>jīn é</t></rPh>'
                          '<phoneticPr fontId="1" type="noConversion"/></is>')
            assert n == 1, s
            data = s.encode()
        zout.writestr(item, data)
)PY";

// Each note of an .xlsx: its text in stretches of one look (name, size, bold, italic, underline,
// strike, colour), "default" for the workbook's plain font.
const char* kDumpXlsx = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
from openpyxl.styles.colors import COLOR_INDEX
NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
z = zipfile.ZipFile(sys.argv[1])
names = sorted(n for n in z.namelist() if re.match(r"xl/comments.*\.xml$", n))
styles = ET.fromstring(z.read("xl/styles.xml"))
f0 = styles.find(NS + "fonts")[0]
def val(el, tag, default=None):
    e = el.find(NS + tag)
    if e is None: return default
    return e.get("val", "1")
def props(rpr, name_tag):
    if rpr is None: return None
    name = val(rpr, name_tag) or "-"
    size = float(val(rpr, "sz", "11"))
    on = lambda t: val(rpr, t, "0") not in ("0", "false")
    u = val(rpr, "u", "none")
    u = "single" if u == "1" else u
    c = rpr.find(NS + "color")
    color = "auto"
    if c is not None:
        if c.get("rgb"): color = c.get("rgb")[-6:].upper()
        elif c.get("indexed") is not None and int(c.get("indexed")) < 64: color = COLOR_INDEX[int(c.get("indexed"))][-6:].upper()
        elif c.get("theme") == "1": color = "auto"
        elif c.get("theme") is not None: color = "theme" + c.get("theme")
    return (name, "%g" % size, "b" if on("b") else "", "i" if on("i") else "", "u=" + u, "s" if on("strike") else "", color)
default = props(f0, "name")
# Looks only: font names left out (LibreOffice names the font it drew with), an automatic colour
# as the black it shows.
looks = len(sys.argv) > 2
def shown(p):
    if not looks: return "default" if p == default else " ".join(x for x in p if x)
    return " ".join(x for x in p[1:-1] if x) + " " + ("000000" if p[-1] == "auto" else p[-1])
for n in names:
    root = ET.fromstring(z.read(n))
    for c in root.iter(NS + "comment"):
        segs = []
        for child in c.find(NS + "text"):
            if child.tag == NS + "t":
                segs.append([child.text or "", default])
            elif child.tag == NS + "r":
                p = props(child.find(NS + "rPr"), "rFont") or default
                t = "".join(x.text or "" for x in child.findall(NS + "t"))
                segs.append([t, p])
        merged = []
        for t, p in segs:
            if not t: continue
            if merged and shown(merged[-1][1]) == shown(p): merged[-1][0] += t
            else: merged.append([t, p])
        print(c.get("ref"))
        for t, p in merged:
            print(" ", repr(t), shown(p))
)PY";

// The same of an .xls, as xlrd reads its notes' runs and fonts.
const char* kDumpXls = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
def props(fx):
    f = book.font_list[fx]
    u = {0: "none", 1: "single", 2: "double", 0x21: "singleAccounting", 0x22: "doubleAccounting"}.get(f.underline_type, "?")
    rgb = book.colour_map.get(f.colour_index)
    color = "auto" if rgb is None else "%02X%02X%02X" % rgb
    return (f.name, "%g" % (f.height / 20), "b" if f.weight >= 700 else "", "i" if f.italic else "", "u=" + u, "s" if f.struck_out else "", color)
default = props(0)
for (r, c), note in sorted(sh.cell_note_map.items()):
    print(xlrd.cellname(r, c))
    units = note.text.encode("utf-16-le")
    runs = note.rich_text_runlist or [(0, 0)]
    merged = []
    for k, (off, fx) in enumerate(runs):
        end = runs[k + 1][0] if k + 1 < len(runs) else len(units) // 2
        t = units[2 * off:2 * end].decode("utf-16-le")
        p = props(fx)
        if not t: continue
        if merged and merged[-1][1] == p: merged[-1][0] += t
        else: merged.append([t, p])
    for t, p in merged:
        print(" ", repr(t), "default" if p == default else " ".join(x for x in p if x))
)PY";

const char* kOpenpyxlText = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
for ref in ("A1", "B2"):
    print(ref, repr(ws[ref].comment.text), ws[ref].comment.author)
)PY";

} // namespace noteruns

TEST(NoteRichTextOutside, RunsKeptThroughXlsxAndXlsBothWays) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const std::filesystem::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                                xls = dir.path() / "ours.xls", again = dir.path() / "again.xls",
                                back = dir.path() / "back.xlsx", lo = dir.path() / "lo";
    qmtest::PythonOutput(noteruns::kMake, {foreign.string()});
    const std::string source = qmtest::PythonOutput(noteruns::kDumpXlsx, {foreign.string()});
    ASSERT_NE(source.find("'双线删除' Arial 14 u=double s 0000FF"), std::string::npos) << source;

    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    // The phonetic guide is the one thing the model has no place for.
    EXPECT_EQ(qmtest::Joined(wb->GetLoadLosses()), "单元格文字的注音（拼音指南）未读入，文字已保留\n");
    const TXLSComment* note = wb->GetWorksheets().RawItem(1)->Comments().Find(0, 0);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->GetRuns().size(), 6u);

    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kDumpXlsx, {ours.string()}), source);
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kOpenpyxlText, {ours.string()}),
              qmtest::PythonOutput(noteruns::kOpenpyxlText, {foreign.string()}));

    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kDumpXls, {xls.string()}), source);
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({xls}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    // LibreOffice names the fonts it drew with: there the looks are compared.
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kDumpXlsx, {qmtest::Converted(xls, lo, "xlsx").string(), "looks"}),
              qmtest::PythonOutput(noteruns::kDumpXlsx, {foreign.string(), "looks"}));

    // Our .xls read back: to .xls and to .xlsx.
    auto fromXls = TXLSWorkbook::Create();
    ASSERT_EQ(fromXls->Open(xls.string()), xlsOk);
    EXPECT_TRUE(fromXls->GetLoadLosses().empty()) << qmtest::Joined(fromXls->GetLoadLosses());
    ASSERT_EQ(fromXls->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kDumpXls, {again.string()}), source);
    ASSERT_EQ(fromXls->SaveAsFormat(back.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(fromXls->GetSaveLosses().empty()) << qmtest::Joined(fromXls->GetSaveLosses());
    EXPECT_EQ(qmtest::PythonOutput(noteruns::kDumpXlsx, {back.string()}), source);
}

} // namespace note_rich_text_outside_test
