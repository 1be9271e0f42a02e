#!/usr/bin/python3
"""Makes tests/spreadsheet/data/formula_golden.tsv: the token bytes LibreOffice writes into .xls
for a fixed list of formulas, normalised to the choices this library makes (Int written as
Num, AttrSum as SUM, other Attr tokens dropped, 8-bit strings widened, array reserved bytes 0).

Usage: scripts/xls_formula_golden.py [OUT.tsv]   (needs soffice, python3-openpyxl, python3-olefile)

The workbook: sheets Sheet1, Sheet2, "My Sheet"; the formulas stand in Sheet1 column E from row
1 down, in list order (so external-sheet entries are made in the same order by both writers);
the array formulas stand where ARRAYS says.
"""
import os
import struct
import subprocess
import sys
import tempfile

import olefile
import openpyxl

# Formula texts as this library writes them (";" between arguments).
FORMULAS = [
    '1+2', '"ab"', '"中文"', 'SUM(A:A)', 'IF(A1>2;B1;B2)', 'SUMPRODUCT(A1:A3;C1:C3)', 'COLUMN(C1)',
    'A1:A70000', 'A70000', 'ROW()', 'IF(FALSE;1)', 'ISBLANK(A10)', 'ROWS(A1:B5)', 'VLOOKUP(2;A1:B3;2)',
    'COUNTIF(A5:A8;"a*")', 'ABS(A1)', '$A$1+A1', 'Sheet2!B3', "'My Sheet'!A1", "SUM(Sheet2:'My Sheet'!A1)",
    'COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;1)', '1&2+9', '2=2=TRUE', '-2^2', '50%', 'A1*C1-B1/2',
    'MAX(A1:A3;C1:C3)', 'AVERAGE(A1:A3)', 'ROUND(1.005;2)', 'INT(-2.5)', 'MOD(-5;3)', 'LEN("中文ab")',
    'MID("中文abc";2;2)', 'CONCATENATE("a";1;TRUE)', '"x"&1/3', 'SUMIF(A1:A3;">2";C1:C3)',
    'VLOOKUP(2;A1:B3;2;FALSE)', 'WEEKDAY(DATE(2024;1;7))', 'TEXT(45292;"yyyy""年""m""月""d""日""")',
    'NPV(0.1;100;200)', 'INDEX(A1:C3;2;2)', 'MATCH(3;A1:A3;0)', 'CHOOSE(2;A1;B1;C1)', 'A1:A3',
    'SUM($A$1:$C$3)', 'SUM(3:3)', 'IF(A1<>"";A1;"")', 'AND(A1>1;C1<10)', 'Sheet2!B3+Sheet2!A1',
    'RANDBETWEEN(1;6)', 'SQRTPI(2)', 'LOWER(UPPER("Ab"))', 'SUM(A1:A3)/COUNT(A1:A3)', '(1+2)*3',
]
# Array formulas: (first cell, last cell, text).
ARRAYS = [('E60', 'E60', 'SUM(A1:A3*C1:C3)'), ('F1', 'F3', 'A1:A3*2')]


def lo_text(f):
    """Our text in the syntax .xlsx carries: "," between arguments (not inside strings)."""
    out, quoted = [], False
    for c in f:
        if c == '"':
            quoted = not quoted
        out.append(',' if c == ';' and not quoted else c)
    return ''.join(out)


def cell_name(ref):
    col = ''.join(c for c in ref if c.isalpha())
    row = int(''.join(c for c in ref if c.isdigit()))
    n = 0
    for c in col:
        n = n * 26 + ord(c) - 64
    return row - 1, n - 1


def build(path):
    wb = openpyxl.Workbook()
    s1 = wb.active
    s1.title = 'Sheet1'
    s2 = wb.create_sheet('Sheet2')
    s3 = wb.create_sheet('My Sheet')
    for i, v in enumerate([2, 3, 4]):
        s1.cell(i + 1, 1, v)
        s1.cell(i + 1, 3, v + 3)
    for i, v in enumerate(['a', 'b', 'c']):
        s1.cell(i + 1, 2, v)
    s2['B3'] = 10
    s3['A1'] = 1
    for i, f in enumerate(FORMULAS):
        s1.cell(i + 1, 5, '=' + lo_text(f))
    for first, last, f in ARRAYS:
        s1[first] = '=' + lo_text(f)
        s1.formula_attributes[first] = {'t': 'array', 'ref': first + ':' + last}
    wb.save(path)


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, n = struct.unpack_from('<HH', stream, pos)
        yield rid, stream[pos + 4:pos + 4 + n]
        pos += 4 + n


SIZES = {0x17: None, 0x19: None, 0x1C: 2, 0x1D: 2, 0x1E: 3, 0x1F: 9, 0x20: 8, 0x21: 3, 0x22: 4, 0x23: 5,
         0x24: 5, 0x25: 9, 0x29: None, 0x2A: 5, 0x2B: 9, 0x2C: 5, 0x2D: 9, 0x39: 7, 0x3A: 7, 0x3B: 11,
         0x3C: 7, 0x3D: 11}


