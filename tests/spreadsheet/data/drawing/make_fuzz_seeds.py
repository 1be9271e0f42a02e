#!/usr/bin/python3
"""Seeds for fuzz/xls_drawing.cpp from .xls files: the drawing records of the first worksheet (and
the globals' MSODRAWINGGROUP) as [kind][length][body] runs.

    make_fuzz_seeds.py OUT FILE.xls

fuzz/corpus/xls_drawing/lo_drawing came from lo_drawing.xls, lo_controls from lo_controls.xls,
ours from a workbook with one note and one picture saved by the library.
"""
import struct, sys
from xlrd import compdoc

KIND = {0x00EB: 0, 0x00EC: 1, 0x005D: 2, 0x01B6: 3, 0x001C: 4, 0x003C: 5}
out, src = sys.argv[1], sys.argv[2]
s = compdoc.CompDoc(open(src, "rb").read()).get_named_stream("Workbook")
p, bofs, seed, last = 0, 0, b"", None
while p + 4 <= len(s):
    rid, ln = struct.unpack("<HH", s[p:p + 4])
    body = s[p + 4:p + 4 + ln]
    p += 4 + ln
    if rid == 0x0809:
        bofs += 1
    if bofs > 2:
        break
    if rid in KIND and (rid != 0x003C or last in (0x00EB, 0x005D, 0x01B6)):
        seed += bytes([KIND[rid]]) + struct.pack("<H", ln) + body
    if rid != 0x003C:
        last = rid
open(out, "wb").write(seed)
