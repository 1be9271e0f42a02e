#!/usr/bin/python3
"""Makes tests/spreadsheet/data/engine_values.tsv: what two independent spreadsheet programs,
LibreOffice and Gnumeric (ssconvert), compute and show for the same cells: the sign of negative
numbers under conditional and text sections, SUMIF and COUNTIF over ranges holding errors, text
functions over characters beyond the Basic Multilingual Plane, FLOOR and CEILING of numbers of 12
to 16 digits, 1904 serials before March 1900, and long constants in formulas.

Usage: scripts/xls_engine_values.py [OUT.tsv]   (needs soffice, ssconvert, python3-openpyxl and python3-xlrd)

Method: openpyxl writes the data, the formulas (the 1904 ones in a workbook of that date system)
and the formatted values into .xlsx files without cached values. LibreOffice converts the number
books to .xls, which holds each result as the double it is (its .xlsx carries 15 digits), the
texts' book to .xlsx (xlrd can't read the .xls texts beyond the basic plane it writes) and the
formats to UTF-8 CSV of the shown texts; ssconvert recalculates the books into the same forms and
exports the formats as shown (its minus sign U+2212 written as "-"). xlrd and openpyxl read the
results back. The C++ tests hold us to every row where both programs agree and to one of the two
where they differ.
"""
import os
import subprocess
import sys
import tempfile

import openpyxl
import xlrd
from openpyxl.utils.datetime import CALENDAR_MAC_1904

# (value, format) whose shown text is compared.
FORMATS = [
    (-500, '[<1000]#,##0.00;#,##0'), (-5, '[<100]0.0;0'), (-5, '[<=100]0;[>100]0.0'), (-5, '0;@'), (-5, '0.00;@'),
    (-5, '[Blue]0;[Red]@'), (-5, '0;"负"@'), (-5, '#,##0;@'), (-5, '[<0]0;0'), (-5, '0;-0;@'), (-5, '[<0]0'),
    (-5, '[<1]0;0'), (-5, '[<>3]0;0'), (-5, '[<>0]0;0.0'), (-5, '[>-10]0;0'), (-5, '[>=0]0;0.0'), (-5, '[<=0]0;0'),
    (-5, '[<=-1]0;0'), (-5, '[=-5]0;0'), (-5, '[>100]0;0.00'), (-5, '[<-1]0.0;[<1]0.00;0'),
    (-1234.5, '[<0]#,##0.00;0'), (-0.5, '[<1]0.0;0'), (0, '0;@'), (5, '0;@'), (5, '[Blue]0;[Red]@'),
    (1234.5, '#,##0.00;@'), (-1234.5, '#,##0.00;@'), (-1234.5, '[<1000]#,##0.00;#,##0'),
    (1500, '[<1000]#,##0.00;#,##0'), (-5, '[<100]"低"0;"高"0'), (-5, '[>=0]0;[<=0]0'),
    (-500, '[>0]"收入"0.00;[<=0]"支出"0.00'), (-5, '[>=1000]0;@'), (-5, '[>0]0;[<0]0.0'), (-5, '[>0]0;[<-10]0;0'),
]

# Sheet1 data of the 1900 book: (cell, value); a str starting with "=" is a formula, "#N/A" the
# error value (as an imported column holds it).
DATA = [
    ('A1', 10), ('A2', '=1/0'), ('A3', 5), ('A4', 10), ('A5', '#N/A'), ('A6', 'x'), ('A7', 7),
    ('B1', 1), ('B2', 2), ('B3', '=1/0'), ('B4', 4), ('B5', 5), ('B6', 6), ('B7', 7),
    ('C1', 10), ('C2', '#N/A'), ('C3', 5), ('C4', 'x'),
    ('D1', '𠀀中'), ('D2', 'a𐐨b'), ('D3', '𠀀𠀁𠀂abc'), ('D4', '中𠀀'), ('D5', '𠀀'),
]

F = []  # (group, formula)


def add(group, *fs):
    F.extend((group, f) for f in fs)


# The error cell in the criteria range is matched by "not equal" criteria; the sum reaches it.
add('sumif', 'SUMIF(A1:A3,"<>5")', 'SUMIF(A1:A3,"<>5",B1:B3)', 'SUMIF(A1:A3,">1")', 'SUMIF(A1:A3,">1",B1:B3)',
    'SUMIF(A1:A7,"<>10",B1:B7)', 'SUMIF(A1:A7,"x",B1:B7)', 'SUMIF(B1:B7,">3")', 'SUMIF(A1:A3,5,B1:B3)',
    'SUMIF(A1:A3,10,B1:B3)', 'SUMIF(A1:A7,"<100")', 'SUMIF(A1:A7,"=")', 'SUMIF(A1:A7,A2)', 'SUMIF(C1:C4,"<>10")',
    'SUMIF(C1:C4,"<>")', 'SUMIF(C1:C4,"<>x")', 'SUMIF(C1:C4,">1")', 'SUMIF(C1:C4,"<>10",B1:B4)',
    'SUMIF(A1:A7,"<>10")', 'SUMIF(A1:A7,"<>")', 'SUMIF(A1:A7,"*")', 'SUMIF(A1:A7,"#N/A")',
    'COUNTIF(A1:A3,">1")', 'COUNTIF(A1:A7,"<100")', 'COUNTIF(A1:A7,A2)', 'COUNTIF(C1:C4,"x")',
    'COUNTIF(A1:A3,"<>5")', 'COUNTIF(A1:A7,"<>10")', 'COUNTIF(A1:A7,"<>")', 'COUNTIF(A1:A7,"#DIV/0!")')
