#!/usr/bin/python3
"""Makes tests/spreadsheet/data/format_values.tsv: the text LibreOffice shows for values under
number formats, with our own text where we deliberately differ.

Usage: scripts/xls_format_values.py [OUT.tsv]   (needs soffice and python3-openpyxl)

Method: openpyxl writes one value per row of column A with its number format; LibreOffice
exports the sheet as UTF-8 CSV with the cells' text as shown.
"""
import csv
import os
import subprocess
import sys
import tempfile

import openpyxl

PAIRS = [
    (0.5, '0%'), (0.1234, '0.00%'), (-3, '0;(0)'), (-3, '0'), (1234.5, '#,##0.00'), (-1234.5, '#,##0.00;[Red]-#,##0.00'),
    (1234, '#,##0_);(#,##0)'), (-1234, '#,##0_);(#,##0)'), (5, '0\\%'), (1.5, '0.0E+00'), (12345, '0.00E+00'),
    (0.000123, '0.00E+00'), (123, '00000'), (12.3, '#.##'), (0.3, '#.##'), (2.5, '0'), (3.5, '0'), (-2.5, '0'),
    (-0.5, '0.0;-0.0;0.0'), (1234.5, '[$¥-804]#,##0.00'), (-1234.5, '[$¥-804]#,##0.00'), (100, '#,##0.00 "元"'),
    (45292, 'yyyy-mm-dd'), (45292.5, 'yyyy-mm-dd hh:mm:ss'), (45292, 'yyyy"年"m"月"d"日"'), (45657, 'yyyy"年"mm"月"dd"日"'),
    (45292.75, 'hh:mm'), (0.75, 'h:mm AM/PM'), (0.25, 'h:mm AM/PM'), (0, 'h:mm AM/PM'), (0.5, 'hh:mm:ss AM/PM'),
    (1.5, '[h]:mm'), (0.5, '[h]:mm:ss'), (2.75, '[hh]:mm'), (0.0104166666666667, '[mm]:ss'), (45292.999999, 'hh:mm:ss'),
    (45292.123456, 'hh:mm:ss.00'), (1234567, '#,##0,'), (1234567, '0.0,,'), (0, '0.00;-0.00;"zero"'), (2.675, '0.00'),
    (1.005, '0.00'), (0.285, '0.00'), (45292, 'dddd'), (45292, 'ddd'), (45292, 'mmm'), (45292, 'mmmm'), (45292, 'd-mmm-yy'),
    (45292, 'mmmmm'), (150, '[>100]0;0.00'), (50, '[>100]0;0.00'), (5, '[Cyan]0'), (5, '[Blue]0.0'), (0, '#,##0.00'),
    (0, '#'), (0.5, '#'), (1e20, '0'), (1e-10, '0.00'), (-1e-10, '0.00'), (123456789, '#,##0'), (-0.001, '0.00'),
    (1234.5678, '#,##0.000'), (0.5, '0.0%'), (-0.25, '0%;-0%'), (7, '000-00'), (123456, '00-00-00'),
    (1234.5, '$#,##0.00'), (-1234.5, '$#,##0.00;($#,##0.00)'), (3.14159, '0.0000'), (42, '"No. "0'), (42, '0" pcs"'),
    (45292.5, 'm/d/yyyy h:mm'), (45292, 'yyyy/mm/dd'), (45292, 'yy.mm.dd'), (43890, 'yyyy-mm-dd'), (60.5, 'hh:mm'),
    (45292.0416666667, 'h:mm:ss'), (1, 'General'), (1 / 3, 'General'), (123456.789, 'General'), (-5, 'General'),
    (0.1 + 0.2, 'General'), (1e15, 'General'), (12345678901234567890, 'General'), (1e-7, 'General'),
    ('abc', '0.00'), ('abc', '@'), ('abc', '0;0;0;"<"@">"'), ('中文', '@'), (12, '@'),
    (1234.5, '#,##0.00_ ;[Red]-#,##0.00 '), (-1234.5, '#,##0.00_ ;[Red]-#,##0.00 '), (0.000001234, '0.000E+0'),
    (98765.4321, '##0.0E+0'), (5, '0.00;;'), (-5, '0;;'),
    (1.2345, '[h]:mm:ss'), (0.2345, 'hh:mm:ss'), (0.5, '?/8'), (1.25, '# ?/?'), (0.75, '# ??/??'), (3.1416, '# ?/?'),
    (-1.5, '# ?/?'), (0.333333, '?/?'), (2, '# ?/?'), (0.1, '# ?/4'), (45292, 'aaaa'), (45293, 'aaa'),
    (45297, 'yyyy"年"m"月"d"日" aaaa'), (45292.5, 'yyyy"年"m"月"d"日" h"时"mm"分"'), (45292, '[$-804]aaaa'),
    (45293, '[$-804]aaa'), (45297, '[$-804]yyyy"年"m"月"d"日" aaaa'), (45298, '[$-804]aaaa'),
    (0.5, '?/10'), (0.5, '# ?/100'), (1.75, '# ?/100'), (-2.625, '# ?/100'), (0.375, '?/100'), (0.126, '?/100'),
    (0.1234, '# ???/1000'), (3.14159, '# ???/1000'), (0.25, '?/10'), (0, '# ?/100'), (0.999, '# ?/10'), (2, '?/10'),
    (1e20, 'General'), (0.000001, 'General'), ('abc', '"<"@">"'), ('abc', '0;0;0;"文本:"@'), (-0.25, '[h]:mm'),
    (-1.5, '[h]:mm:ss'), (-0.25, '[mm]:ss'), (45292, '[$-804]dddd'), (45292, '[$-804]ddd'), (45292, '[$-804]mmmm'),
    (45292, '[$-804]mmm'), (45297, '[$-804]yyyy"年"m"月"d"日" dddd'), (45300, '[$-804]mmmmm'),
    (45607, '[$-804]mmmm'), (45607, '[$-804]mmmmm'), (45292, '[$-409]dddd'), (233.1, 'General'),
    # A number under a text-only format; rounding by the double's own digits.
    (5, '@"元"'), (-5, '"¥"@'), (1.2345, '0.0%'), (0.000123455, '0.0000%'), (0.0285, '0.0%'), (2.675, '0.00'),
    (1.15, '0.0'), (0.1 + 0.2, '0.00000000000000000'),
]

