#!/usr/bin/python3
"""Makes lo_macros.xls: LibreOffice writes it from a flat OpenDocument sheet whose Basic module
holds two macros, one run by a button, the other by a check box linked to B2.

    make_lo_macros.py OUTDIR

The committed lo_macros.xls was made with `make_lo_macros.py tests/spreadsheet/data/drawing`.
"""
import os, subprocess, sys, tempfile

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0"
 xmlns:ooo="http://openoffice.org/2004/office"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:scripts><office:script script:language="ooo:Basic"><ooo:libraries>
 <ooo:library-embedded ooo:name="Standard"><ooo:module ooo:name="Module1"><ooo:source-code>Sub Macro1
End Sub
Sub Toggle
End Sub
</ooo:source-code></ooo:module></ooo:library-embedded>
</ooo:libraries></office:script></office:scripts>
<office:body><office:spreadsheet><table:table table:name="Sheet1">
<office:forms form:automatic-focus="false" form:apply-design-mode="false">
 <form:form form:name="Standard">
{forms}
 </form:form>
</office:forms>
<table:shapes>
 <draw:control draw:control="c0" svg:x="1cm" svg:y="3cm" svg:width="3cm" svg:height="0.6cm"/>
 <draw:control draw:control="c1" svg:x="1cm" svg:y="5cm" svg:width="3cm" svg:height="0.6cm"/>
</table:shapes>
<table:table-row><table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
"""

CONTROL = """  <form:{kind} form:name="C{i}" form:id="c{i}" form:label="{label}"{attrs}>
   <office:event-listeners>
    <script:event-listener script:language="ooo:script" script:event-name="form:performaction"
     xlink:href="vnd.sun.star.script:Standard.Module1.{macro}?language=Basic&amp;location=document" xlink:type="simple"/>
   </office:event-listeners>
  </form:{kind}>"""


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    forms = "\n".join([
        CONTROL.format(kind="button", i=0, label="运行", attrs="", macro="Macro1"),
        CONTROL.format(kind="checkbox", i=1, label="勾选", attrs=' form:linked-cell="Sheet1.B2"', macro="Toggle"),
    ])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_macros.fods")
        open(src, "w", encoding="utf-8").write(FODS.format(forms=forms))
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", out, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()
