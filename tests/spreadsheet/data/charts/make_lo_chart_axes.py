#!/usr/bin/python3
"""Makes lo_chart_axes.xls: charts with a secondary value axis and a 3-D chart with a titled series
axis, as LibreOffice writes them in an .xls.

Sheet "数据" (A1:C5: 月份 | 收入 | 增长, four months) with an embedded column chart of B whose line
of C stands on a secondary value axis titled "增长率" (the primary one titled "金额"), and an
embedded 3-D line chart of B and C whose series axis is titled "系列".

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_chart_axes.py OUT.xls

The committed fixture was made with
`make_lo_chart_axes.py tests/spreadsheet/data/charts/lo_chart_axes.xls`.
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, LineChart3D, Reference


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["月份", "收入", "增长"])
        for row in [["一月", 100, 0.1], ["二月", 140, 0.4], ["三月", 90, -0.35], ["四月", 170, 0.9]]:
            ws.append(row)
        cats = Reference(ws, min_col=1, min_row=2, max_row=5)

        col = BarChart()
        col.type = "col"
        col.title = "收入与增长"
        col.y_axis.title = "金额"
        col.y_axis.majorGridlines = None
        col.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
        col.set_categories(cats)
        line = LineChart()
        line.add_data(Reference(ws, min_col=3, min_row=1, max_row=5), titles_from_data=True)
        line.y_axis.axId = 200
        line.y_axis.title = "增长率"
        line.y_axis.crosses = "max"
        line.y_axis.majorGridlines = None
        col += line
        ws.add_chart(col, "E2")

        solid = LineChart3D()
        solid.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5), titles_from_data=True)
        solid.set_categories(cats)
        solid.z_axis.title = "系列"
        ws.add_chart(solid, "E20")

        src = os.path.join(tmp, "lo_chart_axes.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_chart_axes.xls"), out)


if __name__ == "__main__":
    main()
