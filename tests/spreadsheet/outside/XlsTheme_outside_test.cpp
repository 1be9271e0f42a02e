// An .xls workbook's own theme (its THEME record: a theme package over CONTINUEFRT12 records) and
// its cells' theme and RGB colours (XFEXT records behind the XFCRC checksum of the XF records),
// in a file crafted after the format's documentation over what xlwt writes (no program at hand
// writes either record): read into the model, so that our .xlsx keeps the file's theme and the
// cells' theme colours (openpyxl, and LibreOffice's rendering, show red where the theme says red,
// not the blue of the XF records' palette); our .xls writes both again (the records checked, xlrd
// shows the palette colours resolved with the file's theme) and reads back the same; XFEXT
// records whose XF records another program changed since are named and passed over.
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace xlstheme {

using qmtest::Reader;
namespace fs = std::filesystem;

// argv: the file to write, then "stale" for an XFCRC checksum that no longer matches.
const char* kMakeXls = R"PY(
import sys, struct, io, zipfile, re
import xlwt
from xlwt.CompoundDoc import XlsDoc
from openpyxl.writer.theme import theme_xml

def recs(data):
    out, p = [], 0
    while p + 4 <= len(data):
        rt, n = struct.unpack_from("<HH", data, p)
        out.append([rt, data[p + 4:p + 4 + n]]); p += 4 + n
    return out

def crc32(crc, data):
    for b in data:
        i = ((crc >> 24) ^ b) & 0xFF
        v = i << 24
        for _ in range(8):
            v = ((v << 1) ^ 0xAF) if v & 0x80000000 else (v << 1)
            v &= 0xFFFFFFFF
        crc = ((crc << 8) & 0xFFFFFFFF) ^ v
    return crc

def frt(rt):
    return struct.pack("<HH8x", rt, 0)

def full(ext, kind, tint, value):
    return struct.pack("<HHHhI8x", ext, 20, kind, int(round(tint * 32767)), value)

# The theme: accent 1 red, accent 2 green.
theme = theme_xml.replace('name="Office Theme"', 'name="Red"', 1)
theme = re.sub(r'(<a:accent1>\s*<a:srgbClr val=")[0-9A-Fa-f]{6}', r'\g<1>FF0000', theme)
theme = re.sub(r'(<a:accent2>\s*<a:srgbClr val=")[0-9A-Fa-f]{6}', r'\g<1>00B050', theme)
assert 'FF0000' in theme and '00B050' in theme
pk = io.BytesIO()
with zipfile.ZipFile(pk, "w", zipfile.ZIP_STORED) as z:  # stored: the package needs continuations
    R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/theme/theme/themeManager.xml" ContentType="application/vnd.openxmlformats-officedocument.themeManager+xml"/><Override PartName="/theme/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%sofficeDocument" Target="theme/theme/themeManager.xml"/></Relationships>' % R)
    z.writestr("theme/theme/themeManager.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:themeManager xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>')
    z.writestr("theme/theme/theme1.xml", theme)
    z.writestr("theme/theme/_rels/themeManager.xml.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%stheme" Target="theme1.xml"/></Relationships>' % R)
package = pk.getvalue()

# Cells whose XF records hold a palette colour (blue: not what the theme says) and whose XFEXT
# records hold theme colours, a tint, an RGB colour.
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("表")
ws.write(0, 0, "红", xlwt.easyxf("pattern: pattern solid, fore_colour blue"))
ws.write(1, 0, "浅红", xlwt.easyxf("pattern: pattern solid, fore_colour light_blue"))
ws.write(2, 0, "绿字", xlwt.easyxf("font: colour blue; borders: bottom thin, bottom_colour blue"))
ws.write(3, 0, "RGB", xlwt.easyxf("pattern: pattern solid, fore_colour gray25"))
stream = wb.get_biff_data()
rs = recs(stream)
# The XF numbers of the cells, in order.
bof = [i for i, r in enumerate(rs) if r[0] == 0x0809]
cells = [struct.unpack_from("<H", r[1], 4)[0] for r in rs[bof[1]:] if r[0] in (0x00FD, 0x0204)]
assert len(cells) == 4, cells
xfs = [r[1] for r in rs[:bof[1]] if r[0] == 0x00E0]
crc = 0
for b in xfs: crc = crc32(crc, b)
exts = {cells[0]: [full(4, 3, 0, 4)],
        cells[1]: [full(4, 3, 0.4, 4)],
        cells[2]: [full(13, 3, 0, 5), full(8, 3, -0.25, 5)],
        cells[3]: [full(4, 2, 0, 0xFF563412)]}
if len(sys.argv) > 2 and sys.argv[2] == "stale": crc ^= 1
added = [[0x087C, frt(0x087C) + struct.pack("<HHI", 0, len(xfs), crc)]]
for xf, props in sorted(exts.items()):
    added.append([0x087D, frt(0x087D) + struct.pack("<HHHH", 0, xf, 0, len(props)) + b"".join(props)])
theme_recs = []
body = frt(0x0896) + struct.pack("<I", 0)
room, first = 8224 - len(body), True
rest = package
while first or rest:
    chunk, rest = rest[:room], rest[room:]
    theme_recs.append([0x0896 if first else 0x087F, body + chunk])
    first, body, room = False, frt(0x087F), 8224 - 12
last_xf = max(i for i, r in enumerate(rs[:bof[1]]) if r[0] == 0x00E0)
eof = max(i for i, r in enumerate(rs[:bof[1]]) if r[0] == 0x000A)
out = rs[:last_xf + 1] + added + rs[last_xf + 1:eof] + theme_recs + rs[eof:]
grow = sum(4 + len(r[1]) for r in added + theme_recs)
for r in out:
    if r[0] == 0x0085:
        r[1] = struct.pack("<I", struct.unpack_from("<I", r[1])[0] + grow) + r[1][4:]
data = b"".join(struct.pack("<HH", r[0], len(r[1])) + r[1] for r in out)
XlsDoc().save(sys.argv[1], data)
print(len(package), len(theme_recs))
)PY";

// Our .xlsx: its theme's accents, then each cell's fill, text and bottom line colours as openpyxl
// reads them.
const char* kDumpXlsx = R"PY(
import sys, zipfile, re
from openpyxl import load_workbook
z = zipfile.ZipFile(sys.argv[1])
themes = [n for n in z.namelist() if re.match(r"xl/theme/theme\d+\.xml$", n)]
t = z.read(themes[0]).decode()
acc = lambda k: re.search(r'<a:%s>\s*<a:srgbClr val="([0-9A-Fa-f]{6})"' % k, t).group(1).upper()
print("theme", len(themes), acc("accent1"), acc("accent2"))
ws = load_workbook(sys.argv[1]).worksheets[0]
def col(c):
    if c is None: return None
    if c.type == "theme": return ("theme", c.theme, round(c.tint, 2))
    return (c.type, c.value)
for r in range(1, 5):
    c = ws.cell(r, 1)
    print(c.value, col(c.fill.fgColor) if c.fill.fill_type else None, col(c.font.color) if c.font.color and
          c.font.color.type != "indexed" else None, col(c.border.bottom.color) if c.border.bottom.style else None)
)PY";

// Our .xls: the THEME package's accent 1, whether XFCRC matches the XF records, the XFEXT colours
// by XF, and the palette colours xlrd resolves for the cells' fills and texts.
const char* kDumpXls = R"PY(
import sys, struct, io, zipfile, re, olefile, xlrd
data = olefile.OleFileIO(sys.argv[1]).openstream("Workbook").read()
def crc32(crc, data):
    for b in data:
        v = (((crc >> 24) ^ b) & 0xFF) << 24
        for _ in range(8):
            v = (((v << 1) ^ 0xAF) if v & 0x80000000 else (v << 1)) & 0xFFFFFFFF
        crc = ((crc << 8) & 0xFFFFFFFF) ^ v
    return crc
p, xfs, theme, crc, ext, parts = 0, [], b"", None, {}, 0
while p + 4 <= len(data):
    rt, n = struct.unpack_from("<HH", data, p)
    body = data[p + 4:p + 4 + n]
    p += 4 + n
    if rt == 0x0809 and xfs: break
    if rt == 0x00E0: xfs.append(body)
    if rt == 0x087C: crc = struct.unpack_from("<HI", body, 14)
    if rt in (0x0896, 0x087F):
        assert body[:2] == struct.pack("<H", rt)
        theme += body[16:] if rt == 0x0896 else body[12:]
        parts += 1
    if rt == 0x087D:
        xf, count = struct.unpack_from("<H2xH", body, 14)
        props, q = [], 20
        for _ in range(count):
            t, cb, kind, tint, value = struct.unpack_from("<HHHhI", body, q)
            props.append((t, kind, round(tint / 32767, 2), hex(value)))
            q += cb
        ext[xf] = props
c = 0
for b in xfs: c = crc32(c, b)
xml = zipfile.ZipFile(io.BytesIO(theme)).read("theme/theme/theme1.xml").decode()
print("theme records", parts, re.search(r'<a:accent1>\s*<a:srgbClr val="(\w+)"', xml).group(1))
print("xfcrc", crc == (len(xfs), c))
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = book.sheet_by_index(0)
for r in range(4):
    x = book.xf_list[s.cell_xf_index(r, 0)]
    print(s.cell_value(r, 0), ext.get(s.cell_xf_index(r, 0)),
          book.colour_map.get(x.background.pattern_colour_index),
          book.colour_map.get(book.font_list[x.font_index].colour_index))
)PY";

