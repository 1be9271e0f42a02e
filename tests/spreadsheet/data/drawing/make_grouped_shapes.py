#!/usr/bin/python3
"""Makes the grouped-shapes fixtures: grouped_shapes.xlsx, written here with openpyxl and a
drawing part of our own (openpyxl draws no shapes), and LibreOffice's own lo_grouped_shapes.xlsx
and lo_grouped_shapes.xls, converted by LibreOffice from it in a private, temporary profile; and
lo_grouped_shapes_ods.xls, LibreOffice's .xls of the same group drawn in an OpenDocument sheet
(LibreOffice writes the .xlsx's ellipse into an .xls as a free-form outline, its own as an ellipse).

The sheet holds a group of an FFC000 rectangle outlined in 0070C0 with red bold 14-point text
and a 92D050 ellipse outlined in 7030A0 with italic text, and beside it a right arrow and a
callout with two adjust values each (the arrow flipped), and an up-arrow callout with four.

    make_grouped_shapes.py OUTDIR

The committed fixtures were made with `make_grouped_shapes.py tests/spreadsheet/data/drawing`
(lo_grouped_shapes_ods.xls was added later by the same command, the others left as they were).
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


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:font-face-decls>
 <style:font-face style:name="Times New Roman" svg:font-family="'Times New Roman'"/>
 <style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/>
</office:font-face-decls>
<office:automatic-styles>
 <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid"
  draw:fill-color="#ffc000" draw:stroke="solid" svg:stroke-color="#0070c0" svg:stroke-width="0.07cm"/></style:style>
 <style:style style:name="gr2" style:family="graphic"><style:graphic-properties draw:fill="solid"
  draw:fill-color="#92d050" draw:stroke="solid" svg:stroke-color="#7030a0" svg:stroke-width="0.035cm"/></style:style>
 <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold" fo:color="#ff0000"
  fo:font-size="14pt" style:font-name="Times New Roman"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#00aa00"
  fo:font-size="12pt" style:font-name="DejaVu Serif"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="组合">
<table:shapes><draw:g>
 <draw:rect draw:style-name="gr1" svg:x="3cm" svg:y="1cm" svg:width="4cm" svg:height="3cm"><text:p><text:span
  text:style-name="T1">甲</text:span></text:p></draw:rect>
 <draw:ellipse draw:style-name="gr2" svg:x="7cm" svg:y="1cm" svg:width="4cm" svg:height="3cm"><text:p><text:span
  text:style-name="T2">乙</text:span></text:p></draw:ellipse>
</draw:g></table:shapes>
<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
"""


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
        ods = os.path.join(tmp, "lo_grouped_shapes_ods.fods")
        with open(ods, "w", encoding="utf-8") as f:
            f.write(FODS)
        conv = os.path.join(tmp, "conv")
        for target, source in (("xlsx:Calc MS Excel 2007 XML", src), ("xls:MS Excel 97", src),
                               ("xls:MS Excel 97", ods)):
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", target, "--outdir", conv, source], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        for name in ("lo_grouped_shapes.xlsx", "lo_grouped_shapes.xls", "lo_grouped_shapes_ods.xls"):
            shutil.copy(os.path.join(conv, name), os.path.join(out, name))


if __name__ == "__main__":
    main()
