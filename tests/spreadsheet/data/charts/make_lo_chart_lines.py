#!/usr/bin/python3
"""Makes lo_chart_lines.xls: stock charts, drop lines and series lines as LibreOffice writes them
in an .xls.

Sheet "行情" (A1:E6: 日期 | 开盘 | 最高 | 最低 | 收盘, five days) holds four embedded charts:
- a high-low-close stock chart of C:E: high-low lines in red, the series' lines hidden, the close
  marked with dashes;
- an open-high-low-close stock chart of B:E: high-low lines, up-down bars of gap width 100, up
  bars white, down bars dark blue, the series' lines hidden;
- a line chart of C:D with drop lines, dashed gray;
- a stacked column chart of B:C with series lines.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_chart_lines.py OUT.xls [OUT.xlsx]

The committed fixture was made with `make_lo_chart_lines.py tests/spreadsheet/data/charts/lo_chart_lines.xls`.
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference, StockChart
from openpyxl.chart.axis import ChartLines
from openpyxl.chart.marker import Marker
from openpyxl.chart.shapes import GraphicalProperties
from openpyxl.chart.updown_bars import UpDownBars
from openpyxl.drawing.line import LineProperties


def hide_lines(chart):
    for s in chart.series:
        s.graphicalProperties = GraphicalProperties(ln=LineProperties(noFill=True))
        s.marker = Marker(symbol="none")


def lines(rgb, dash=None):
    return ChartLines(spPr=GraphicalProperties(ln=LineProperties(solidFill=rgb, prstDash=dash)))


def make(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "行情"
    ws.append(["日期", "开盘", "最高", "最低", "收盘"])
    for row in [["一日", 10, 14, 8, 12], ["二日", 12, 15, 11, 11], ["三日", 11, 13, 9, 12.5],
                ["四日", 12.5, 16, 12, 15], ["五日", 15, 17, 13, 14]]:
        ws.append(row)
    cats = Reference(ws, min_col=1, min_row=2, max_row=6)

    hlc = StockChart()
    hlc.add_data(Reference(ws, min_col=3, max_col=5, min_row=1, max_row=6), titles_from_data=True)
    hlc.set_categories(cats)
    hide_lines(hlc)
    hlc.series[2].marker = Marker(symbol="dash", size=7)
    hlc.hiLowLines = lines("FF0000")
    ws.add_chart(hlc, "G2")

    ohlc = StockChart()
    ohlc.add_data(Reference(ws, min_col=2, max_col=5, min_row=1, max_row=6), titles_from_data=True)
    ohlc.set_categories(cats)
    hide_lines(ohlc)
    ohlc.hiLowLines = ChartLines()
    ohlc.upDownBars = UpDownBars(gapWidth=100)
    ohlc.upDownBars.upBars = ChartLines(spPr=GraphicalProperties(solidFill="FFFFFF"))
    ohlc.upDownBars.downBars = ChartLines(spPr=GraphicalProperties(solidFill="1F497D"))
    ws.add_chart(ohlc, "G20")

    drop = LineChart()
    drop.add_data(Reference(ws, min_col=3, max_col=4, min_row=1, max_row=6), titles_from_data=True)
    drop.set_categories(cats)
    drop.dropLines = lines("808080", "dash")
    ws.add_chart(drop, "P2")

    col = BarChart()
    col.type = "col"
    col.grouping = "stacked"
    col.overlap = 100
    col.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=6), titles_from_data=True)
    col.set_categories(cats)
    col.serLines = ChartLines()
    ws.add_chart(col, "P20")
    wb.save(path)


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_chart_lines.xlsx")
        make(src)
        if len(sys.argv) > 2:
            shutil.copyfile(src, sys.argv[2])
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_chart_lines.xls"), out)


if __name__ == "__main__":
    main()