// LibreOffice's rendering: the fills it writes for what it read (RGB, or theme colours resolved with
// the theme it wrote).
const char* kRendered = R"PY(
import sys, zipfile, re
from openpyxl import load_workbook
z = zipfile.ZipFile(sys.argv[1])
slots = ["lt1", "dk1", "lt2", "dk2"] + ["accent%d" % i for i in range(1, 7)]
ws = load_workbook(sys.argv[1]).worksheets[0]
for r in (1, 4):
    c = ws.cell(r, 1).fill.fgColor
    if c.type == "theme":
        t = z.read([n for n in z.namelist() if re.match(r"xl/theme/theme\d+\.xml$", n)][0]).decode()
        print(re.search(r'<a:%s>\s*<a:\w+Clr (?:val="\w+" )?(?:lastClr|val)="(\w+)"' % slots[c.theme], t).group(1))
    else:
        print(c.rgb[2:])
)PY";

TEST(XlsThemeOutside, TheFilesThemeAndCellColoursGoThroughXlsxAndXls) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::Xlrd, Reader::Olefile, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path crafted = dir.path() / "crafted.xls", stale = dir.path() / "stale.xls",
                   ours = dir.path() / "ours.xlsx", oursXls = dir.path() / "ours.xls",
                   again = dir.path() / "again.xlsx", lo = dir.path() / "lo";
    qmtest::PythonOutput(kMakeXls, {crafted.string()});
    qmtest::PythonOutput(kMakeXls, {stale.string(), "stale"});

    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(crafted.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    const std::string expected = "theme 1 FF0000 00B050\n"
                                 "红 ('theme', 4, 0.0) None None\n"
                                 "浅红 ('theme', 4, 0.4) None None\n"
                                 "绿字 None ('theme', 5, 0.0) ('theme', 5, -0.25)\n"
                                 "RGB ('rgb', 'FF123456') None None\n";
    EXPECT_EQ(qmtest::PythonOutput(kDumpXlsx, {ours.string()}), expected);

    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::PythonOutput(kRendered, {qmtest::Converted(ours, lo, "xlsx").string()}), "FF0000\n123456\n");

    // Our .xls: the theme and the colours again, the palette colours resolved with the theme.
    ASSERT_EQ(wb->SaveAs(oursXls.string()), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    const std::string records = qmtest::PythonOutput(kDumpXls, {oursXls.string()});
    EXPECT_NE(records.find("theme records 1 FF0000\nxfcrc True\n"), std::string::npos) << records;
    EXPECT_NE(records.find("红 [(4, 3, 0.0, '0x4')] (255, 0, 0) "), std::string::npos) << records;
    EXPECT_NE(records.find("RGB [(4, 2, 0.0, '0xff563412')] "), std::string::npos) << records;
    EXPECT_NE(records.find("绿字 [(8, 3, -0.25, '0x5'), (13, 3, 0.0, '0x5')] None "), std::string::npos) << records;
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(oursXls.string()), xlsOk);
    EXPECT_TRUE(back->GetLoadLosses().empty()) << qmtest::Joined(back->GetLoadLosses());
    ASSERT_EQ(back->SaveAs(again.string()), xlsOk);
    EXPECT_EQ(qmtest::PythonOutput(kDumpXlsx, {again.string()}), expected);

    // From our .xlsx (the theme a kept part) through .xls and back: the same.
    auto fromXlsx = TXLSWorkbook::Create();
    ASSERT_EQ(fromXlsx->Open(ours.string()), xlsOk);
    ASSERT_EQ(fromXlsx->SaveAs((dir.path() / "via.xls").string()), xlsOk);
    EXPECT_TRUE(fromXlsx->GetSaveLosses().empty()) << qmtest::Joined(fromXlsx->GetSaveLosses());
    auto via = TXLSWorkbook::Create();
    ASSERT_EQ(via->Open((dir.path() / "via.xls").string()), xlsOk);
    EXPECT_TRUE(via->GetLoadLosses().empty()) << qmtest::Joined(via->GetLoadLosses());
    ASSERT_EQ(via->SaveAs((dir.path() / "via.xlsx").string()), xlsOk);
    EXPECT_EQ(qmtest::PythonOutput(kDumpXlsx, {(dir.path() / "via.xlsx").string()}), expected);

    // XF records changed since their XFEXT records were written: the palette colours stand, named.
    auto old = TXLSWorkbook::Create();
    ASSERT_EQ(old->Open(stale.string()), xlsOk);
    EXPECT_EQ(qmtest::Joined(old->GetLoadLosses()),
              "文件中的单元格的主题颜色和 RGB 颜色（格式记录已被其他程序改动）未读入\n");
    ASSERT_EQ(old->SaveAs((dir.path() / "stale.xlsx").string()), xlsOk);
    const std::string staleDump = qmtest::PythonOutput(kDumpXlsx, {(dir.path() / "stale.xlsx").string()});
    EXPECT_NE(staleDump.find("红 ('indexed', 12) None None\n"), std::string::npos) << staleDump;
}

} // namespace xlstheme
