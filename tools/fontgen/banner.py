#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the splash banner res/banner.bmp (160 x 129, 24-bit) with the program's own font "8".

A dark blue field with a faint grid, a rising quote line over volume bars, the name in triple-size
glyphs and the version beneath. Run after fontgen.py; Python 3 standard library only.

    tools/fontgen/banner.py [--root REPO]
"""

import argparse
import re
import struct
from pathlib import Path

import fontgen

W, H = 160, 129


def load_font(root):
    data = (root / "res/fonts/8.bmp").read_bytes()
    widths = fontgen.width_tables(root / "src/gfx/font.cpp")["8"]

    def ink(c, i, k):
        pos = 62 + (207 - ((c // 16) * 13 + k)) * 32 + 2 * (c % 16) + i // 8
        return not data[pos] & (0x80 >> (i % 8))

    return widths, ink


def project_version(root):
    """The version of project() in CMakeLists.txt, which the build gives the program."""
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(tarvik VERSION ([0-9.]+)", text, re.M).group(1)


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(here.parent.parent))
    root = Path(parser.parse_args().root)
    widths, ink = load_font(root)

    px = [[(0, 0, 0)] * W for _ in range(H)]

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c

    # Background: a vertical gradient from deep to lighter blue, a faint grid every 16 pixels.
    for y in range(H):
        t = y / (H - 1)
        base = (int(10 + 20 * t), int(28 + 40 * t), int(70 + 60 * t))
        for x in range(W):
            c = base
            if x % 16 == 0 or y % 16 == 0:
                c = tuple(min(255, v + 18) for v in base)
            px[y][x] = c

    # Volume bars along the bottom and a rising quote line over them.
    bars = [5, 9, 6, 12, 8, 14, 10, 7, 15, 11, 18, 13, 9, 16, 20, 12, 17, 22, 14, 19]
    for n, h in enumerate(bars):
        x0 = 4 + n * 8
        for y in range(H - 6 - h, H - 6):
            for x in range(x0, x0 + 5):
                put(x, y, (60, 110, 170))
    quote = [100, 96, 98, 90, 92, 85, 88, 80, 83, 76, 78, 70, 74, 66, 69, 60, 63, 57, 59, 52, 54]
    for n in range(len(quote) - 1):
        xa, ya, xb, yb = 4 + n * 7.6, quote[n], 4 + (n + 1) * 7.6, quote[n + 1]
        steps = int(max(abs(xb - xa), abs(yb - ya))) + 1
        for s in range(steps + 1):
            x = round(xa + (xb - xa) * s / steps)
            y = round(ya + (yb - ya) * s / steps)
            for dy in (0, 1):
                put(x, y + dy, (80, 230, 110))

    def draw_text(text, x, y, scale, colour, shadow=None):
        for ch in text.encode("cp1250"):
            for k in range(13):
                for i in range(widths[ch]):
                    if ink(ch, i, k):
                        for sy in range(scale):
                            for sx in range(scale):
                                if shadow:
                                    put(x + i * scale + sx + 1, y + k * scale + sy + 1, shadow)
                                put(x + i * scale + sx, y + k * scale + sy, colour)
            x += widths[ch] * scale

    def text_width(text, scale):
        return sum(widths[ch] for ch in text.encode("cp1250")) * scale

    draw_text("Tarvik", (W - text_width("Tarvik", 3)) // 2, 4, 3, (255, 214, 90), shadow=(8, 16, 40))
    draw_text("notowania GPW", (W - text_width("notowania GPW", 1)) // 2, 40, 1, (230, 236, 245))
    version = "v" + project_version(root)
    draw_text(version, W - 4 - text_width(version, 1), 70, 1, (230, 236, 245))

    # A one-pixel frame.
    for x in range(W):
        put(x, 0, (200, 210, 230))
        put(x, H - 1, (200, 210, 230))
    for y in range(H):
        put(0, y, (200, 210, 230))
        put(W - 1, y, (200, 210, 230))

    stride = W * 3
    rows = b"".join(bytes(v for c in px[y] for v in (c[2], c[1], c[0])) for y in range(H - 1, -1, -1))
    assert stride % 4 == 0 and len(rows) == stride * H
    file_header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    out = root / "res/banner.bmp"
    out.write_bytes(file_header + info + rows)
    print("banner: wrote %s (%d bytes)" % (out, 54 + len(rows)))


if __name__ == "__main__":
    main()
