#!/usr/bin/python3
# Makes openpyxl_rules.xlsx: one conditional-format rule of every kind the worksheet schema
# defines, each on its own column of A1:R10, the text kinds with the formula another writer gives
# them; column A also carries four rules on one range, two formats use theme colours and column B's
# has a number format of its own.
# Run with Debian's python3-openpyxl:  /usr/bin/python3 make_openpyxl_rules.py
import os
import openpyxl
from openpyxl.formatting.rule import (Rule, CellIsRule, FormulaRule, ColorScaleRule, DataBarRule, IconSetRule)
from openpyxl.styles import Font, PatternFill, Color
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.numbers import NumberFormat

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Rules"
for r in range(1, 11):
    for c in range(1, 19):
        ws.cell(row=r, column=c, value=r * c if c % 2 else "t%d" % r)

red = DifferentialStyle(font=Font(bold=True, color="FF9C0006"), fill=PatternFill(bgColor="FFFFC7CE", fill_type="solid"))
theme = DifferentialStyle(fill=PatternFill(bgColor=Color(theme=5, tint=0.4), fill_type="solid"))


def col(n):
    return "%s1:%s10" % (chr(64 + n), chr(64 + n))


def text_rule(kind, operator, text, formula, n):
    ws.conditional_formatting.add(col(n), Rule(type=kind, operator=operator, text=text, formula=[formula], dxf=red))


# A: cellIs, plus three more on the same range (more than an .xls format holds).
ws.conditional_formatting.add(col(1), CellIsRule(operator="between", formula=["2", "5"], font=Font(italic=True)))
ws.conditional_formatting.add(col(1), Rule(type="expression", formula=["MOD(A1,2)=0"], dxf=theme))
ws.conditional_formatting.add(col(1), CellIsRule(operator="greaterThan", formula=["8"], font=Font(bold=True)))
ws.conditional_formatting.add(col(1), CellIsRule(operator="lessThan", formula=["1"], font=Font(strike=True)))
own = DifferentialStyle(font=Font(color="FF0000FF"), numFmt=NumberFormat(numFmtId=164, formatCode='0.00"元"'))
ws.conditional_formatting.add(col(2), Rule(type="expression", formula=['LEN(B1)>2'], dxf=own))
text_rule("containsText", "containsText", "1", 'NOT(ISERROR(SEARCH("1",C1)))', 3)
text_rule("notContainsText", "notContains", "2", 'ISERROR(SEARCH("2",D1))', 4)
text_rule("beginsWith", "beginsWith", "t1", 'LEFT(E1,LEN("t1"))="t1"', 5)
text_rule("endsWith", "endsWith", "0", 'RIGHT(F1,LEN("0"))="0"', 6)
ws.conditional_formatting.add(col(7), Rule(type="timePeriod", timePeriod="last7Days", dxf=red,
                                           formula=["AND(TODAY()-FLOOR(G1,1)<=6,FLOOR(G1,1)<=TODAY())"]))
ws.conditional_formatting.add(col(8), Rule(type="aboveAverage", aboveAverage=False, stdDev=1, dxf=red))
ws.conditional_formatting.add(col(9), Rule(type="duplicateValues", dxf=red))
ws.conditional_formatting.add(col(10), Rule(type="uniqueValues", dxf=theme))
ws.conditional_formatting.add(col(11), Rule(type="top10", rank=3, percent=True, bottom=True, dxf=red))
ws.conditional_formatting.add(col(12), Rule(type="containsBlanks", formula=["LEN(TRIM(L1))=0"], dxf=red))
ws.conditional_formatting.add(col(13), Rule(type="notContainsBlanks", formula=["LEN(TRIM(M1))>0"], dxf=red))
ws.conditional_formatting.add(col(14), Rule(type="containsErrors", formula=["ISERROR(N1)"], dxf=red))
ws.conditional_formatting.add(col(15), Rule(type="notContainsErrors", formula=["NOT(ISERROR(O1))"], dxf=red))
ws.conditional_formatting.add(col(16), ColorScaleRule(start_type="min", start_color="FFF8696B", mid_type="percentile",
                                                      mid_value=50, mid_color="FFFFEB84", end_type="max",
                                                      end_color="FF63BE7B"))
ws.conditional_formatting.add(col(17), DataBarRule(start_type="num", start_value=1, end_type="max", color="FF638EC6",
                                                   showValue=False, minLength=5, maxLength=95))
ws.conditional_formatting.add(col(18), IconSetRule("4Arrows", "percent", [0, 25, 50, 75], reverse=True))

wb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "openpyxl_rules.xlsx"))
