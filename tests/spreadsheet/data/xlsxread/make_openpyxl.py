#!/usr/bin/python3
# openpyxl.xlsx: absolute relationship targets, inline strings, formulas written with <v></v>,
# a bold red 14-pt font, a thin bottom border, a date, a merged range, a freeze pane.
import datetime, openpyxl
from openpyxl.styles import Font, Border, Side
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Sheet1"
ws["A1"] = "hello"
ws["A2"] = 1.5
ws["B1"] = "=A2*2"
ws["C1"] = "票据"
ws["C2"] = True
ws["D1"] = datetime.datetime(2024, 1, 31, 12, 0, 0)
ws["A1"].font = Font(bold=True, color="FFFF0000", size=14)
ws["A2"].border = Border(bottom=Side(style="thin"))
ws.merge_cells("E1:F2")
ws.freeze_panes = "A2"
wb.save("openpyxl.xlsx")
