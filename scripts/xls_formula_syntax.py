#!/usr/bin/python3
"""Makes tests/spreadsheet/data/foreign/lo_syntax.xlsx and lo_syntax.xls: formulas with array
constants, the intersection and union of references, a left-out argument, and names and sheets
the workbook does not have, as another program writes them, each with the result it computed.

Usage: scripts/xls_formula_syntax.py [OUT_DIR]   (needs soffice and python3-openpyxl)

Method: openpyxl writes the formulas (no results) into an .xlsx; `soffice --headless --convert-to`
computes them and writes the .xlsx (union as "~") and the .xls (array constants after the tokens).
Sheet 数据 holds A1:D5 = 10 * row + column; the formulas stand in column F, row by row.
"""
import os
import sys
import tempfile

import openpyxl

from xls_foreign_formulas import save_computed

FORMULAS = [
    'SUM({1,2,3})', 'SUM(数据!A1:C3 数据!B2:D4)', 'SUM((数据!A1,数据!A2))', 'SUM(A1:C3 B2:D4)', 'SUM((A1,A2,B3))',
    'IF(FALSE,1,)', 'NoSuchName+1', 'SUM({1,2;3,4})', 'INDEX({"a","b";"c","d"},2,1)', 'SUM({1,2,3}*2)',
    '缺表!A1+1', 'MAX({-1.5,2.25})+COUNT({1,"x",3})', 'B2:C3 C3:D4*2',
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'foreign')
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'lo_syntax.xlsx')
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = '数据'
        for r in range(1, 6):
            for c in range(1, 5):
                ws.cell(row=r, column=c).value = 10 * r + c
        for i, f in enumerate(FORMULAS):
            ws.cell(row=i + 1, column=6).value = '=' + f
        wb.save(src)
        save_computed(src, tmp, out)


if __name__ == '__main__':
    main()
