#!/usr/bin/python3
"""Makes lo_controls.xls: LibreOffice writes it from a flat OpenDocument sheet holding a group of
a picture and a text box, and form controls linked to cells (check box, list box, combo box,
button, option button) over a list in D1:D4. (LibreOffice leaves its scroll bars, spinners,
group boxes and labels out of .xls files.)

    make_lo_controls.py OUTDIR

The committed lo_controls.xls was made with `make_lo_controls.py tests/spreadsheet/data/drawing`.
"""
import base64, os, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_lo_drawing import png  # noqa: E402

CONTROLS = [
    ('checkbox', 'form:label="同意" form:is-tristate="false" form:state="checked" form:current-state="checked" form:linked-cell="Sheet1.B2"'),
    ('listbox', 'form:size="3" form:linked-cell="Sheet1.B3" form:source-cell-range="Sheet1.D1:D4"'),
    ('listbox', 'form:dropdown="true" form:size="5" form:linked-cell="Sheet1.B4" form:source-cell-range="Sheet1.D1:D4"'),
    ('button', 'form:label="按钮"'),
    ('radio', 'form:label="选项" form:linked-cell="Sheet1.B5"'),
]

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Sheet1">
<office:forms form:automatic-focus="false" form:apply-design-mode="false">
 <form:form form:name="Standard">
{forms}
 </form:form>
</office:forms>
<table:shapes>
 <draw:g>
  <draw:frame svg:x="6cm" svg:y="1cm" svg:width="1.5cm" svg:height="1cm"><draw:image><office:binary-data>{png}</office:binary-data></draw:image></draw:frame>
  <draw:frame svg:x="8cm" svg:y="1cm" svg:width="3cm" svg:height="1cm"><draw:text-box><text:p>组内文字</text:p></draw:text-box></draw:frame>
 </draw:g>
{shapes}
</table:shapes>
{rows}
</table:table></office:spreadsheet></office:body></office:document>
"""


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    forms = "\n".join('  <form:%s form:name="C%d" form:id="c%d" %s/>' % (kind, i, i, attrs)
                      for i, (kind, attrs) in enumerate(CONTROLS))
    shapes = "\n".join(' <draw:control draw:control="c%d" svg:x="1cm" svg:y="%.1fcm" svg:width="3cm"'
                       ' svg:height="%s"/>' % (i, 3 + 1.2 * i, "1cm" if kind == "listbox" else "0.6cm")
                       for i, (kind, _) in enumerate(CONTROLS))
    rows = "\n".join('<table:table-row><table:table-cell table:number-columns-repeated="3"/>'
                     '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
                     '</table:table-row>' % t for t in "甲乙丙丁")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_controls.fods")
        body = FODS.format(forms=forms, shapes=shapes, rows=rows,
                           png=base64.b64encode(png(24, 16, (30, 30, 200))).decode())
        open(src, "w", encoding="utf-8").write(body)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", out, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()
