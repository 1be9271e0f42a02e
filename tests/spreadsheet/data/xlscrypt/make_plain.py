#!/usr/bin/python3
# The plain workbook the encrypted fixtures are made from: two sheets, texts and numbers enough
# for the workbook stream to span several 1024-byte blocks.
import sys
import xlwt

out = sys.argv[1] if len(sys.argv) > 1 else "plain.xls"
wb = xlwt.Workbook(encoding="utf-8")
for name, rows in (("数据", 120), ("Second", 40)):
    ws = wb.add_sheet(name)
    for r in range(rows):
        ws.write(r, 0, "行%d 文本" % r)
        ws.write(r, 1, r * 1.5)
        ws.write(r, 2, "text-%04d" % (r * 7))
wb.save(out)
