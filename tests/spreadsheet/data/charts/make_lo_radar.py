#!/usr/bin/python3
"""Makes lo_radar.xls: radar and bubble charts as LibreOffice writes them in an .xls.

Sheet "数据": A1:C6 (指标 | 甲 | 乙, five rows) and E1:G5 (X | Y | 大小, four points), with an
embedded radar chart with markers of B and C, a filled radar chart of B and C, and a bubble chart
of E2:E5 / F2:F5 sized by G2:G5, named by F1.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_radar.py OUT.xls

The committed fixture was made with `make_lo_radar.py tests/spreadsheet/data/charts/lo_radar.xls`.
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import BubbleChart, RadarChart, Reference, Series


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["指标", "甲", "乙", None, "X", "Y", "大小"])
        rows = [["速度", 8, 5, None, 1, 10, 3], ["力量", 6, 9, None, 2, 14, 6], ["耐力", 7, 4, None, 3, 9, 2],
                ["技巧", 9, 6, None, 4, 17, 8], ["经验", 5, 8]]
        for row in rows:
            ws.append(row)
        data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=6)
        cats = Reference(ws, min_col=1, min_row=2, max_row=6)

        marker = RadarChart()
        marker.type = "marker"
        marker.title = "能力"
        marker.add_data(data, titles_from_data=True)
        marker.set_categories(cats)
        ws.add_chart(marker, "I2")

        filled = RadarChart()
        filled.type = "filled"
        filled.add_data(data, titles_from_data=True)
        filled.set_categories(cats)
        ws.add_chart(filled, "I20")

        bubble = BubbleChart()
        series = Series(values=Reference(ws, min_col=6, min_row=1, max_row=5),
                        xvalues=Reference(ws, min_col=5, min_row=2, max_row=5),
                        zvalues=Reference(ws, min_col=7, min_row=2, max_row=5), title_from_data=True)
        bubble.series.append(series)
        ws.add_chart(bubble, "R2")

        src = os.path.join(tmp, "lo_radar.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_radar.xls"), out)


if __name__ == "__main__":
    main()
