# An embedded object as the spreadsheet program that makes them writes it, into an openpyxl report:
# the sheet's object list (the 2010 form with its anchor and stand-in picture, and the fallback),
# the object's drawing shape (hidden, tied to its legacy shape), the legacy drawing's stand-in
# picture shape beside a note, the object's bytes and the picture.
# Usage: python3 make_ole_object.py out.xlsx
import sys, zipfile
from openpyxl import Workbook
from openpyxl.comments import Comment

wb = Workbook()
ws = wb.active
ws.title = "报表"
ws["A1"] = "附件"
ws["D4"] = 1
ws["D4"].comment = Comment("见附件", "张三")
wb.create_sheet("汇总")["A1"] = 2
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
A14 = "http://schemas.microsoft.com/office/drawing/2010/main"
anchor = ("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
          "</xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row>"
          "<xdr:rowOff>0</xdr:rowOff></xdr:to>")
objects = ('<oleObjects xmlns:r="%s"><mc:AlternateContent xmlns:mc="%s" xmlns:xdr="%s"><mc:Choice '
           'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" Requires="x14">'
           '<oleObject progId="Package" shapeId="1025" r:id="rIdOle"><objectPr defaultSize="0" autoPict="0" '
           'r:id="rIdEmf"><anchor moveWithCells="1">%s</anchor></objectPr></oleObject></mc:Choice>'
           '<mc:Fallback><oleObject progId="Package" shapeId="1025" r:id="rIdOle"/></mc:Fallback>'
           '</mc:AlternateContent></oleObjects>') % (REL, MC, XDR, anchor)
drawing = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s"><mc:AlternateContent xmlns:mc="%s">'
           '<mc:Choice xmlns:a14="%s" Requires="a14"><xdr:twoCellAnchor>%s<xdr:sp macro="" textlink="">'
           '<xdr:nvSpPr><xdr:cNvPr id="1025" name="Object 1" hidden="1"><a:extLst>'
           '<a:ext uri="{63B3BB69-23CF-44E3-9099-C40C66FF867C}"><a14:compatExt spid="_x0000_s1025"/></a:ext>'
           '</a:extLst></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr bwMode="auto"><a:xfrm><a:off x="0" y="0"/>'
           '<a:ext cx="0" cy="0"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp>'
           '<xdr:clientData/></xdr:twoCellAnchor></mc:Choice><mc:Fallback/></mc:AlternateContent></xdr:wsDr>'
           ) % (XDR, A, MC, A14, anchor)
pict = ('<v:shape id="_x0000_s1025" type="#_x0000_t75" style="position:absolute;margin-left:48pt;'
        'margin-top:15pt;width:96pt;height:60pt;z-index:2" filled="t" fillcolor="window [65]" stroked="t" '
        'strokecolor="windowText [64]" o:insetmode="auto"><v:fill color2="window [65]"/>'
        '<v:imagedata o:relid="rIdEmf" o:title=""/><x:ClientData ObjectType="Pict"><x:SizeWithCells/>'
        '<x:Anchor>1, 0, 1, 0, 3, 0, 5, 0</x:Anchor><x:CF>Pict</x:CF><x:AutoPict/></x:ClientData></v:shape>')
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
names = zin.namelist()
vml = next(n for n in names if n.endswith(".vml"))
for item in zin.infolist():
    data = zin.read(item.filename).decode()
    if item.filename == "[Content_Types].xml":
        data = data.replace("</Types>",
            '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
            '<Default Extension="emf" ContentType="image/x-emf"/>'
            '<Override PartName="/xl/drawings/drawing1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>')
    elif item.filename == "xl/worksheets/sheet1.xml":
        at = data.index("<legacyDrawing")
        data = data[:at] + '<drawing xmlns:r="%s" r:id="rIdDr"/>' % REL + data[at:]
        data = data.replace("</worksheet>", objects + "</worksheet>")
    elif item.filename == "xl/worksheets/_rels/sheet1.xml.rels":
        data = data.replace("</Relationships>",
            '<Relationship Id="rIdDr" Type="%s/drawing" Target="../drawings/drawing1.xml"/>'
            '<Relationship Id="rIdOle" Type="%s/oleObject" Target="../embeddings/oleObject1.bin"/>'
            '<Relationship Id="rIdEmf" Type="%s/image" Target="../media/image1.emf"/></Relationships>'
            % (REL, REL, REL))
    elif item.filename == vml:
        data = data.replace("</xml>", pict + "</xml>")
    zout.writestr(item, data.encode())
rels = vml.replace("drawings/", "drawings/_rels/") + ".rels"
assert rels not in names
zout.writestr(rels, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns='
              '"http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdEmf" '
              'Type="%s/image" Target="../media/image1.emf"/></Relationships>' % REL)
zout.writestr("xl/drawings/drawing1.xml", drawing)
zout.writestr("xl/embeddings/oleObject1.bin", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
# An empty metafile header is enough for a stand-in nobody draws here.
zout.writestr("xl/media/image1.emf", b"\x01\x00\x00\x00" + bytes(104))
zout.close()
import os
os.remove(tmp)
