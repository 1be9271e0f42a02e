#!/usr/bin/python3
"""Makes lo_shape_look.xlsx and lo_shape_look.xls: LibreOffice's own files of one sheet with a
yellow rectangle, outlined in blue 1 mm wide, whose text "注意" is red, bold, 14-point
Times New Roman, and a text box without fill or line whose text is italic and green.

LibreOffice writes both from a flat OpenDocument sheet in a private, temporary profile.

    make_lo_shape_look.py OUTDIR

The committed fixtures were made with `make_lo_shape_look.py tests/spreadsheet/data/drawing`.
"""
import os, subprocess, sys, tempfile

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid"
  draw:fill-color="#ffff00" draw:stroke="solid" svg:stroke-color="#0000ff" svg:stroke-width="0.1cm"/></style:style>
 <style:style style:name="gr2" style:family="graphic"><style:graphic-properties draw:fill="none"
  draw:stroke="none"/></style:style>
 <style:style style:name="T1" style:family="text"><style:text-properties fo:color="#ff0000"
  fo:font-weight="bold" fo:font-size="14pt" style:font-name="Times New Roman"
  fo:font-family="'Times New Roman'"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties fo:color="#00aa00"
  fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="图形">
<table:shapes>
 <draw:rect draw:style-name="gr1" svg:x="2cm" svg:y="1cm" svg:width="4cm" svg:height="2cm"><text:p><text:span
  text:style-name="T1">注意</text:span></text:p></draw:rect>
 <draw:rect draw:style-name="gr2" svg:x="2cm" svg:y="4cm" svg:width="4cm" svg:height="1cm"><text:p><text:span
  text:style-name="T2">说明</text:span></text:p></draw:rect>
</table:shapes>
<table:table-row><table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
"""


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_shape_look.fods")
        open(src, "w", encoding="utf-8").write(FODS)
        for target in ("xlsx:Calc MS Excel 2007 XML", "xls:MS Excel 97"):
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", target, "--outdir", out, src], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()
