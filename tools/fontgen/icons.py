#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the transmission icons res/icons/transmission{2,3,7}.bmp (16 x 16, 24-bit) of the bottom bar.

2 connected: a mast sending two green arcs each way; 3 receiving: the same with the arcs lit and a
bright arrow coming down into the mast; 7 disconnected: a grey mast with a red cross. Python 3
standard library only.

    tools/fontgen/icons.py [--root REPO]
"""

import argparse
import struct
from pathlib import Path

S = 16
BACK = (0xF7, 0xEF, 0xDE)  # the cream of the views, so the icon sits quietly on the bar
MAST = (0x30, 0x30, 0x30)
GREY = (0x98, 0x98, 0x98)
GREEN = (0x00, 0x88, 0x00)
LIT = (0x22, 0xDD, 0x22)
RED = (0xE0, 0x10, 0x10)


def icon(state):
    px = [[BACK] * S for _ in range(S)]

    def put(x, y, c):
        if 0 <= x < S and 0 <= y < S:
            px[y][x] = c

    mast = GREY if state == 7 else MAST
    # The mast: a thin pole on a wide foot, its head a 2 x 2 knob.
    for y in range(6, 15):
        put(7, y, mast)
        put(8, y, mast)
    for x in range(5, 11):
        put(x, 15, mast)
    for x, y in ((7, 4), (8, 4), (7, 5), (8, 5)):
        put(x, y, mast)
    if state in (2, 3):
        arc = LIT if state == 3 else GREEN
        # Two arcs on each side of the head.
        for r, pts in ((1, ((5, 3), (4, 4), (4, 5), (5, 6))), (2, ((3, 1), (2, 2), (1, 3), (1, 4), (1, 5), (1, 6), (2, 7), (3, 8)))):
            for x, y in pts:
                put(x, y, arc)
                put(15 - x, y, arc)
        if state == 3:
            # The arrow of data coming in, right of the foot.
            for y in range(9, 14):
                put(13, y, LIT)
            for d in range(1, 3):
                put(13 - d, 13 - d, LIT)
                put(13 + d, 13 - d, LIT)
    else:
        # The red cross over the head.
        for i in range(5):
            put(5 + i, 1 + i, RED)
            put(6 + i, 1 + i, RED)
            put(10 - i, 1 + i, RED)
            put(11 - i, 1 + i, RED)
    return px


def write_bmp(path, px):
    rows = b""
    for y in range(S - 1, -1, -1):  # bottom row first
        rows += b"".join(bytes((b, g, r)) for (r, g, b) in px[y])  # 48 bytes a row: no padding
    file_header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, S, S, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    path.write_bytes(file_header + info + rows)


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(here.parent.parent))
    root = Path(parser.parse_args().root)
    out = root / "res/icons"
    out.mkdir(parents=True, exist_ok=True)
    for state in (2, 3, 7):
        write_bmp(out / f"transmission{state}.bmp", icon(state))


if __name__ == "__main__":
    main()
