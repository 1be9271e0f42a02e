#!/usr/bin/python3
"""Makes the drawing fixtures: a PNG and a JPEG picture, and lo_drawing.xls, written by
LibreOffice from a flat OpenDocument sheet with two cell notes (one Chinese), two grouped
rectangles and both pictures.

    make_lo_drawing.py OUTDIR            # pictures + .fods, then LibreOffice makes the .xls
    make_lo_drawing.py --images OUTDIR   # the two pictures only

The outside tests run it into a temporary folder; the committed lo_drawing.xls (used by the unit
tests and as a fuzz seed) was made with `make_lo_drawing.py tests/spreadsheet/data/drawing`.
"""
import base64, os, struct, subprocess, sys, tempfile, zlib


def png(w, h, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def jpeg():
    # 16 x 16 grey baseline JPEG: one-code Huffman tables, four blocks of DC 0 and end-of-block.
    def seg(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    out = b"\xff\xd8"
    out += seg(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += seg(0xDB, b"\x00" + b"\x01" * 64)
    out += seg(0xC0, b"\x08\x00\x10\x00\x10\x01\x01\x11\x00")
    counts = b"\x01" + b"\x00" * 15
    out += seg(0xC4, b"\x00" + counts + b"\x00")
    out += seg(0xC4, b"\x10" + counts + b"\x00")
    out += seg(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    out += b"\x00"
    return out + b"\xff\xd9"


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Sheet1">
<table:shapes>
 <draw:g>
  <draw:rect svg:x="6cm" svg:y="1cm" svg:width="2cm" svg:height="1cm"><text:p>one</text:p></draw:rect>
  <draw:rect svg:x="6cm" svg:y="3cm" svg:width="2cm" svg:height="1cm"><text:p>two</text:p></draw:rect>
 </draw:g>
 <draw:frame svg:x="1cm" svg:y="5cm" svg:width="1.5cm" svg:height="1cm"><draw:image><office:binary-data>{png}</office:binary-data></draw:image></draw:frame>
 <draw:frame svg:x="4cm" svg:y="5cm" svg:width="1.5cm" svg:height="1.5cm"><draw:image><office:binary-data>{jpg}</office:binary-data></draw:image></draw:frame>
</table:shapes>
<table:table-row>
 <table:table-cell office:value-type="string"><office:annotation><dc:creator>Qilmora</dc:creator><text:p>第一条备注</text:p></office:annotation><text:p>A1</text:p></table:table-cell>
 <table:table-cell/>
 <table:table-cell office:value-type="float" office:value="3"><office:annotation><text:p>plain note</text:p></office:annotation><text:p>3</text:p></table:table-cell>
</table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
"""


def main():
    images_only = sys.argv[1] == "--images"
    out = sys.argv[-1]
    os.makedirs(out, exist_ok=True)
    p, j = png(24, 16, (200, 30, 30)), jpeg()
    open(os.path.join(out, "red.png"), "wb").write(p)
    open(os.path.join(out, "grey.jpg"), "wb").write(j)
    if images_only:
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_drawing.fods")
        open(src, "w", encoding="utf-8").write(
            FODS.format(png=base64.b64encode(p).decode(), jpg=base64.b64encode(j).decode()))
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", out, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()