# Characters beyond the Basic Multilingual Plane count as one.
add('text', 'LEN("𠀀")', 'LEN("𠀀中")', 'LEN(D3)', 'LEFT("𠀀中",1)', 'LEFT("𠀀中",2)', 'LEFT(D3,3)', 'LEFT(D5)',
    'RIGHT("𠀀中",1)', 'RIGHT(D4,1)', 'RIGHT(D4)', 'RIGHT(D3,4)', 'MID("𠀀中𠀁",2,2)', 'MID("a𠀀b",2,1)', 'MID(D3,3,2)',
    'LEN(MID(D3,7,1))', 'MID(D3,6,5)', 'UPPER("a𐐨b")', 'LOWER("A𐐀B")', 'UPPER(D2)', 'PROPER("𐐨𐐨 abc")', 'LEN(UPPER(D2))',
    'COUNTIF(D1:D5,"?中")', 'COUNTIF(D1:D5,"?")', 'COUNTIF(D1:D5,"中?")', 'LEN("𝐀𝐁")', 'UPPER("𝐚")')
# FLOOR never passes the number, CEILING never falls short of it.
for x in ['123456789012.34', '999999999999.99', '1234567890123.45', '9999999999999.99', '12345678901234.56',
          '99999999999999.99', '123456789012345.6', '999999999999999.9', '1234567890.123456', '99999999999.9999',
          '12345678901.2345', '54321098765432.1']:
    for s in ['0.01', '0.001', '0.0001', '0.05']:
        add('floor', 'FLOOR(%s,%s)' % (x, s), 'CEILING(%s,%s)' % (x, s), 'FLOOR(-%s,-%s)' % (x, s),
            'CEILING(-%s,-%s)' % (x, s))
# A number that stands for a multiple within two units in its last place is that multiple.
add('multiple', 'FLOOR((1-0.9)*100,1)', 'INT((1-0.9)*100)', 'CEILING((1-0.9)*100,1)', 'FLOOR(0.7,0.1)',
    'CEILING(0.7,0.1)', 'FLOOR(-(1-0.9)*100,-1)', 'FLOOR(0.3,0.1)', 'FLOOR(9.999999999999998,1)')
# Constants of 16 and 17 digits: a copy of the formula computes with the same number.
add('copy', '12345678901234567', '99999999999999.99', 'INT(99999999999999.99)', '1234567890123.4567*1',
    '0.12345678901234567', '-98765432109876.54', 'INT(12345678901234.567)', '9007199254740993-9007199254740992',
    'ROUND(1234567890123.456,2)', '123456789012345.67-123456789012345')
# A 1904 workbook before 1 March 1900: the real calendar, no 29 February 1900.
add('date1904', 'DATE(1900,1,1)', 'DATE(1900,2,28)', 'DATE(1900,3,1)', 'DATE(1900,2,29)', 'DATE(1900,1,0)',
    'DATE(1900,2,1)', 'YEAR(-1402)', 'MONTH(-1402)', 'DAY(-1402)', 'DAY(-1401)', 'MONTH(-1401)', 'WEEKDAY(-1402)',
    'WEEKDAY(-1460)', 'WEEKDAY(-36524)', 'YEAR(-36524)', 'MONTH(-36524)', 'DAY(-36524)')
for s in list(range(-1460, -1400)) + [-36524, -1461, -1462]:
    add('date1904', 'TEXT(%d,"yyyy-mm-dd")' % s)


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def kind_value(v):
    if v is None:
        return 's', ''
    if isinstance(v, bool):
        return 'b', 'TRUE' if v else 'FALSE'
    if isinstance(v, (int, float)):
        return 'n', repr(float(v))
    if isinstance(v, str) and v.startswith('#') and (v.endswith('!') or v.endswith('?') or v == '#N/A'):
        return 'e', v
    return 's', esc(str(v))


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def formula_book(path, groups, date1904):
    wb = openpyxl.Workbook()
    ws = wb.active
    if date1904:
        wb.epoch = CALENDAR_MAC_1904
    else:
        for cell, value in DATA:
            ws[cell] = value
            if isinstance(value, str) and not value.startswith('='):
                ws[cell].data_type = 'e' if value == '#N/A' else 's'
    rows = []
    for group, f in F:
        if (group == 'date1904') != date1904 or group not in groups:
            continue
        rows.append((group, f))
        ws.cell(row=len(rows), column=10).value = '=' + f
    wb.save(path)
    return rows


