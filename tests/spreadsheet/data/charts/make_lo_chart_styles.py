#!/usr/bin/python3
"""Makes lo_chart_styles.xls: charts with their own colours, lines, markers, fonts, axis scales,
number formats and plot layout, as LibreOffice writes them in an .xls.

Sheet "数据" (A1:D5: 月份 | 收入 | 支出 | 笔数, four months) holds two embedded charts:
- a line chart titled "样式" (bold 14 pt red): 收入 a wide dashed red line with green triangle
  markers of 9 points, 支出 a thin solid blue line with data labels in "0.00"; the value axis
  from 0 to 20 by 5 with the format "0.0", its minor unit 1; the category axis crossing at 10;
  the inner plot area placed by hand (x 0.1, y 0.15, w 0.7, h 0.6);
- a column chart: 收入 filled solid green, 支出 a gradient fill; 笔数 on a base-10 logarithmic
  value axis; the category axis reversed.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_chart_styles.py OUT.xls
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.chart.label import DataLabelList
from openpyxl.chart.layout import Layout, ManualLayout
from openpyxl.chart.marker import Marker
from openpyxl.chart.shapes import GraphicalProperties
from openpyxl.chart.text import RichText
from openpyxl.chart.title import Title
from openpyxl.chart.text import Text
from openpyxl.drawing.fill import GradientFillProperties, GradientStop, ColorChoice
from openpyxl.drawing.line import LineProperties
from openpyxl.drawing.text import CharacterProperties, Paragraph, ParagraphProperties, RegularTextRun


def title(text):
    props = CharacterProperties(sz=1400, b=True, solidFill="FF0000")
    para = Paragraph(pPr=ParagraphProperties(defRPr=props), r=[RegularTextRun(rPr=props, t=text)])
    return Title(tx=Text(rich=RichText(p=[para])), overlay=False)


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["月份", "收入", "支出", "笔数"])
        for row in [["一月", 10, 7, 1], ["二月", 14, 9, 10], ["三月", 9, 12, 100], ["四月", 17, 8, 1000]]:
            ws.append(row)
        cats = Reference(ws, min_col=1, min_row=2, max_row=5)

        line = LineChart()
        line.title = title("样式")
        line.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5), titles_from_data=True)
        line.set_categories(cats)
        income, spend = line.series
        income.graphicalProperties.line = LineProperties(solidFill="FF0000", prstDash="dash", w=38100)
        income.marker = Marker(symbol="triangle", size=9)
        income.marker.graphicalProperties = GraphicalProperties(solidFill="00B050")
        income.marker.graphicalProperties.line.solidFill = "00B050"
        spend.graphicalProperties.line = LineProperties(solidFill="0000FF", w=12700)
        spend.marker = Marker(symbol="none")
        spend.dLbls = DataLabelList(numFmt="0.00", showVal=True)
        line.y_axis.scaling.min = 0
        line.y_axis.scaling.max = 20
        line.y_axis.majorUnit = 5
        line.y_axis.minorUnit = 1
        line.y_axis.number_format = "0.0"
        line.y_axis.crossesAt = 10
        line.y_axis.crosses = None
        line.plot_area.layout = Layout(manualLayout=ManualLayout(layoutTarget="inner", xMode="edge", yMode="edge",
                                                                 x=0.1, y=0.15, w=0.7, h=0.6))
        ws.add_chart(line, "F2")

        bar = BarChart()
        bar.type = "col"
        bar.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5), titles_from_data=True)
        bar.add_data(Reference(ws, min_col=4, min_row=1, max_row=5), titles_from_data=True)
        bar.set_categories(cats)
        bar.series[0].graphicalProperties.solidFill = "00B050"
        bar.series[1].graphicalProperties.gradFill = GradientFillProperties(
            gsLst=[GradientStop(pos=0, srgbClr="FFFF00"), GradientStop(pos=100000, srgbClr="FF0000")])
        bar.y_axis.scaling.logBase = 10
        bar.x_axis.scaling.orientation = "maxMin"
        ws.add_chart(bar, "F20")

        src = os.path.join(tmp, "lo_chart_styles.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_chart_styles.xls"), out)


if __name__ == "__main__":
    main()