def normalise(blob):
    """cce-prefixed tokens (+ trailer) -> the same in this library's choices."""
    cce = struct.unpack_from('<H', blob, 0)[0]
    toks, trailer = blob[2:2 + cce], blob[2 + cce:]
    out = bytearray()
    arrays = 0
    p = 0
    while p < len(toks):
        t = toks[p]
        base = (t & 0x1F) | 0x20 if t >= 0x20 else t
        if t < 0x17:
            out.append(t)
            p += 1
        elif t == 0x17:
            n, opt = toks[p + 1], toks[p + 2]
            raw = toks[p + 3:p + 3 + n * (2 if opt & 1 else 1)]
            text = raw.decode('utf-16-le') if opt & 1 else raw.decode('latin-1')
            out += bytes([0x17, n, 1]) + text.encode('utf-16-le')
            p += 3 + len(raw)
        elif t == 0x19:
            opt = toks[p + 1]
            size = 4 + (2 * (struct.unpack_from('<H', toks, p + 2)[0] + 1) if opt & 0x04 else 0)
            if opt & 0x10:
                out += bytes([0x42, 1, 4, 0])
            p += size
        elif t == 0x1E:
            out += bytes([0x1F]) + struct.pack('<d', float(struct.unpack_from('<H', toks, p + 1)[0]))
            p += 3
        elif base == 0x20:
            out += bytes([t]) + bytes(7)
            arrays += 1
            p += 8
        elif base == 0x29:
            n = struct.unpack_from('<H', toks, p + 1)[0]
            out += toks[p:p + 3]
            p += 3
        elif base in (0x2A, 0x2B, 0x3C, 0x3D):
            # Error references: only the id (and the sheet index of 3-D ones) means anything.
            size = SIZES[base]
            keep = 3 if base >= 0x3C else 1
            out += toks[p:p + keep] + bytes(size - keep)
            p += size
        else:
            size = SIZES[base]
            out += toks[p:p + size]
            p += size
    tail = bytearray()
    q = 0
    for _ in range(arrays):
        cols, rows = trailer[q] + 1, struct.unpack_from('<H', trailer, q + 1)[0] + 1
        tail += trailer[q:q + 3]
        q += 3
        for _ in range(rows * cols):
            kind = trailer[q]
            if kind == 2:
                n, opt = struct.unpack_from('<HB', trailer, q + 1)
                raw = trailer[q + 4:q + 4 + n * (2 if opt & 1 else 1)]
                text = raw.decode('utf-16-le') if opt & 1 else raw.decode('latin-1')
                tail += bytes([2]) + struct.pack('<HB', n, 1) + text.encode('utf-16-le')
                q += 4 + len(raw)
            else:
                tail += trailer[q:q + 9]
                q += 9
    return struct.pack('<H', len(out)) + bytes(out) + bytes(tail)


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), '..', 'tests', 'spreadsheet', 'data', 'formula_golden.tsv')
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, 'golden.xlsx')
        build(src)
        subprocess.run(['soffice', '--headless', '--norestore', '-env:UserInstallation=file://' + d + '/profile',
                        '--convert-to', 'xls', '--outdir', d, src], check=True, capture_output=True, timeout=300)
        stream = olefile.OleFileIO(os.path.join(d, 'golden.xls')).openstream('Workbook').read()
    sheet = 0
    cells, arrays, glob = {}, {}, {}
    for rid, body in records(stream):
        if rid == 0x0809 and struct.unpack_from('<H', body, 2)[0] == 0x10:
            sheet += 1
        if sheet == 0 and rid in (0x0017, 0x01AE):
            glob.setdefault(rid, []).append(body.hex(' ').upper())
        if sheet == 1 and rid == 0x0006:
            row, col = struct.unpack_from('<HH', body, 0)
            cells[(row, col)] = normalise(body[20:])
            last = (row, col)
        if sheet == 1 and rid == 0x0221:
            arrays[last] = body[:12].hex(' ').upper() + ' ' + normalise(body[12:]).hex(' ').upper()
    lines = ['# kind\trow\tcolumn\tformula\tLibreOffice bytes (normalised)']
    for i, f in enumerate(FORMULAS):
        b = cells.get((i, 4))
        lines.append('cell\t%d\t4\t%s\t%s' % (i, f, b.hex(' ').upper() if b else '-'))
    for first, last, f in ARRAYS:
        r1, c1 = cell_name(first)
        r2, c2 = cell_name(last)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                b = cells.get((r, c))
                lines.append('member\t%d\t%d\t%s\t%s' % (r, c, f, b.hex(' ').upper() if b else '-'))
        lines.append('array\t%d\t%d\t%s\t%s\t%d\t%d' % (r1, c1, f, arrays.get((r1, c1), '-'), r2, c2))
    for rid, bodies in sorted(glob.items()):
        for b in bodies:
            lines.append('global\t%d\t0\t-\t%s' % (rid, b))
    with open(out_path, 'w', encoding='utf-8') as fh:
        fh.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