def values_xlsx(path, count):
    ws = openpyxl.load_workbook(path, data_only=True).active
    return [ws.cell(row=i + 1, column=10).value for i in range(count)]


def values(path, count, date1904):
    # .xls keeps every result as the double it is (an .xlsx of LibreOffice carries 15 digits).
    book = xlrd.open_workbook(path)
    assert book.datemode == (1 if date1904 else 0), path
    s = book.sheet_by_index(0)
    out = []
    for i in range(count):
        c = s.cell(i, 9) if i < s.nrows and s.ncols > 9 else None
        if c is None or c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
            out.append(None)
        elif c.ctype == xlrd.XL_CELL_BOOLEAN:
            out.append(bool(c.value))
        elif c.ctype == xlrd.XL_CELL_ERROR:
            out.append(xlrd.error_text_from_code[c.value])
        else:
            out.append(c.value)
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'engine_values.tsv')
    lines = ['# fmt\tvalue kind\tvalue\tformat\tLibreOffice text\tGnumeric text',
             '# data\tcell\tkind\tvalue (kind f: a formula)',
             '# f\tgroup\tformula\tLibreOffice kind\tLibreOffice value\tGnumeric kind\tGnumeric value']
    with tempfile.TemporaryDirectory() as tmp:
        lo, gn = os.path.join(tmp, 'lo'), os.path.join(tmp, 'gn')
        os.makedirs(gn)
        # Formats: one value per row of column A.
        src = os.path.join(tmp, 'formats.xlsx')
        wb = openpyxl.Workbook()
        for i, (v, f) in enumerate(FORMATS):
            c = wb.active.cell(row=i + 1, column=1, value=v)
            c.number_format = f
        wb.save(src)
        run(['soffice', '--headless', '--norestore', '--convert-to',
             'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true', '--outdir', lo, src])
        run(['ssconvert', '-T', 'Gnumeric_stf:stf_assistant', '-O', 'format=preserve quoting-mode=never', src,
             os.path.join(gn, 'formats.txt')])
        with open(os.path.join(lo, 'formats.csv'), encoding='utf-8') as fh:
            lo_text = [line.rstrip('\n').strip('"') for line in fh]
        with open(os.path.join(gn, 'formats.txt'), encoding='utf-8') as fh:
            gn_text = [line.rstrip('\n').replace('\u2212', '-') for line in fh]
        for (v, f), a, b in zip(FORMATS, lo_text, gn_text):
            lines.append('fmt\tn\t%s\t%s\t%s\t%s' % (repr(float(v)), esc(f), esc(a), esc(b)))
        for cell, value in DATA:
            if isinstance(value, str) and value.startswith('='):
                lines.append('data\t%s\tf\t%s' % (cell, esc(value[1:])))
            else:
                lines.append('data\t%s\t%s\t%s' % ((cell,) + kind_value(value)))
        # Formulas: the 1900 book and the 1904 book.
        for name, groups, date1904 in (('texts', {'sumif', 'text'}, False), ('numbers', {'floor', 'copy'}, False),
                                       ('numbers1904', {'date1904'}, True)):
            src = os.path.join(tmp, name + '.xlsx')
            rows = formula_book(src, groups, date1904)
            if name == 'texts':
                run(['soffice', '--headless', '--norestore', '--convert-to', 'xlsx', '--outdir', lo, src])
                run(['ssconvert', '--recalc', src, os.path.join(gn, name + '.xlsx')])
                a = values_xlsx(os.path.join(lo, name + '.xlsx'), len(rows))
                b = values_xlsx(os.path.join(gn, name + '.xlsx'), len(rows))
            else:
                run(['soffice', '--headless', '--norestore', '--convert-to', 'xls', '--outdir', lo, src])
                run(['ssconvert', '--recalc', '-T', 'Gnumeric_Excel:excel_biff8', src,
                     os.path.join(gn, name + '.xls')])
                a = values(os.path.join(lo, name + '.xls'), len(rows), date1904)
                b = values(os.path.join(gn, name + '.xls'), len(rows), date1904)
            for (group, f), x, y in zip(rows, a, b):
                lines.append('f\t%s\t%s\t%s\t%s\t%s\t%s' % ((group, esc(f)) + kind_value(x) + kind_value(y)))
    with open(out, 'w', encoding='utf-8') as fh:
        fh.write('\n'.join(lines) + '\n')
    print(len(FORMATS), 'formats,', len(F), 'formulas')


if __name__ == '__main__':
    main()
