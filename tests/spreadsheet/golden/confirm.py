#!/usr/bin/python3
"""Confirms the golden .xls files with outside readers before they are checked in (and again in the
outside suite): olefile opens each container in strict mode, xlrd reads every cell and format (its
reading is kept beside each file as <name>.txt and must not change), and LibreOffice converts all
files to .xlsx in one start, whose values openpyxl reads and must agree with xlrd's.

    /usr/bin/python3 tests/spreadsheet/golden/confirm.py [--update] [folder]

--update writes the <name>.txt readings instead of comparing them: read their diff before committing.
"""
import datetime
import glob
import os
import subprocess
import sys
import tempfile

import olefile
import openpyxl
import xlrd


def xlrd_reading(path):
    """What xlrd sees, as lines: globals, sheets, cells with their formats."""
    b = xlrd.open_workbook(path, formatting_info=True)
    out = ["datemode %d" % b.datemode, "sheets %d" % b.nsheets]
    values = {}
    for si, s in enumerate(b.sheets()):
        out.append("sheet %d %s visibility %d rows %d cols %d" % (si, s.name, s.visibility, s.nrows, s.ncols))
        out.append("  merged %s" % sorted(s.merged_cells))
        out.append("  frozen %d %d %d" % (s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos))
        for r, info in sorted(s.rowinfo_map.items()):
            out.append("  row %d height %d hidden %d" % (r, info.height, info.hidden))
        for c, info in sorted(s.colinfo_map.items()):
            out.append("  col %d width %d hidden %d" % (c, info.width, info.hidden))
        for r in range(s.nrows):
            for c in range(s.ncols):
                cell = s.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                v = cell.value
                if cell.ctype == xlrd.XL_CELL_DATE:
                    v = datetime.datetime(*xlrd.xldate_as_tuple(v, b.datemode)).date().isoformat()
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    v = repr(v)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    v = bool(v)
                elif cell.ctype == xlrd.XL_CELL_TEXT and len(v) > 60:
                    v = "%s... (%d characters)" % (v[:20], len(v))
                x = b.xf_list[cell.xf_index]
                f = b.font_list[x.font_index]
                out.append("  %s%d type %d %s | font %s %d %d %d | fill %d %s | border %d %d %d %d | align %d %d wrap %d | fmt %s"
                           % (xlrd.colname(c), r + 1, cell.ctype, v, f.name, f.height, f.weight, f.italic,
                              x.background.fill_pattern, b.colour_map.get(x.background.pattern_colour_index),
                              x.border.top_line_style, x.border.bottom_line_style, x.border.left_line_style,
                              x.border.right_line_style, x.alignment.hor_align, x.alignment.vert_align,
                              x.alignment.text_wrapped, b.format_map[x.format_key].format_str))
                if cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_DATE):
                    values[(s.name, r, c)] = normal(cell.value if cell.ctype != xlrd.XL_CELL_DATE else
                                                    datetime.datetime(*xlrd.xldate_as_tuple(cell.value, b.datemode)))
    return out, values


def normal(v):
    """A value as both readers can agree on it."""
    if isinstance(v, bool):
        return float(v)
    if isinstance(v, (int, float)):
        return float(v)
    if isinstance(v, datetime.datetime):
        return v.date().isoformat()
    return v


def openpyxl_values(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    values = {}
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None and cell.value != "":
                    values[(ws.title, cell.row - 1, cell.column - 1)] = normal(cell.value)
    return values


def main(argv):
    update = "--update" in argv
    args = [a for a in argv if a != "--update"]
    folder = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    files = sorted(glob.glob(os.path.join(folder, "*.xls")))
    if not files:
        print("no .xls files in", folder)
        return 1
    failures = []
    readings = {}
    for path in files:
        name = os.path.basename(path)
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
        streams = ["/".join(e) for e in ole.listdir()]
        if streams != ["Workbook"]:
            failures.append("%s: streams %s" % (name, streams))
        ole.close()
        lines, values = xlrd_reading(path)
        readings[path] = values
        txt = os.path.splitext(path)[0] + ".txt"
        text = "\n".join(lines) + "\n"
        if update:
            with open(txt, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            with open(txt, encoding="utf-8") as f:
                expected = f.read()
            if expected != text:
                got = text.splitlines()
                want = expected.splitlines()
                first = next((i for i in range(max(len(got), len(want)))
                              if i >= len(got) or i >= len(want) or got[i] != want[i]), 0)
                failures.append("%s: xlrd reads line %d as %r, expected %r" % (
                    name, first + 1, got[first] if first < len(got) else None,
                    want[first] if first < len(want) else None))

    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        run = subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                              "--convert-to", "xlsx", "--outdir", tmp] + files,
                             cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        for path in files:
            name = os.path.basename(path)
            xlsx = os.path.join(tmp, os.path.splitext(name)[0] + ".xlsx")
            if not os.path.exists(xlsx):
                failures.append("%s: LibreOffice did not convert it: %s" % (name, run.stdout.decode(errors="replace")))
                continue
            theirs = openpyxl_values(xlsx)
            ours = readings[path]
            for key in sorted(set(ours) | set(theirs), key=str):
                a, b = ours.get(key), theirs.get(key)
                if isinstance(a, float) and isinstance(b, float) and abs(a - b) <= 1e-9 * max(1.0, abs(a)):
                    continue
                if a != b:
                    failures.append("%s: %s!%s%d: xlrd %r, LibreOffice %r" % (
                        name, key[0], xlrd.colname(key[2]), key[1] + 1, a, b))
                    break

    for f in failures:
        print("FAILED", f)
    if not failures:
        print("confirmed:", " ".join(os.path.basename(f) for f in files))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
