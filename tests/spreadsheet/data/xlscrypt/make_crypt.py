#!/usr/bin/python3
# Makes the RC4 CryptoAPI (40- and 128-bit keys) and XOR-obfuscated fixtures from plain.xls, as
# the binary-document encryption rules describe them (no packaged writer produces them). The
# WRITEACCESS record (116 bytes with its header) gives way to FILEPASS right after BOF, so the
# stream keeps its size and olefile can write it in place; every record after FILEPASS is then
# encrypted except the ones the format leaves plain and the first 4 bytes of BOUNDSHEET.
# The CryptoAPI files are confirmed by msoffcrypto-tool (the outside tests), the XOR file by
# LibreOffice (make_lo.sh). Run from this folder: ./make_crypt.py
import hashlib
import os
import shutil
import struct

import olefile

PLAIN_IDS = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138}
PASSWORD = "secret"
SALT = bytes(range(0x10, 0x20))
VERIFIER = bytes(range(0xA0, 0xB0))


def rc4(key):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    while True:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        yield s[(s[i] + s[j]) & 0xFF]


def records(d):
    p = 0
    while p + 4 <= len(d):
        rid, n = struct.unpack_from("<HH", d, p)
        yield rid, p, n
        p += 4 + n


def reorder(d, filepass):
    # BOF, FILEPASS, then the records before WRITEACCESS, then the rest unchanged. The zero bytes
    # after the last EOF (the writer pads the stream) become one record, so that a reader that
    # walks records to the end of the stream finds whole ones.
    recs = [r for r in records(d)]
    last = max(i for i, r in enumerate(recs) if r[0] == 0x000A)
    end = recs[last][1] + 4
    pad = len(d) - end
    assert pad == 0 or 4 <= pad < 65540, pad
    if pad:
        d = d[:end] + struct.pack("<HH", 0, pad - 4) + bytes(pad - 4)
    recs = list(records(d))
    assert recs[0][0] == 0x0809
    wa = next(r for r in recs if r[0] == 0x005C)
    assert wa[2] + 4 == len(filepass), (wa, len(filepass))
    bof_end = recs[0][1] + 4 + recs[0][2]
    return d[:bof_end] + filepass + d[bof_end : wa[1]] + d[wa[1] + 4 + wa[2] :]


def encrypt_ranges(d):
    # Absolute byte ranges of the stream to encrypt (after FILEPASS).
    seen = False
    for rid, p, n in records(d):
        if rid == 0x002F:
            seen = True
            continue
        if not seen or rid in PLAIN_IDS or n == 0:
            continue
        if rid == 0x0085:
            yield p + 8, n - 4, n
        else:
            yield p + 4, n, n


def cryptoapi(d, key_bits):
    h0 = hashlib.sha1(SALT + PASSWORD.encode("utf-16-le")).digest()

    def key(block):
        h = hashlib.sha1(h0 + struct.pack("<I", block)).digest()
        return h[:5] + b"\0" * 11 if key_bits == 40 else h[:16]

    ks = rc4(key(0))
    enc_ver = bytes(v ^ next(ks) for v in VERIFIER)
    enc_hash = bytes(v ^ next(ks) for v in hashlib.sha1(VERIFIER).digest())
    csp = "AB\0".encode("utf-16-le")
    header = struct.pack("<8I", 4, 0, 0x6801, 0x8004, key_bits, 1, 0, 0) + csp
    verifier = struct.pack("<I", 16) + SALT + enc_ver + struct.pack("<I", 20) + enc_hash
    body = struct.pack("<HHHII", 1, 4, 2, 4, len(header)) + header + verifier
    d = bytearray(reorder(d, struct.pack("<HH", 0x002F, len(body)) + body))
    ranges = list(encrypt_ranges(d))
    # The key stream over the whole stream, re-keyed every 1024 bytes.
    stream = bytearray()
    for block in range((len(d) + 1023) // 1024):
        ks = rc4(key(block))
        stream += bytes(next(ks) for _ in range(1024))
    for p, n, _ in ranges:
        for k in range(p, p + n):
            d[k] ^= stream[k]
    return bytes(d)


# The key derivation of the XOR method (initial codes per password length, then the matrix rows
# chosen by the password bits); readers check the key against the password too.
XOR_INITIAL = [0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
               0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3]
XOR_MATRIX = [
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7,
    0x9DCF, 0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4,
    0x1BA8, 0x3750, 0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45,
    0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC,
    0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD,
    0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483,
    0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373,
    0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4,
]


def xor_key(pw):
    key = XOR_INITIAL[len(pw) - 1]
    element = len(XOR_MATRIX) - 1
    for c in reversed(pw):
        for _ in range(7):
            if c & 0x40:
                key ^= XOR_MATRIX[element]
            c <<= 1
            element -= 1
    return key


def xor_obfuscate(d):
    pw = PASSWORD.encode("latin-1")
    v = 0
    for i, c in enumerate(pw, 1):
        c <<= i
        v ^= (c & 0x7FFF) | ((c & 0x3FFF8000) >> 15)
    verifier = v ^ len(pw) ^ 0xCE4B
    key = xor_key(pw)
    pad = [0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80, 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00]
    arr = (list(pw) + pad)[:16]
    arr = [(b ^ (key >> 8 if i % 2 else key & 0xFF)) & 0xFF for i, b in enumerate(arr)]
    arr = [((b << 2) | (b >> 6)) & 0xFF for b in arr]
    body = struct.pack("<HHH", 0, key, verifier)
    # FILEPASS (10 bytes) and a WRITEACCESS cut to 102 bytes fill the 116 bytes.
    filler = struct.pack("<HH", 0x005C, 102) + b"\x04\x00\x00xlwt" + b" " * 95
    d = bytearray(reorder(d, struct.pack("<HH", 0x002F, len(body)) + body + filler))
    # The array index of a byte is its stream position plus the size of its record's body, mod 16.
    for p, n, size in encrypt_ranges(d):
        for k in range(n):
            x = d[p + k] ^ arr[(p + k + size) % 16]
            d[p + k] = ((x >> 3) | (x << 5)) & 0xFF
    return bytes(d)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    plain = os.path.join(here, "plain.xls")
    with olefile.OleFileIO(plain) as ole:
        wb = ole.openstream("Workbook").read()
    for name, data in (
        ("cryptoapi40.xls", cryptoapi(wb, 40)),
        ("cryptoapi128.xls", cryptoapi(wb, 128)),
        ("xor.xls", xor_obfuscate(wb)),
    ):
        out = os.path.join(here, name)
        shutil.copyfile(plain, out)
        with olefile.OleFileIO(out, write_mode=True) as ole:
            ole.write_stream("Workbook", data)


main()
