#!/usr/bin/python3
"""Makes lo_charts.xls: a workbook with charts of every kind the .xlsx writer expresses, and one
it does not, as LibreOffice writes them in an .xls.

Sheets: "数据" (A1:C5: 月份 | 收入 | 支出, four months) with an embedded column chart of B and C
(titled, with axis titles, legend at the bottom) and an embedded pie chart of B showing percents; "更多" with an
embedded line chart, a stacked area chart, a horizontal percent-stacked bar chart, a scatter chart
and a doughnut chart, all of 数据; "立体" with a 3-D column chart; "图表1", a chart sheet holding a
line chart of 数据!$C$2:$C$5, the chart sheet made the way make_lo_chartsheet.py makes it.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in a private, temporary profile.

    make_lo_charts.py OUT.xls

The committed fixture was made with `make_lo_charts.py tests/spreadsheet/data/charts/lo_charts.xls`.
"""
import os, shutil, subprocess, sys, tempfile

import olefile
from openpyxl import Workbook
from openpyxl.chart.label import DataLabelList
from openpyxl.chart import (AreaChart, BarChart, BarChart3D, DoughnutChart, LineChart, PieChart,
                            Reference, ScatterChart, Series)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chartsheet"))
from make_lo_chartsheet import to_chart_sheet  # noqa: E402


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["月份", "收入", "支出"])
        for row in [["一月", 10, 7], ["二月", 14, 9], ["三月", 9, 12], ["四月", 17, 8]]:
            ws.append(row)
        data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5)
        cats = Reference(ws, min_col=1, min_row=2, max_row=5)

        col = BarChart()
        col.type = "col"
        col.title = "收支"
        col.x_axis.title = "月份"
        col.y_axis.title = "金额"
        col.add_data(data, titles_from_data=True)
        col.set_categories(cats)
        col.legend.position = "b"
        ws.add_chart(col, "E2")

        pie = PieChart()
        pie.dataLabels = DataLabelList()
        pie.dataLabels.showPercent = True
        pie.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
        pie.set_categories(cats)
        ws.add_chart(pie, "E20")

        more = wb.create_sheet("更多")
        line = LineChart()
        line.add_data(data, titles_from_data=True)
        line.set_categories(cats)
        more.add_chart(line, "A1")
        area = AreaChart()
        area.grouping = "stacked"
        area.add_data(data, titles_from_data=True)
        area.set_categories(cats)
        more.add_chart(area, "J1")
        bar = BarChart()
        bar.type = "bar"
        bar.grouping = "percentStacked"
        bar.overlap = 100
        bar.add_data(data, titles_from_data=True)
        bar.set_categories(cats)
        more.add_chart(bar, "A17")
        scatter = ScatterChart()
        scatter.style = 13
        series = Series(Reference(ws, min_col=3, min_row=2, max_row=5), Reference(ws, min_col=2, min_row=2, max_row=5),
                        title="支出")
        scatter.series.append(series)
        more.add_chart(scatter, "J17")
        ring = DoughnutChart()
        ring.add_data(Reference(ws, min_col=3, min_row=1, max_row=5), titles_from_data=True)
        ring.set_categories(cats)
        more.add_chart(ring, "A33")

        solid = wb.create_sheet("立体")
        bar3d = BarChart3D()
        bar3d.add_data(data, titles_from_data=True)
        solid.add_chart(bar3d, "A1")

        # A worksheet holding the chart, made a chart sheet below.
        holder = wb.create_sheet("图表1")
        sheet_line = LineChart()
        sheet_line.title = "支出走势"
        sheet_line.add_data(Reference(ws, min_col=3, min_row=2, max_row=5), titles_from_data=False)
        holder.add_chart(sheet_line, "A1")

        src = os.path.join(tmp, "lo_charts.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        xls = os.path.join(tmp, "lo_charts.xls")
        with olefile.OleFileIO(xls) as ole:
            data = ole.openstream("Workbook").read()
        stream = to_chart_sheet(data, "图表1")
        assert len(stream) <= len(data)
        stream += b"\0" * (len(data) - len(stream))
        with olefile.OleFileIO(xls, write_mode=True) as ole:
            ole.write_stream("Workbook", stream)
        shutil.copyfile(xls, out)


if __name__ == "__main__":
    main()