# (value, format) -> (our text, reason)
GEN = 'General writes the number text formulas use: 15 significant digits, exponent form from 1E+15 and below 1E-05'
CN = 'weekday names are Chinese whatever the locale code (LibreOffice: the names of its own locale)'
OURS = {
    (45292, 'aaaa'): ('星期一', CN),
    (45293, 'aaa'): ('二', CN),
    (45297, 'yyyy"年"m"月"d"日" aaaa'): ('2024年1月6日 星期六', CN),
    (1e15, 'General'): ('1E+15', GEN),
    (12345678901234567890, 'General'): ('1.23456789012346E+19', GEN),
    (1e-7, 'General'): ('1E-07', GEN),
    (1e20, 'General'): ('1E+20', GEN),
    (0.000001, 'General'): ('1E-06', GEN),
}


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'format_values.tsv')
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'formats.xlsx')
        wb = openpyxl.Workbook()
        ws = wb.active
        for i, (v, f) in enumerate(PAIRS):
            c = ws.cell(row=i + 1, column=1, value=v)
            c.number_format = f
        wb.save(src)
        subprocess.run(['soffice', '--headless', '--norestore', '--convert-to',
                        'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true', '--outdir',
                        os.path.join(tmp, 'out'), src], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(tmp, 'out', 'formats.csv'), encoding='utf-8', newline='') as fh:
            shown = [row[0] if row else '' for row in csv.reader(fh)]
        lines = ['# value kind\tvalue\tformat\tLibreOffice text[\tour text\treason]']
        for (v, f), text in zip(PAIRS, shown):
            kind = 's' if isinstance(v, str) else 'n'
            row = '%s\t%s\t%s\t%s' % (kind, esc(v if kind == 's' else repr(float(v))), esc(f), esc(text))
            if (v, f) in OURS:
                row += '\t%s\t%s' % (esc(OURS[(v, f)][0]), OURS[(v, f)][1])
            lines.append(row)
        with open(out, 'w', encoding='utf-8') as fh:
            fh.write('\n'.join(lines) + '\n')
    print(len(PAIRS), 'pairs')


if __name__ == '__main__':
    main()
