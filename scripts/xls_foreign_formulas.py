#!/usr/bin/python3
"""Makes tests/spreadsheet/data/foreign/lo_formulas.xlsx and lo_formulas.xls: workbooks another
program wrote, with formulas this program does not compute, errors, array formulas and defined
names, each cell carrying the result that program computed.

Usage: scripts/xls_foreign_formulas.py [OUT_DIR]   (needs soffice and python3-openpyxl)

Method: openpyxl writes the formulas (no results) into an .xlsx; `soffice --headless --convert-to`
computes them and writes the .xlsx and the .xls.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

FORMULAS = [
    # Functions this program does not compute.
    'INDEX(A1:A5,3)', 'MATCH(4,A1:A5,0)', 'STDEV(A1:A5)', 'PMT(0.05/12,60,-10000)', 'SUBSTITUTE(B1,"a","x")',
    'TRIM(B3)', 'MEDIAN(A1:A5)', 'ROUND(STDEV(A1:A5),3)', 'OFFSET(A1,1,2)', 'CHOOSE(2,"x","y","z")', 'FIND("c",B3)',
    'ISNUMBER(A1)', 'ISERROR(1/0)', 'HOUR(0.75)', 'TIME(12,30,0)', 'SUBTOTAL(9,A1:A5)', 'REPT("ab",3)',
    'EXACT(B1,"a")', 'STDEVP(C1:C5)', 'VAR(A1:A5)', 'MATCH("d",B1:B5,0)+INDEX(C1:C5,2)',
    # Errors.
    '1/0', 'NA()', 'A1+B1', 'INDEX(A1:A5,9)',
    # Names.
    'A1*Rate', 'SUM(Data)', 'SUM(Data)*Rate', 'MAX(Data)-MIN(Data)', 'COUNTIF(Data,">2")',
    # Computed here too.
    'SUM(A1:A5)', 'VLOOKUP("d",B1:C5,2,FALSE)', 'SUMPRODUCT(A1:A5,C1:C5)', 'CONCATENATE(B1,B2)', "'第二表'!A1*2",
    # Functions newer than .xls.
    'IFERROR(1/0,"z")', 'IFERROR(A1*Rate,0)', 'SUMIFS(A1:A5,C1:C5,">1")', 'COUNTIFS(A1:A5,">1",C1:C5,"<8")',
    'AVERAGEIF(A1:A5,">1")', '_xlfn.STDEV.S(A1:A5)',
    # An empty text as the result of a formula not computed here.
    'IFERROR(INDEX(A1:A5,9),"")',
]
ARRAYS = [('G1', 'SUM(A1:A5*C1:C5)'), ('G2:G4', 'A1:A3*2')]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'foreign')
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'lo_formulas.xlsx')
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = '数据'
        for i, (a, b, c) in enumerate([(3, 'a', 2), (1, 'b', 7), (4, ' c ', 1), (1, 'd', 8), (5, 'e', 2)]):
            ws.cell(row=i + 1, column=1).value = a
            ws.cell(row=i + 1, column=2).value = b
            ws.cell(row=i + 1, column=3).value = c
        for i, f in enumerate(FORMULAS):
            ws.cell(row=i + 1, column=5).value = '=' + f
        for ref, f in ARRAYS:
            first = ref.split(':')[0]
            ws[first] = '=' + f
            ws.formula_attributes[first] = {'t': 'array', 'ref': ref}
        second = wb.create_sheet('第二表')
        second['A1'] = 21
        second['B1'] = '=数据!A1+1'
        wb.defined_names.append(DefinedName('Rate', attr_text="'数据'!$C$1"))
        wb.defined_names.append(DefinedName('Data', attr_text="'数据'!$A$1:$A$5"))
        wb.save(src)
        save_computed(src, tmp, out)


def save_computed(src, tmp, out):
    """LibreOffice computes the .xlsx src and saves it as .xlsx and .xls into out, under src's name."""
    name = os.path.splitext(os.path.basename(src))[0]
    for fmt in ('xlsx', 'xls'):
        subprocess.run(['soffice', '--headless', '--norestore',
                        '-env:UserInstallation=file://' + os.path.join(tmp, 'profile'), '--convert-to', fmt,
                        '--outdir', os.path.join(tmp, fmt), src], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, fmt, name + '.' + fmt), os.path.join(out, name + '.' + fmt))


if __name__ == '__main__':
    main()
