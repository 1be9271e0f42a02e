#!/usr/bin/python3
"""Makes xlsxwriter_report.xlsx (python3-xlsxwriter): the library's typical report, as
make_libxlsxwriter_report.c makes it with the C library, with a text box the C library lacks.

    make_xlsxwriter_report.py OUT.xlsx
"""
import sys

import xlsxwriter


def main():
    wb = xlsxwriter.Workbook(sys.argv[1])
    ws = wb.add_worksheet("报表")
    title = wb.add_format({"bold": True, "font_size": 16, "align": "center", "valign": "vcenter"})
    head = wb.add_format({"bold": True, "border": 1, "bg_color": "#D9E1F2"})
    cell = wb.add_format({"border": 1})
    money = wb.add_format({"border": 1, "num_format": "#,##0.00"})
    date = wb.add_format({"border": 1, "num_format": "yyyy-mm-dd"})
    ws.merge_range(0, 0, 0, 3, "收支明细", title)
    ws.write_row(1, 0, ["日期", "摘要", "类别", "金额"], head)
    for r in range(2, 12):
        ws.write_number(r, 0, 46000 + r, date)
        ws.write_string(r, 1, "办公用品", cell)
        ws.write_string(r, 2, "收入" if r % 2 else "支出", cell)
        ws.write_number(r, 3, r * 125.5, money)
    ws.write_formula(12, 3, "=SUM(D3:D12)", money)
    ws.set_column(0, 0, 12)
    ws.set_column(1, 1, 20)
    ws.freeze_panes(2, 0)
    ws.autofilter(1, 0, 11, 3)
    ws.data_validation(2, 2, 11, 2, {"validate": "list", "source": ["收入", "支出"]})
    ws.insert_textbox(1, 5, "说明：金额单位为元")
    ws.write_comment(12, 3, "本月合计")
    ws.set_landscape()
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.repeat_rows(1)
    ws.set_header("&C收支明细")
    ws.set_footer("&C第 &P 页")
    side = wb.add_worksheet("汇总")
    side.write_row(0, 0, ["项目", "金额"], head)
    side.write_string(1, 0, "收入", cell)
    side.write_formula(1, 1, '=SUMIF(报表!C3:C12,"收入",报表!D3:D12)', money)
    side.freeze_panes(1, 1)
    wb.close()


if __name__ == "__main__":
    main()
