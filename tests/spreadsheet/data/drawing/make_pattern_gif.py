#!/usr/bin/python3
"""Makes pattern.gif: 61 x 47, interlaced, 256 colours, pixel (x, y) of palette index
(x * 5 + y * 11) % 256 and colour i = (i, 255 - i, i * 7 % 256); index 255 is transparent.

    make_pattern_gif.py tests/spreadsheet/data/drawing/pattern.gif
"""
import sys
from PIL import Image

W, H = 61, 47
im = Image.new("P", (W, H))
im.putpalette([c for i in range(256) for c in (i, 255 - i, i * 7 % 256)])
im.putdata([(x * 5 + y * 11) % 256 for y in range(H) for x in range(W)])
im.save(sys.argv[1], "GIF", interlace=True, transparency=255)
