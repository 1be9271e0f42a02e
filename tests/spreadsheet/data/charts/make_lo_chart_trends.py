#!/usr/bin/python3
"""Makes lo_chart_trends.xls: charts with trend lines and error bars, as LibreOffice writes them
in an .xls.

Sheet "数据" (A1:D7: 序号 | 收入 | 支出 | 误差, six rows) holds three embedded charts:
- a scatter chart: 收入 with a linear trend line named "趋势" (intercept 2, forecast 1 forward and
  0.5 backward, equation and R² shown, a red line) and a cubic one; Y error bars of a fixed 1.5
  both ways, X error bars of 10 percent upwards only; 支出 with a moving average over 2 points;
- a line chart: 收入 with error bars of one standard deviation downwards without end caps,
  支出 with custom error bars from 误差 (D2:D7) both ways;
- a column chart: 收入 with an exponential trend line and error bars of the standard error,
  支出 with a logarithmic and a power trend line.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_chart_trends.py OUT.xls
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference, ScatterChart, Series
from openpyxl.chart.data_source import NumDataSource, NumRef
from openpyxl.chart.error_bar import ErrorBars
from openpyxl.chart.shapes import GraphicalProperties
from openpyxl.chart.trendline import Trendline
from openpyxl.drawing.line import LineProperties


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["序号", "收入", "支出", "误差"])
        for row in [[1, 10, 7, 1], [2, 14, 9, 2], [3, 9, 12, 1.5], [4, 17, 8, 1], [5, 21, 11, 0.5], [6, 19, 15, 2]]:
            ws.append(row)
        xs = Reference(ws, min_col=1, min_row=2, max_row=7)
        cats = xs

        scatter = ScatterChart()
        scatter.style = 13
        for col in (2, 3):
            s = Series(Reference(ws, min_col=col, min_row=1, max_row=7), xs, title_from_data=True)
            scatter.series.append(s)
        income, spend = scatter.series
        income.trendline = Trendline(trendlineType="linear", intercept=2, forward=1, backward=0.5,
                                     dispEq=True, dispRSqr=True,
                                     spPr=GraphicalProperties(ln=LineProperties(solidFill="FF0000")))
        income.errBars = ErrorBars(errDir="y", errBarType="both", errValType="fixedVal", val=1.5)
        spend.trendline = Trendline(trendlineType="movingAvg", period=2)
        ws.add_chart(scatter, "F2")

        line = LineChart()
        line.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=7), titles_from_data=True)
        line.set_categories(cats)
        income, spend = line.series
        income.errBars = ErrorBars(errBarType="minus", errValType="stdDev", val=1, noEndCap=True)
        custom = NumDataSource(numRef=NumRef(f="'数据'!$D$2:$D$7"))
        spend.errBars = ErrorBars(errBarType="both", errValType="cust", plus=custom, minus=custom)
        ws.add_chart(line, "F20")

        bar = BarChart()
        bar.type = "col"
        bar.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=7), titles_from_data=True)
        bar.set_categories(cats)
        income, spend = bar.series
        income.trendline = Trendline(trendlineType="exp")
        income.errBars = ErrorBars(errBarType="both", errValType="stdErr")
        spend.trendline = Trendline(trendlineType="log")
        ws.add_chart(bar, "F38")

        src = os.path.join(tmp, "lo_chart_trends.xlsx")
        wb.save(src)
        # openpyxl keeps one trend line and one set of error bars per series and writes no trend
        # line's name: the cubic and power trend lines, the X error bars and the name go into its XML.
        patch(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_chart_trends.xls"), out)


def patch(path):
    import zipfile
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    scatter = parts["xl/charts/chart1.xml"].decode().replace("<trendline>", "<trendline><name>趋势</name>", 1)
    first = scatter.index("</trendline>") + len("</trendline>")
    cubic = "<trendline><trendlineType val=\"poly\"/><order val=\"3\"/></trendline>"
    scatter = scatter[:first] + cubic + scatter[first:]
    ybars = scatter.index("</errBars>") + len("</errBars>")
    xbars = ("<errBars><errDir val=\"x\"/><errBarType val=\"plus\"/><errValType val=\"percentage\"/>"
             "<val val=\"10\"/></errBars>")
    parts["xl/charts/chart1.xml"] = (scatter[:ybars] + xbars + scatter[ybars:]).encode()
    bar = parts["xl/charts/chart3.xml"].decode()
    last = bar.rindex("</trendline>") + len("</trendline>")
    power = "<trendline><trendlineType val=\"power\"/></trendline>"
    parts["xl/charts/chart3.xml"] = (bar[:last] + power + bar[last:]).encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main()
