#!/usr/bin/python3
"""Makes lo_chartsheet.xls: sheets "数据" (numbers, C1 =Sheet3!A1+1), "图表1" (a chart sheet: a bar
chart of 数据!$B$1:$B$4) and "Sheet3" (A1 =数据!B2*2), the chart sheet being the active tab.

openpyxl writes the workbook as .xlsx with a chart sheet and LibreOffice saves it as "MS Excel 97"
in a private, temporary profile. LibreOffice writes a chart sheet as a worksheet holding the chart,
so the chart's own substream (its BOF to its EOF, as LibreOffice wrote it) is then made the sheet's
whole substream, with a WINDOW2, and its BOUNDSHEET says "chart". The workbook stream is written
back into the same compound file at its old size (zero bytes after the last EOF).

    make_lo_chartsheet.py OUT.xls

The committed fixture was made with `make_lo_chartsheet.py tests/spreadsheet/data/chartsheet/lo_chartsheet.xls`.
"""
import os, shutil, struct, subprocess, sys, tempfile

import olefile
from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference


def records(data):
    p = 0
    while p + 4 <= len(data):
        rid, n = struct.unpack_from("<HH", data, p)
        yield p, rid, data[p + 4:p + 4 + n]
        p += 4 + n


def substreams(data):
    """(start, end) of every top-level substream, BOF to EOF inclusive, and the nested ones."""
    out, stack = [], []
    for p, rid, body in records(data):
        if rid == 0x0809:
            stack.append(p)
        elif rid == 0x000A and stack:
            start = stack.pop()
            out.append((start, p + 4, len(stack)))
    return out


def to_chart_sheet(data, name):
    parts = substreams(data)
    top = [(s, e) for s, e, depth in parts if depth == 0]
    nested = [(s, e) for s, e, depth in parts if depth == 1]
    globals_end = top[0][1]
    # BOUNDSHEET records of the globals, in order.
    bounds = [(p, body) for p, rid, body in records(data[:globals_end]) if rid == 0x0085]
    names = [body[8:].decode("utf-16-le") if body[7] & 1 else body[8:].decode("latin-1") for p, body in bounds]
    index = names.index(name)
    sheets = top[1:]
    s, e = sheets[index]
    chart = [(cs, ce) for cs, ce in nested if s < cs < e][0]
    body = bytearray(data[chart[0]:chart[1] - 4])
    # A chart sheet's window (selected, as the active tab), then its EOF.
    body += struct.pack("<HH", 0x023E, 18) + struct.pack("<HHHHHHHHH", 0x06B6, 0, 0, 0, 0, 0, 0, 0, 0)
    body += struct.pack("<HH", 0x000A, 0)
    streams = [bytes(data[a:b]) for a, b in sheets]
    streams[index] = bytes(body)
    glob = bytearray(data[:globals_end])
    offset = len(glob)
    for i, (p, b) in enumerate(bounds):
        struct.pack_into("<I", glob, p + 4, offset)
        if i == index:
            glob[p + 4 + 5] = 2
        offset += len(streams[i])
    # The other sheets are not selected, and the chart sheet is the active tab.
    for p, rid, b in records(bytes(glob)):
        if rid == 0x003D:
            struct.pack_into("<HH", glob, p + 4 + 10, index, 0)
            struct.pack_into("<H", glob, p + 4 + 14, 1)
    out = bytes(glob) + b"".join(clear_selected(x) if i != index else x for i, x in enumerate(streams))
    return out


def clear_selected(stream):
    b = bytearray(stream)
    for p, rid, body in records(stream):
        if rid == 0x023E:
            o = struct.unpack_from("<H", b, p + 4)[0] & ~0x0600
            struct.pack_into("<H", b, p + 4, o)
    return bytes(b)


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        for i in range(1, 5):
            ws.append([i, i * 10])
        ws["C1"] = "=Sheet3!A1+1"  # a sheet after the chart sheet
        cs = wb.create_chartsheet("图表1")
        chart = BarChart()
        chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=False)
        cs.add_chart(chart)
        wb.create_sheet("Sheet3")["A1"] = "=数据!B2*2"
        src = os.path.join(tmp, "lo_chartsheet.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        xls = os.path.join(tmp, "lo_chartsheet.xls")
        with olefile.OleFileIO(xls) as ole:
            data = ole.openstream("Workbook").read()
        stream = to_chart_sheet(data, "图表1")
        assert len(stream) <= len(data)
        stream += b"\0" * (len(data) - len(stream))
        with olefile.OleFileIO(xls, write_mode=True) as ole:
            ole.write_stream("Workbook", stream)
        shutil.copyfile(xls, out)


if __name__ == "__main__":
    main()
