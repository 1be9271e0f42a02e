#!/usr/bin/python3
"""Makes tests/spreadsheet/data/function_ids_lo.tsv: for every built-in function of
spreadsheet/formula/XLSFunctionTable.inc, the function id and token kind (Func, FuncVar) that
LibreOffice writes into .xls for a call with a valid argument count.

Usage: scripts/xls_function_ids.py [OUT.tsv]   (needs soffice, python3-openpyxl, python3-olefile)
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

import olefile
import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
# Fewest arguments of the variable-count functions that need more than one.
MIN_ARGS = {'IF': 2, 'PV': 3, 'FV': 3, 'NPER': 3, 'PMT': 3, 'RATE': 3, 'SEARCH': 2, 'SUBSTITUTE': 3, 'FIND': 2,
            'DDB': 4, 'IPMT': 4, 'PPMT': 4, 'ADDRESS': 2, 'DAYS360': 2, 'VDB': 5, 'DB': 4, 'BETADIST': 3,
            'BETAINV': 3, 'NPV': 2, 'LOOKUP': 2, 'INDEX': 2, 'MATCH': 2, 'OFFSET': 3, 'CHOOSE': 2, 'HLOOKUP': 3,
            'VLOOKUP': 3, 'RANK': 2, 'PROB': 3, 'ZTEST': 2, 'PERCENTRANK': 2, 'SUBTOTAL': 2, 'SUMIF': 2,
            'REGISTER.ID': 2}


def functions():
    text = open(os.path.join(HERE, '..', 'spreadsheet', 'formula', 'XLSFunctionTable.inc'), encoding='utf-8').read()
    body = text[text.index('kBuiltinFunctions'):text.index('kAddInFunctions')]
    return [(m.group(1), int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r'\{"([A-Z0-9.]+)", (\d+), (-?\d+),', body)]


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', 'tests', 'spreadsheet', 'data',
                                                                  'function_ids_lo.tsv')
    funcs = functions()
    with tempfile.TemporaryDirectory() as d:
        wb = openpyxl.Workbook()
        ws = wb.active
        for i, (name, _, count) in enumerate(funcs):
            n = count if count >= 0 else MIN_ARGS.get(name, 1)
            ws.cell(i + 1, 1, '=%s(%s)' % (name, ','.join(['1'] * n)))
        src = os.path.join(d, 'ids.xlsx')
        wb.save(src)
        subprocess.run(['soffice', '--headless', '--norestore', '-env:UserInstallation=file://' + d + '/profile',
                        '--convert-to', 'xls', '--outdir', d, src], check=True, capture_output=True, timeout=300)
        stream = olefile.OleFileIO(os.path.join(d, 'ids.xls')).openstream('Workbook').read()
    last = {}
    pos = 0
    while pos + 4 <= len(stream):
        rid, n = struct.unpack_from('<HH', stream, pos)
        body = stream[pos + 4:pos + 4 + n]
        pos += 4 + n
        if rid == 0x0006:
            row = struct.unpack_from('<H', body, 0)[0]
            cce = struct.unpack_from('<H', body, 20)[0]
            toks = body[22:22 + cce]
            kind, fid = '-', -1
            if len(toks) >= 3 and toks[-3] in (0x21, 0x41, 0x61):
                kind, fid = 'Func', struct.unpack_from('<H', toks, len(toks) - 2)[0]
            elif len(toks) >= 4 and toks[-4] in (0x22, 0x42, 0x62):
                kind, fid = 'FuncVar', struct.unpack_from('<H', toks, len(toks) - 2)[0] & 0x7FFF
            elif len(toks) >= 4 and toks[-4] == 0x19 and toks[-3] & 0x10:
                kind, fid = 'FuncVar', 4  # SUM of one argument, written as AttrSum
            last[row] = (kind, fid)
    lines = ['# name\tid\tcount\tLibreOffice token\tLibreOffice id']
    for i, (name, fid, count) in enumerate(funcs):
        kind, lo = last.get(i, ('-', -1))
        lines.append('%s\t%d\t%d\t%s\t%d' % (name, fid, count, kind, lo))
    with open(out_path, 'w', encoding='utf-8') as fh:
        fh.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
