#!/usr/bin/python3
"""Makes lo_chart_labels.xls: charts whose single points are labelled otherwise than their series,
as LibreOffice writes them in an .xls.

Sheet "数据" (A1:C5: 季度 | 收入 | 支出, four rows) holds two embedded charts:
- a column chart: 收入 with its values shown, the second point's label showing its category too,
  the third point's label removed and the fourth's in words of its own ("全年最高", bold, 12 pt);
  支出 without labels but for its first point's value;
- a pie of 收入 with percentages shown, leader lines on, the second slice's label in words of
  its own ("第二季度").

openpyxl writes the .xlsx (the point labels patched into its XML), LibreOffice saves it as
"MS Excel 97" in a private, temporary profile. LibreOffice writes the removed label (ATTACHEDLABEL
0 and a TEXT marked deleted) and each point's TEXT with its font, but neither the second point's
category nor any label's own words, and no leader lines.

    make_lo_chart_labels.py OUT.xls
"""
import os, shutil, subprocess, sys, tempfile, zipfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, PieChart, Reference

SHOW = ("<showLegendKey val=\"0\"/><showVal val=\"%d\"/><showCatName val=\"%d\"/>"
        "<showSerName val=\"0\"/><showPercent val=\"%d\"/><showBubbleSize val=\"0\"/>")


def show(val=0, cat=0, percent=0):
    return SHOW % (val, cat, percent)


def words(idx, text, flags, bold=False):
    run = "<a:rPr lang=\"zh-CN\" sz=\"1200\" b=\"1\"/>" if bold else "<a:rPr lang=\"zh-CN\"/>"
    return ("<dLbl><idx val=\"%d\"/><tx><rich xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:bodyPr/><a:p><a:r>%s<a:t>%s</a:t></a:r></a:p>"
            "</rich></tx>%s</dLbl>" % (idx, run, text, flags))


def main():
    out = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "数据"
        ws.append(["季度", "收入", "支出"])
        for row in [["一季度", 10, 7], ["二季度", 14, 9], ["三季度", 9, 12], ["四季度", 17, 8]]:
            ws.append(row)
        cats = Reference(ws, min_col=1, min_row=2, max_row=5)

        bar = BarChart()
        bar.type = "col"
        bar.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5), titles_from_data=True)
        bar.set_categories(cats)
        ws.add_chart(bar, "E2")

        pie = PieChart()
        pie.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
        pie.set_categories(cats)
        ws.add_chart(pie, "E20")

        src = os.path.join(tmp, "lo_chart_labels.xlsx")
        wb.save(src)
        patch(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_chart_labels.xls"), out)


def labels_before(ser, labels):
    """The dLbls element put where the schema has it: before cat (openpyxl's parts use the
    chart namespace as the default one)."""
    at = ser.index("<cat>")
    return ser[:at] + labels + ser[at:]


def patch(path):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    bar = parts["xl/charts/chart1.xml"].decode()
    sers = bar.split("</ser>")
    sers[0] = labels_before(sers[0], "<dLbls>"
                            "<dLbl><idx val=\"1\"/>" + show(val=1, cat=1) + "</dLbl>"
                            "<dLbl><idx val=\"2\"/><delete val=\"1\"/></dLbl>"
                            + words(3, "全年最高", show(val=1), bold=True) + show(val=1) + "</dLbls>")
    sers[1] = labels_before(sers[1], "<dLbls><dLbl><idx val=\"0\"/>" + show(val=1) + "</dLbl>"
                            + show() + "</dLbls>")
    parts["xl/charts/chart1.xml"] = "</ser>".join(sers).encode()
    pie = parts["xl/charts/chart2.xml"].decode()
    pie = labels_before(pie, "<dLbls>" + words(1, "第二季度", show(percent=1)) + show(percent=1)
                        + "<showLeaderLines val=\"1\"/></dLbls>")
    parts["xl/charts/chart2.xml"] = pie.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main()
