#!/usr/bin/python3
"""Draws the crash dialogs' icons and writes them as PNG files beside this script.

Standard library only: shapes are drawn at four times the size and averaged down for smooth edges.
Run it again after a change and commit the PNG files with it."""
import math
import os
import struct
import zlib

SCALE = 4


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.W, self.H = w * SCALE, h * SCALE
        self.px = [(0.0, 0.0, 0.0, 0.0)] * (self.W * self.H)

    def plot(self, x, y, c):
        if 0 <= x < self.W and 0 <= y < self.H:
            r, g, b, a = c
            dr, dg, db, da = self.px[y * self.W + x]
            out = a + da * (1 - a)
            if out == 0:
                return
            mix = lambda s, d: (s * a + d * da * (1 - a)) / out
            self.px[y * self.W + x] = (mix(r, dr), mix(g, dg), mix(b, db), out)

    def fill(self, inside, c):
        """Fills the pixels whose centres (in icon units) satisfy inside(x, y)."""
        for y in range(self.H):
            for x in range(self.W):
                if inside((x + 0.5) / SCALE, (y + 0.5) / SCALE):
                    self.plot(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, c)

    def frame(self, x0, y0, x1, y1, c, t=1.0):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1 and not (x0 + t <= x < x1 - t and y0 + t <= y < y1 - t), c)

    def circle(self, cx, cy, r, c):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c)

    def line(self, x0, y0, x1, y1, width, c):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

        self.fill(inside, c)

    def polygon(self, points, c):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.fill(inside, c)

    def png(self):
        rows = b""
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0.0] * 4
                for sy in range(SCALE):
                    for sx in range(SCALE):
                        r, g, b, a = self.px[(y * SCALE + sy) * self.W + x * SCALE + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3] / (SCALE * SCALE)
                rgb = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
                row += bytes(int(round(v * 255)) for v in rgb) + bytes([int(round(a * 255))])
            rows += bytes(row)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def rgb(v, a=1.0):
    return ((v >> 16 & 255) / 255, (v >> 8 & 255) / 255, (v & 255) / 255, a)


def error():
    c = Canvas(32, 32)
    c.circle(16, 16, 15, rgb(0x8C1010))
    c.circle(16, 16, 13.8, rgb(0xD92B2B))
    c.circle(14, 12, 8, rgb(0xFFFFFF, 0.18))
    c.line(10.5, 10.5, 21.5, 21.5, 3.6, rgb(0xFFFFFF))
    c.line(21.5, 10.5, 10.5, 21.5, 3.6, rgb(0xFFFFFF))
    return c


def send():
    c = Canvas(32, 32)
    # An envelope with an arrow leaving it.
    c.rect(2, 9, 26, 27, rgb(0x5A5A5A))
    c.rect(3, 10, 25, 26, rgb(0xF4F1E6))
    c.line(3.5, 10.5, 14, 19, 1.2, rgb(0x8A8A8A))
    c.line(24.5, 10.5, 14, 19, 1.2, rgb(0x8A8A8A))
    c.polygon([(17, 3), (25, 3), (25, 0.5), (31.5, 6), (25, 11.5), (25, 9), (17, 9)], rgb(0x1F6FC5))
    return c


def glyph(plus):
    c = Canvas(13, 13)
    c.rect(2, 2, 11, 11, rgb(0xFFFFFF))
    c.frame(2, 2, 11, 11, rgb(0x7A7A7A))
    c.rect(4, 6, 9, 7, rgb(0x000000))
    if plus:
        c.rect(6, 4, 7, 9, rgb(0x000000))
    return c


def library():
    c = Canvas(16, 16)
    # Three volumes on a shelf.
    for x, colour in ((2, 0x2F6DB5), (6, 0x3C9A4A), (10, 0xC4762B)):
        c.rect(x, 3, x + 4, 14, rgb(0x303030))
        c.rect(x + 1, 4, x + 3, 13, rgb(colour))
    c.rect(1, 14, 15, 15, rgb(0x6B4A2A))
    return c


def package():
    c = Canvas(16, 16)
    c.polygon([(1.5, 5), (8, 2), (14.5, 5), (14.5, 12), (8, 15), (1.5, 12)], rgb(0x6E4B1F))
    c.polygon([(2.5, 5.5), (8, 3), (13.5, 5.5), (8, 8)], rgb(0xE2B56C))
    c.polygon([(2.5, 6.3), (7.5, 8.7), (7.5, 13.8), (2.5, 11.4)], rgb(0xC89246))
    c.polygon([(8.5, 8.7), (13.5, 6.3), (13.5, 11.4), (8.5, 13.8)], rgb(0xA9772F))
    return c


def program():
    c = Canvas(16, 16)
    c.rect(1, 2, 15, 14, rgb(0x2B2B2B))
    c.rect(2, 3, 14, 5, rgb(0x2F6DB5))
    c.rect(2, 5, 14, 13, rgb(0xFFFFFF))
    c.rect(12, 3, 13.5, 4.5, rgb(0xFFFFFF))
    return c


def unit():
    c = Canvas(16, 16)
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], rgb(0x505050))
    c.polygon([(4, 2), (9.5, 2), (12, 4.5), (12, 14), (4, 14)], rgb(0xFFFFFF))
    c.polygon([(9.5, 2), (12, 4.5), (9.5, 4.5)], rgb(0xBDBDBD))
    for y in (6, 8, 10, 12):
        c.rect(5.5, y, 10.5 if y != 12 else 8.5, y + 1, rgb(0x2F6DB5 if y == 6 else 0x7A7A7A))
    return c


ICONS = {
    "error.png": error,
    "send.png": send,
    "plus.png": lambda: glyph(True),
    "minus.png": lambda: glyph(False),
    "library.png": library,
    "package.png": package,
    "program.png": program,
    "unit.png": unit,
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in ICONS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(draw().png())
