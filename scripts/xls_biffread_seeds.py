#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/xls_biffread.cpp: a few tiny bare BIFF streams (no compound
file) that reach the globals records, the cell records, formulas with SHRFMLA / ARRAY / STRING,
window, page setup and a BIFF5 stream in code page 936.

    scripts/xls_biffread_seeds.py fuzz/corpus/xls_biffread
"""
import os
import struct
import sys


def rec(rid, body=b""):
    return struct.pack("<HH", rid, len(body)) + body


def bof(version, kind):
    return rec(0x0809, struct.pack("<HHHHII", version, kind, 0, 0, 0, 0)[: 16 if version >= 0x600 else 8])


def s16(text):  # BIFF8 string, 16-bit count, 8-bit characters
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def xf8(font, fmt, prot):
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", font, fmt, prot, 0x20, 0, 0, 0xFC, 0, 0, 0x20C0))


def globals8(extra=b""):
    g = bof(0x0600, 5) + rec(0x0042, struct.pack("<H", 1200)) + rec(0x0022, struct.pack("<H", 0))
    g += rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 9000, 5000, 0x38, 0, 0, 1, 600))
    g += rec(0x0031, struct.pack("<HHHHHBBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 5, 0) + b"Arial")
    g += rec(0x041E, struct.pack("<H", 164) + s16("0.00%"))
    for i in range(16):
        g += xf8(0, 0, 0xFFF5 if i < 15 else 0)
    g += xf8(0, 164, 0)
    g += rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))
    g += rec(0x0085, struct.pack("<IBB", 0, 0, 0) + bytes([2, 0]) + b"S1")
    g += rec(0x00FC, struct.pack("<II", 2, 2) + struct.pack("<HB", 3, 0) + b"abc")
    g += rec(0x003C, b"\x01" + struct.pack("<H", 0x4E2D) + struct.pack("<HB", 1, 1) + struct.pack("<H", 0x6587))
    g += extra
    return g + rec(0x000A)


def sheet8(cells):
    s = bof(0x0600, 0x10) + rec(0x0081, struct.pack("<H", 0x04C1))
    s += rec(0x0014, s16("&LLeft&C&P&RRight")) + rec(0x0015, s16("&F"))
    s += rec(0x00A1, struct.pack("<HHHHHHHHddH", 9, 100, 1, 1, 1, 2, 600, 600, 0.5, 0.5, 1))
    s += rec(0x001B, struct.pack("<HHHH", 1, 5, 0, 255))
    s += cells
    s += rec(0x00E5, struct.pack("<HHHHH", 1, 4, 5, 0, 1))
    s += rec(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 64, 0, 0, 0, 0))
    s += rec(0x0041, struct.pack("<HHHHH", 1, 1, 1, 1, 0))
    s += rec(0x001D, struct.pack("<BHHHHHHBB", 3, 0, 0, 0, 1, 0, 0, 0, 0))
    return s + rec(0x000A)


def formula(row, col, tokens, value=0.0, options=0):
    return rec(0x0006, struct.pack("<HHHdHI", row, col, 15, value, options, 0) + struct.pack("<H", len(tokens)) + tokens)


def main(out):
    os.makedirs(out, exist_ok=True)
    cells = rec(0x027E, struct.pack("<HHHI", 0, 0, 15, 0x3FF00000))
    cells += rec(0x0203, struct.pack("<HHHd", 0, 1, 16, 0.25))
    cells += rec(0x00BD, struct.pack("<HHHIHIH", 1, 0, 15, 0x000001EE, 15, 0x0000C0E7, 1))
    cells += rec(0x00FD, struct.pack("<HHHI", 2, 0, 15, 0)) + rec(0x00FD, struct.pack("<HHHI", 2, 1, 15, 1))
    cells += rec(0x0205, struct.pack("<HHHBB", 3, 0, 15, 1, 0)) + rec(0x00BE, struct.pack("<HHHHH", 3, 1, 15, 15, 2))
    cells += rec(0x0204, struct.pack("<HHH", 3, 3, 15) + s16("label"))
    cells += rec(0x0208, struct.pack("<HHHHHHI", 3, 0, 4, 400, 0, 0, 0x000F01C0))
    cells += rec(0x007D, struct.pack("<HHHHHH", 0, 2, 4000, 15, 0, 0))
    plain = globals8() + sheet8(cells)

    shared = formula(6, 1, b"\x01\x06\x00\x01\x00", 2.0)
    shared += rec(0x04BC, struct.pack("<HHBBBB", 6, 8, 1, 1, 0, 3) + struct.pack("<H", 9) + b"\x4C\x00\x00\xFF\xFF\x1E\x02\x00\x05")
    shared += formula(7, 1, b"\x01\x06\x00\x01\x00", 4.0) + formula(8, 1, b"\x01\x06\x00\x01\x00", 6.0)
    shared += formula(6, 2, b"\x01\x06\x00\x02\x00", 1.0)
    shared += rec(0x0221, struct.pack("<HHBBHI", 6, 7, 2, 2, 0, 0) + struct.pack("<H", 9) + b"\x65\x06\x00\x07\x00\x00\xC0\x00\xC0")
    shared += formula(7, 2, b"\x01\x06\x00\x02\x00", 2.0)
    text = b"\x17\x01\x00x\x17\x01\x00y\x08"
    shared += rec(0x0006, struct.pack("<HHHBBHHHI", 9, 0, 15, 0, 0, 0, 0xFFFF, 0, 0) + struct.pack("<H", len(text)) + text)
    shared += rec(0x0207, s16("xy"))
    name = struct.pack("<HBBHHHI", 0x20, 0, 1, 11, 0, 1, 0) + b"\x00\x06" + struct.pack("<BHHHHH", 0x3B, 0, 0, 9, 0, 3)
    names = rec(0x01AE, struct.pack("<HH", 1, 0x0401)) + rec(0x0017, struct.pack("<HHHH", 1, 0, 0, 0)) + rec(0x0018, name)
    withFormulas = globals8(names) + sheet8(shared)

    b5 = bof(0x0500, 5) + rec(0x0042, struct.pack("<H", 936))
    b5 += rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 134, 0, 4) + "宋体".encode("gbk"))
    b5 += rec(0x0085, struct.pack("<IBB", 0, 0, 0) + bytes([4]) + "表一".encode("gbk"))
    b5 += rec(0x0017, bytes([4, 3]) + "表一".encode("gbk")) + rec(0x000A)
    b5 += bof(0x0500, 0x10) + rec(0x0204, struct.pack("<HHHH", 0, 0, 15, 4) + "中文".encode("gbk"))
    b5 += rec(0x0014, bytes([2]) + b"&P") + rec(0x000A)

    for fname, data in (("cells.biff", plain), ("formulas.biff", withFormulas), ("biff5_gbk.biff", b5)):
        with open(os.path.join(out, fname), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/xls_biffread")
