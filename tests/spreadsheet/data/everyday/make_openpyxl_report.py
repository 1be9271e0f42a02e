#!/usr/bin/python3
"""Makes the everyday workbooks of other writers from one report made with openpyxl (a merged
title, a frozen header row, bordered cells with number formats, a filter, a list validation, a
note, print settings; a second sheet frozen at a cell):

- openpyxl_report.xlsx: openpyxl's own;
- lo_report.xlsx, lo_report.xls: the office suite's saves of it (a private, temporary profile);
- gnumeric_report.xlsx, gnumeric_report.xls: ssconvert's.

    make_openpyxl_report.py OUT_DIR
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.datavalidation import DataValidation


def report(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "报表"
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    ws.merge_cells("A1:D1")
    ws["A1"] = "收支明细"
    ws["A1"].font = Font(bold=True, size=16)
    ws["A1"].alignment = Alignment(horizontal="center", vertical="center")
    for c, text in enumerate(["日期", "摘要", "类别", "金额"], start=1):
        h = ws.cell(row=2, column=c, value=text)
        h.font = Font(bold=True)
        h.border = box
        h.fill = PatternFill("solid", fgColor="D9E1F2")
    for r in range(3, 13):
        values = [46000 + r, "办公用品", "收入" if r % 2 else "支出", r * 125.5]
        for c, v in enumerate(values, start=1):
            x = ws.cell(row=r, column=c, value=v)
            x.border = box
        ws.cell(row=r, column=1).number_format = "yyyy-mm-dd"
        ws.cell(row=r, column=4).number_format = "#,##0.00"
    ws["D13"] = "=SUM(D3:D12)"
    ws["D13"].number_format = "#,##0.00"
    ws["D13"].comment = Comment("本月合计", "制表")
    ws.column_dimensions["A"].width = 12
    ws.column_dimensions["B"].width = 20
    ws.freeze_panes = "A3"
    ws.auto_filter.ref = "A2:D12"
    dv = DataValidation(type="list", formula1='"收入,支出"', allow_blank=True)
    ws.add_data_validation(dv)
    dv.add("C3:C12")
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = 9
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.print_title_rows = "2:2"
    ws.oddHeader.center.text = "收支明细"
    ws.oddFooter.center.text = "第 &P 页"
    side = wb.create_sheet("汇总")
    side["A1"], side["B1"], side["A2"] = "项目", "金额", "收入"
    side["B2"] = '=SUMIF(报表!C3:C12,"收入",报表!D3:D12)'
    side.freeze_panes = "B2"
    wb.save(path)


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "report.xlsx")
        report(src)
        shutil.copyfile(src, os.path.join(out, "openpyxl_report.xlsx"))
        profile = "-env:UserInstallation=file://" + tmp + "/profile"
        lo = os.path.join(tmp, "lo")
        for kind, filt in (("xlsx", "xlsx:Calc MS Excel 2007 XML"), ("xls", "xls:MS Excel 97")):
            subprocess.run(["soffice", "--headless", profile, "--convert-to", filt, "--outdir", lo, src], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            shutil.copyfile(os.path.join(lo, "report." + kind), os.path.join(out, "lo_report." + kind))
        for kind, export in (("xlsx", "Gnumeric_Excel:xlsx2"), ("xls", "Gnumeric_Excel:excel_biff8")):
            subprocess.run(["ssconvert", "--export-type=" + export, src, os.path.join(out, "gnumeric_report." + kind)],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()
