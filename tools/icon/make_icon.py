#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's icon: four candlesticks on a rounded dark-blue square.

Writes packaging/icons/pl.tarvik.Tarvik.svg and the 48 and 256 pixel PNG files from one list of
shapes, so the vector and the bitmaps cannot drift apart. The PNG files are rasterised here (4 x 4
samples a pixel) rather than by an SVG renderer, so they come out the same on every machine.

    tools/icon/make_icon.py [OUTPUT_FOLDER]
"""
import os
import struct
import sys
import zlib

APP_ID = "pl.tarvik.Tarvik"
SIZE = 256  # the design grid; every coordinate below is in it

BACKGROUND = (0x16, 0x24, 0x47)
EDGE = (0x3a, 0x55, 0x8f)
RISE = (0x2e, 0xc2, 0x6a)
FALL = (0xe5, 0x48, 0x3c)
AXIS = (0xc8, 0xd2, 0xe6)

# (left, top, right, bottom, corner radius, colour), painted in order.
SHAPES = [
    (8, 8, 248, 248, 44, EDGE),
    (14, 14, 242, 242, 38, BACKGROUND),
    (40, 210, 216, 218, 4, AXIS),  # the time axis
]
# Candles: centre, wick top, body top, body bottom, wick bottom, colour; a rising day.
CANDLES = [
    (64, 122, 138, 186, 200, FALL),
    (108, 96, 112, 170, 188, RISE),
    (152, 110, 124, 156, 176, FALL),
    (196, 40, 56, 136, 160, RISE),
]
for centre, wick_top, body_top, body_bottom, wick_bottom, colour in CANDLES:
    SHAPES.append((centre - 4, wick_top, centre + 4, wick_bottom, 4, colour))
    SHAPES.append((centre - 16, body_top, centre + 16, body_bottom, 5, colour))


def inside(shape, x, y):
    left, top, right, bottom, radius, _ = shape
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rasterise(pixels):
    scale = SIZE / pixels
    steps = 4
    rows = []
    for py in range(pixels):
        row = bytearray()
        for px in range(pixels):
            x0, y0 = px * scale, py * scale
            # Only the shapes whose box meets this pixel take part.
            near = [s for s in SHAPES if s[0] < x0 + scale and s[2] > x0 and s[1] < y0 + scale and s[3] > y0]
            r = g = b = a = 0
            for sy in range(steps):
                for sx in range(steps):
                    x = x0 + (sx + 0.5) * scale / steps
                    y = y0 + (sy + 0.5) * scale / steps
                    colour = None
                    for s in near:
                        if inside(s, x, y):
                            colour = s[5]
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = steps * steps
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", pixels, pixels, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
           '  <title>Tarvik</title>']
    for left, top, right, bottom, radius, colour in SHAPES:
        out.append(f'  <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" rx="{radius}" '
                   f'fill="#{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}"/>')
    out.append('</svg>')
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "packaging", "icons")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for pixels in (48, 256):
        with open(os.path.join(folder, f"{APP_ID}-{pixels}.png"), "wb") as f:
            f.write(png(rasterise(pixels), pixels))


if __name__ == "__main__":
    main()
