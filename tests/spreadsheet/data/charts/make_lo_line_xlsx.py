#!/usr/bin/python3
"""Makes lo_line.xlsx: LibreOffice's .xlsx of a plain line chart (three series, no markers) on sheet
"数据" (A1:D6). LibreOffice gives every line chart invisible high-low lines and says it has no
markers (<c:marker val="0"/>); three or four series with high-low lines look like a stock chart.

openpyxl writes the chart, LibreOffice saves it again as .xlsx in a private, temporary profile.

    make_lo_line_xlsx.py OUT.xlsx

The committed fixture was made with `make_lo_line_xlsx.py tests/spreadsheet/data/charts/lo_line.xlsx`.
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import LineChart, Reference


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["日", "甲", "乙", "丙"])
        for i in range(5):
            ws.append(["第%d日" % (i + 1), i + 1, (i * 3) % 5, 6 - i])
        chart = LineChart()
        chart.add_data(Reference(ws, min_col=2, max_col=4, min_row=1, max_row=6), titles_from_data=True)
        chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=6))
        ws.add_chart(chart, "E2")
        src = os.path.join(tmp, "src.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", os.path.join(tmp, "lo"), src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo", "src.xlsx"), out)


if __name__ == "__main__":
    main()
