#!/usr/bin/python3
"""Makes surface.xlsx and lo_surface.xls: surface charts (flat, 3-D wireframe, 3-D filled and
shaded) and bar-of-pie / pie-of-pie charts (split by value, by position, by chosen points with
red series lines) of one sheet "数据" (A1:D5: a header row, four rows of three numbers).

openpyxl writes surface.xlsx. LibreOffice saves it as "MS Excel 97" in a private, temporary
profile, but writes a surface as 3-D columns and a bar-of-pie as a plain pie; so each chart's
type record is then put right as a spreadsheet program writes it: BAR becomes SURF (and the
series' bar-shape formats go), PIE becomes BOPOP with BOPOPCUSTOM for chosen points, and the
third pie gets its series lines (CRTLINE 2 and a LINEFORMAT). The workbook stream is written
back into the same compound file at its old size (zero bytes after the last EOF).

    make_lo_surface.py OUT_DIR

The committed fixtures were made with `make_lo_surface.py tests/spreadsheet/data/charts`.
"""
import os, shutil, struct, subprocess, sys, tempfile

import olefile
from openpyxl import Workbook
from openpyxl.chart import ProjectedPieChart, Reference, SurfaceChart, SurfaceChart3D
from openpyxl.chart.pie_chart import CustomSplit

# (SURF flags) or (pst, fAutoSplit, split, iSplitPos, pcSplitPercent, pcPie2Size, pcGap, value, points,
# series lines) per chart, in the order the sheet holds them.
SURFACES = [1, 0, 3]
OF_PIES = [(1, 0, 1, 0, 0, 75, 150, 10.0, None, False),
           (2, 0, 0, 2, 0, 60, 100, 0.0, None, False),
           (1, 0, 3, 0, 0, 50, 150, 0.0, [0, 2], True)]


def build(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "数据"
    ws.append(["地区", "一", "二", "三"])
    for row in [["甲", 10, 7, 3], ["乙", 14, 9, 5], ["丙", 9, 12, 8], ["丁", 17, 8, 11]]:
        ws.append(row)
    data = Reference(ws, min_col=2, max_col=4, min_row=1, max_row=5)
    cats = Reference(ws, min_col=1, min_row=2, max_row=5)
    flat = SurfaceChart()
    flat.title = "等高"
    wire = SurfaceChart3D()
    wire.wireframe = True
    solid = SurfaceChart3D()
    solid.view3D.rotX = 30
    solid.view3D.rotY = 40
    for chart, at in [(flat, "F2"), (wire, "F20"), (solid, "F38")]:
        chart.add_data(data, titles_from_data=True)
        chart.set_categories(cats)
        ws.add_chart(chart, at)
    by_value = ProjectedPieChart()
    by_value.type = "pie"
    by_value.splitType = "val"
    by_value.splitPos = 10
    by_position = ProjectedPieChart()
    by_position.type = "bar"
    by_position.splitType = "pos"
    by_position.splitPos = 2
    by_position.secondPieSize = 60
    by_position.gapWidth = 100
    chosen = ProjectedPieChart()
    chosen.type = "pie"
    chosen.splitType = "cust"
    chosen.custSplit = CustomSplit(secondPiePt=[0, 2])
    chosen.secondPieSize = 50
    for chart, at, col in [(by_value, "P2", 2), (by_position, "P20", 3), (chosen, "P38", 4)]:
        chart.add_data(Reference(ws, min_col=col, min_row=1, max_row=5), titles_from_data=True)
        chart.set_categories(cats)
        ws.add_chart(chart, at)
    wb.save(path)


def records(data):
    p = 0
    while p + 4 <= len(data):
        rid, n = struct.unpack_from("<HH", data, p)
        yield rid, data[p + 4:p + 4 + n]
        p += 4 + n


def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def retype(data):
    out, charts, depth, skip = [], -1, 0, None
    kind, group = None, None  # the chart's wanted type; the depth its chart group's block closes to
    for rid, body in records(data):
        if rid == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x20:
            charts += 1
            kind = ("surf", SURFACES[charts]) if charts < 3 else ("pie", OF_PIES[charts - 3])
            depth, group = 0, None
        if rid == 0x1033:
            depth += 1
        if rid == 0x1034:
            depth -= 1
        if skip is not None:
            # A surface series' DATAFORMAT block (its bar shape) left out, BEGIN to END.
            if rid == 0x1034 and depth == skip:
                skip = None
            continue
        if kind and kind[0] == "surf" and rid == 0x1006:
            skip = depth
            continue
        if kind and kind[0] == "surf" and rid == 0x1017:
            out.append(rec(0x103F, struct.pack("<H", kind[1])))
            continue
        if kind and kind[0] == "pie" and rid == 0x1019:
            pst, auto, split, pos, pct, size, gap, value, points, _ = kind[1]
            out.append(rec(0x1061, struct.pack("<BBHhHHHdH", pst, auto, split, pos, pct, size, gap, value, 0)))
            if points:
                bits = max(points) + 1
                mask = bytearray((bits + 7) // 8)
                for p in points:
                    mask[p // 8] |= 1 << (p % 8)
                out.append(rec(0x1067, struct.pack("<H", bits) + bytes(mask)))
            continue
        if rid == 0x1014:
            group = depth
        if kind and kind[0] == "pie" and kind[1][9] and rid == 0x1034 and depth == group:
            # The chart group's END: its series lines, red and thin, before it.
            out.append(rec(0x101C, struct.pack("<H", 2)))
            out.append(rec(0x1007, bytes([0xFF, 0, 0, 0]) + struct.pack("<HhHH", 0, 0, 0, 10)))
            group = None
        out.append(rec(rid, body))
        if rid == 0x000A:
            kind = None
    return b"".join(out)


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "surface.xlsx")
        build(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        xls = os.path.join(tmp, "surface.xls")
        with olefile.OleFileIO(xls) as ole:
            data = ole.openstream("Workbook").read()
        stream = retype(data)
        assert len(stream) <= len(data)
        stream += b"\0" * (len(data) - len(stream))
        with olefile.OleFileIO(xls, write_mode=True) as ole:
            ole.write_stream("Workbook", stream)
        shutil.copyfile(src, os.path.join(out, "surface.xlsx"))
        shutil.copyfile(xls, os.path.join(out, "lo_surface.xls"))


if __name__ == "__main__":
    main()
