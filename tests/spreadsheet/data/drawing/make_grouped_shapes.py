#!/usr/bin/python3
"""Makes the grouped-shapes fixtures: grouped_shapes.xlsx, written here with openpyxl and a
drawing part of our own (openpyxl draws no shapes), and LibreOffice's own lo_grouped_shapes.xlsx
and lo_grouped_shapes.xls, converted by LibreOffice from it in a private, temporary profile.

The sheet holds a group of an FFC000 rectangle outlined in 0070C0 with red bold 14-point text
and a 92D050 ellipse outlined in 7030A0 with italic text, and beside it a right arrow and a
callout with two adjust values each (the arrow flipped), and an up-arrow callout with four.

    make_grouped_shapes.py OUTDIR

The committed fixtures were made with `make_grouped_shapes.py tests/spreadsheet/data/drawing`.
"""
import os, shutil, subprocess, sys, tempfile, zipfile

import openpyxl

NS = ('xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')


def anchor(c1, r1, c2, r2, body):
    return ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
            '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>%s<xdr:clientData/></xdr:twoCellAnchor>'
            % (c1, r1, c2, r2, body))


def shape(id, name, prst, x, y, cx, cy, fill, line, width, text, font, adj=(), flip=""):
    gd = "".join('<a:gd name="%s" fmla="val %d"/>' % g for g in adj)
    return ('<xdr:sp macro="" textlink=""><xdr:nvSpPr><xdr:cNvPr id="%d" name="%s"/><xdr:cNvSpPr/></xdr:nvSpPr>'
            '<xdr:spPr><a:xfrm%s><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
            '<a:prstGeom prst="%s"><a:avLst>%s</a:avLst></a:prstGeom>'
            '<a:solidFill><a:srgbClr val="%s"/></a:solidFill>'
            '<a:ln w="%d"><a:solidFill><a:srgbClr val="%s"/></a:solidFill></a:ln></xdr:spPr>'
            '<xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="zh-CN" %s</a:rPr><a:t>%s</a:t></a:r></a:p>'
            '</xdr:txBody></xdr:sp>' % (id, name, flip, x, y, cx, cy, prst, gd, fill, width, line, font, text))


EMU = 600000
RED_BOLD = ('sz="1400" b="1"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
            '<a:latin typeface="Times New Roman"/>')
GREEN_ITALIC = 'sz="1200" i="1"><a:solidFill><a:srgbClr val="00AA00"/></a:solidFill>'
GROUP = ('<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id="2" name="Group 1"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>'
         '<xdr:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/><a:chOff x="0" y="0"/>'
         '<a:chExt cx="%d" cy="%d"/></a:xfrm></xdr:grpSpPr>%s%s</xdr:grpSp>'
         % (4 * EMU, 2 * EMU, 4 * EMU, 2 * EMU,
            shape(3, "Rect", "rect", 0, 0, 2 * EMU, 2 * EMU, "FFC000", "0070C0", 25400, "甲", RED_BOLD),
            shape(4, "Oval", "ellipse", 2 * EMU, 0, 2 * EMU, 2 * EMU, "92D050", "7030A0", 12700, "乙",
                  GREEN_ITALIC)))
DRAWING = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<xdr:wsDr %s>%s%s%s%s</xdr:wsDr>' % (
    NS, anchor(1, 1, 6, 8, GROUP),
    anchor(8, 1, 12, 5, shape(5, "Arrow", "rightArrow", 0, 0, 0, 0, "00B0F0", "002060", 12700, "箭头",
                              GREEN_ITALIC, (("adj1", 30000), ("adj2", 70000)), ' flipH="1"')),
    anchor(8, 7, 12, 11, shape(6, "Callout", "wedgeRectCallout", 0, 0, 0, 0, "FFFF00", "C00000", 12700, "标注",
                               RED_BOLD, (("adj1", -30000), ("adj2", 80000)))),
    anchor(1, 12, 6, 17, shape(7, "UpCallout", "upArrowCallout", 0, 0, 0, 0, "D9D9D9", "000000", 12700, "上",
                               RED_BOLD, (("adj1", 20000), ("adj2", 30000), ("adj3", 40000), ("adj4", 60000))))))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.xlsx")
        wb = openpyxl.Workbook()
        wb.active.title = "组合"
        wb.active["A1"] = 1
        wb.save(plain)
        mine = os.path.join(out, "grouped_shapes.xlsx")
        with zipfile.ZipFile(plain) as zin, zipfile.ZipFile(mine, "w", zipfile.ZIP_DEFLATED) as zout:
            for item in zin.infolist():
                data = zin.read(item.filename)
                if item.filename == "[Content_Types].xml":
                    data = data.replace(b"</Types>", b'<Override PartName="/xl/drawings/drawing1.xml" ContentType='
                                        b'"application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>')
                elif item.filename == "xl/worksheets/sheet1.xml":
                    data = data.replace(b"</worksheet>", b'<drawing r:id="rIdDr1"/></worksheet>')
                    if b"xmlns:r=" not in data:
                        data = data.replace(b"<worksheet ", b'<worksheet xmlns:r="http://schemas.openxmlformats.org/'
                                            b'officeDocument/2006/relationships" ', 1)
                zout.writestr(item, data)
            zout.writestr("xl/worksheets/_rels/sheet1.xml.rels",
                          '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://'
                          'schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdDr1" Type="'
                          'http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="'
                          '../drawings/drawing1.xml"/></Relationships>')
            zout.writestr("xl/drawings/drawing1.xml", DRAWING)
        src = os.path.join(tmp, "lo_grouped_shapes.xlsx")
        shutil.copy(mine, src)
        conv = os.path.join(tmp, "conv")
        for target in ("xlsx:Calc MS Excel 2007 XML", "xls:MS Excel 97"):
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", target, "--outdir", conv, src], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        for ext in ("xlsx", "xls"):
            shutil.copy(os.path.join(conv, "lo_grouped_shapes." + ext), os.path.join(out, "lo_grouped_shapes." + ext))


if __name__ == "__main__":
    main()
