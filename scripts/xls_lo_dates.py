#!/usr/bin/python3
"""Makes tests/spreadsheet/data/foreign/lo_dates_1900.xls/.xlsx, lo_dates_1904.xls/.xlsx and
lo_dates.tsv: one workbook in each date system, written by another program, with dates, date
formulas over numbers typed in the formula, shown-text formats, and functions some programs call by
a prefixed name; the table lists that program's result of each formula in each system.

Usage: scripts/xls_lo_dates.py [OUT_DIR]   (needs soffice, python3-openpyxl and python3-xlrd)

Method: openpyxl writes the same cells into two .xlsx files (dates as date values, so that each file
holds its own system's serials); `soffice --headless --convert-to` computes the formulas and writes
the .xlsx and the .xls; xlrd reads the results of its .xls.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd
from openpyxl.utils.datetime import CALENDAR_MAC_1904

# Column A: values and their formats (a date value is written as its system's serial).
VALUES = [
    (datetime.datetime(2024, 1, 1, 12, 0), 'yyyy-mm-dd hh:mm'),
    (datetime.datetime(1999, 12, 31), 'yyyy"年"m"月"d"日"'),
    (0.5, '?/10'),
    (1.75, '# ?/100'),
    (-2.625, '# ?/100'),
    ('abc', '"<"@">"'),
    ('abc', '0;0;0;"文本:"@'),
    (-0.25, '[h]:mm'),
    (datetime.datetime(2024, 1, 1), '[$-804]yyyy"年"m"月"d"日" dddd'),
    (233.1, 'General'),
]
# Column B: formulas (with "," between arguments) and the format of their cell.
FORMULAS = [
    ('YEAR(0)', 'General'), ('MONTH(0)', 'General'), ('DAY(0)', 'General'), ('WEEKDAY(0)', 'General'),
    ('TEXT(43830,"yyyy-mm-dd")', 'General'), ('TEXT(A1,"yyyy-mm-dd hh:mm")', 'General'), ('YEAR(A1)', 'General'),
    ('A1+1', 'yyyy-mm-dd hh:mm'), ('DATE(2024,1,1)', 'yyyy-mm-dd'), ('DATE(2024,1,1)-INT(A1)', 'General'),
    ('DAY(A2)', 'General'), ('WEEKDAY(A1,2)', 'General'), ('TEXT(0,"yyyy-mm-dd")', 'General'),
    ('YEAR(DATE(1904,1,1))', 'General'), ('COUPNCD(DATE(2011,1,25),DATE(2011,11,15),2,1)', 'yyyy-mm-dd'),
    ('INT(1E+15+0.5)', 'General'), ('_xlfn.IFNA(NA(),2)', 'General'), ('_xlfn.XOR(TRUE,TRUE)', 'General'),
    ('ERROR.TYPE(1/0)', 'General'), ('WEEKNUM(A1)', 'General'), ('ROWS(A1:A3)', 'General'),
    ('TEXT(A9,"[$-804]dddd")', 'General'), ('A10*1', 'General'),
    # Days before the system's first day.
    ('DATE(1903,12,31)', 'General'), ('YEAR(-1)', 'General'), ('MONTH(-1)', 'General'), ('DAY(-1)', 'General'),
    ('TEXT(-1,"yyyy-mm-dd")', 'General'), ('TEXT(-1.5,"yyyy-mm-dd hh:mm")', 'General'), ('WEEKDAY(-1)', 'General'),
]
# Where our result differs on purpose: (system, formula) -> (kind, value, reason).
CAL = ('the 1900 calendar keeps 29 Feb 1900 and starts on 1 Jan 1900, so serial 0 is 31 Dec 1899, as in Gnumeric '
       '(LibreOffice has no 29 Feb 1900: 30 Dec 1899)')
OURS = {
    ('1900', 'DAY(0)'): ('n', '31.0', CAL),
    ('1900', 'TEXT(0,"yyyy-mm-dd")'): ('s', '1899-12-31', CAL),
    ('1900', 'DAY(-1)'): ('n', '30.0', CAL),
    ('1900', 'TEXT(-1,"yyyy-mm-dd")'): ('s', '1899-12-30', CAL),
    ('1900', 'TEXT(-1.5,"yyyy-mm-dd hh:mm")'): ('s', '1899-12-29 12:00', CAL),
}
ERRORS = {0x00: '#NULL!', 0x07: '#DIV/0!', 0x0F: '#VALUE!', 0x17: '#REF!', 0x1D: '#NAME?', 0x24: '#NUM!',
          0x2A: '#N/A'}


def book(system):
    wb = openpyxl.Workbook()
    if system == '1904':
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = '日期'
    for i, (v, f) in enumerate(VALUES):
        c = ws.cell(row=i + 1, column=1, value=v)
        c.number_format = f
    for i, (f, fmt) in enumerate(FORMULAS):
        c = ws.cell(row=i + 1, column=2, value='=' + f)
        c.number_format = fmt
    return wb


def kind_value(c):
    if c.ctype == xlrd.XL_CELL_ERROR:
        return 'e', ERRORS[c.value]
    if c.ctype == xlrd.XL_CELL_BOOLEAN:
        return 'b', 'TRUE' if c.value else 'FALSE'
    if c.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return 'n', repr(float(c.value))
    return 's', c.value


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'foreign')
    os.makedirs(out, exist_ok=True)
    lines = ['# system\trow\tformula\tkind\tvalue (the result LibreOffice stored in its .xls)[\tour kind\tour value\treason]']
    with tempfile.TemporaryDirectory() as tmp:
        srcs = []
        for system in ('1900', '1904'):
            src = os.path.join(tmp, 'lo_dates_%s.xlsx' % system)
            book(system).save(src)
            srcs.append(src)
        for fmt in ('xlsx', 'xls'):
            subprocess.run(['soffice', '--headless', '--norestore', '--convert-to', fmt, '--outdir',
                            os.path.join(tmp, 'out')] + srcs, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for system in ('1900', '1904'):
            for ext in ('xlsx', 'xls'):
                shutil.copy(os.path.join(tmp, 'out', 'lo_dates_%s.%s' % (system, ext)), out)
            b = xlrd.open_workbook(os.path.join(tmp, 'out', 'lo_dates_%s.xls' % system))
            assert b.datemode == (1 if system == '1904' else 0)
            s = b.sheet_by_index(0)
            for i, (f, _) in enumerate(FORMULAS):
                k, v = kind_value(s.cell(i, 1))
                row = '%s\t%d\t%s\t%s\t%s' % (system, i, f, k, v)
                if (system, f) in OURS:
                    row += '\t%s\t%s\t%s' % OURS[(system, f)]
                lines.append(row)
    with open(os.path.join(out, 'lo_dates.tsv'), 'w', encoding='utf-8') as fh:
        fh.write('\n'.join(lines) + '\n')
    print(len(FORMULAS), 'formulas in each system')


if __name__ == '__main__':
    main()
