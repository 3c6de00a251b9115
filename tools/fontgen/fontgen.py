#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Regenerates the font tables in res/fonts/ from a Windows bitmap font (.fon) file.

The glyphs come from the 13-pixel face of the MS Sans Serif replacement that ships with Wine
(sserifee.fon, Windows-1250, LGPL-2.1-or-later). The advance widths are the program's own
tables, read from src/gfx/font.cpp; every glyph is placed left-aligned in its 16 x 13 cell and
the few whose ink would cross their width are redrawn below. Table "8c" is wider than the face
for digits and Latin letters: there each glyph's ink is centred in its width, and a glyph left
with three or more spare columns is first drawn one column wider, so that words keep even gaps
instead of a wide gap after every widened letter. Tables "8a" and "8b" repeat "8" and
"8c" (nothing draws with them); "ar14" takes the 16-pixel face of the same file as 4-bit pixels in
16 x 24 cells. Python 3 standard library only.

    tools/fontgen/fontgen.py [--fon FILE] [--root REPO]
"""

import argparse
import re
import struct
import sys
from pathlib import Path

RT_FONT = 0x8008
CELL_W = 16
CELL_H = 13
AR14_CELL_H = 24
AR14_TOP = 4          # the 16-pixel face sits 4 rows down in its 24-row cell
BOX_SOURCE = 0x7F     # the font's box glyph, given to the control codes 0x00-0x1F

# Glyphs redrawn so that their ink keeps inside the table width: rows 0..12, '#' is ink.
# Capitals and digits stand on rows 2-10 as in the source face.
def _art(*rows):
    assert len(rows) == CELL_H, rows
    return [sum(1 << i for i, ch in enumerate(r) if ch == '#') for r in rows]

EURO_3 = _art("...", "...",
              "..#", ".#.", ".#.", "###", ".#.", "###", ".#.", ".#.", "..#",
              "...", "...")
RBRACE_3 = _art("...", "#..", ".#.", ".#.", ".#.", ".#.", "..#", ".#.", ".#.", ".#.", ".#.", "#..", "...")
IACUTE_3 = _art("...", "...", "..#", ".#.", "...", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "...", "...")
EMDASH_5 = _art(".....", ".....", ".....", ".....", ".....", ".....",
                "#####", ".....", ".....", ".....", ".....", ".....", ".....")
W_9 = _art(".........", ".........",
           "#.......#", "#.......#", "#...#...#", ".#..#..#.", ".#.#.#.#.",
           ".#.#.#.#.", ".#.#.#.#.", "..#...#..", "..#...#..",
           ".........", ".........")

REDRAWN = {
    "8": {0x7D: RBRACE_3, 0x80: EURO_3, 0x97: EMDASH_5, 0xED: IACUTE_3},
    "8c": {0x57: W_9, 0x7D: RBRACE_3, 0x80: EURO_3, 0x97: EMDASH_5, 0xED: IACUTE_3},
}

# Where a glyph widened for table "8c" repeats a column: the middle of its ink unless said here
# (the gap between the first two stems of "m", the arm of "r").
WIDEN_AT = {0x6D: 3, 0x72: 2}

GLYPH_TABLE_SIZE = 6718
AR14_SIZE = 49270


def fail(text):
    sys.exit("fontgen: " + text)


def ne_fonts(data):
    """The FNT resources of an NE executable, in resource-table order."""
    if data[:2] != b"MZ":
        fail("not an MZ executable")
    ne = struct.unpack_from("<I", data, 0x3C)[0]
    if data[ne:ne + 2] != b"NE":
        fail("no NE header")
    table = ne + struct.unpack_from("<H", data, ne + 0x24)[0]
    shift = struct.unpack_from("<H", data, table)[0]
    pos = table + 2
    fonts = []
    while True:
        type_id = struct.unpack_from("<H", data, pos)[0]
        if type_id == 0:
            break
        count = struct.unpack_from("<H", data, pos + 2)[0]
        pos += 8
        for _ in range(count):
            offset, length = struct.unpack_from("<HH", data, pos)
            pos += 12
            if type_id == RT_FONT:
                fonts.append(data[offset << shift:(offset << shift) + (length << shift)])
    return fonts


def parse_fnt(fnt):
    """Header fields and the glyphs (row masks, bit i = column i) of a version 2 or 3 FNT."""
    version = struct.unpack_from("<H", fnt, 0)[0]
    if version not in (0x200, 0x300):
        fail("unsupported FNT version %#x" % version)
    face = {
        "copyright": fnt[6:66].split(b"\0")[0].decode("latin-1"),
        "ascent": struct.unpack_from("<H", fnt, 74)[0],
        "charset": fnt[85],
        "pix_width": struct.unpack_from("<H", fnt, 86)[0],
        "height": struct.unpack_from("<H", fnt, 88)[0],
        "first": fnt[95],
        "last": fnt[96],
    }
    if face["pix_width"] != 0:
        fail("not a proportional face")
    header = 118 if version == 0x200 else 148
    entry = 4 if version == 0x200 else 6
    widths, glyphs = {}, {}
    for c in range(face["first"], face["last"] + 1):
        pos = header + (c - face["first"]) * entry
        width = struct.unpack_from("<H", fnt, pos)[0]
        offset = struct.unpack_from("<H" if version == 0x200 else "<I", fnt, pos + 2)[0]
        rows = []
        for y in range(face["height"]):
            mask = 0
            for x in range(width):
                if fnt[offset + (x // 8) * face["height"] + y] & (0x80 >> (x % 8)):
                    mask |= 1 << x
            rows.append(mask)
        widths[c], glyphs[c] = width, rows
    face["widths"], face["glyphs"] = widths, glyphs
    return face


def width_tables(source):
    """The width tables of src/gfx/font.cpp: font "8", and font "8c" made from it as the C++ does."""
    text = source.read_text(encoding="utf-8")

    def table(name, count):
        m = re.search(re.escape(name) + r" = \{(.*?)\};", text, re.S)
        if not m:
            fail("no %s in %s" % (name, source))
        body = re.sub(r"//[^\n]*", "", m.group(1))
        values = [int(v) for v in re.findall(r"\d+", body)]
        if len(values) != count:
            fail("%s has %d values" % (name, len(values)))
        return values

    def constant(name):
        m = re.search(re.escape(name) + r" = (\d+);", text)
        if not m:
            fail("no %s in %s" % (name, source))
        return int(m.group(1))

    widths_8 = table("width_table_8[256]", 256)
    widths_8c = list(widths_8)
    widths_8c[0x30:0x80] = table("wide_rows_8c[5 * 16]", 5 * 16)
    widths_8c[0xF3] = constant("WIDTH_8C_F3")
    return {"8": widths_8, "8c": widths_8c}


def glyph_of(face, c):
    if c < 0x20 or c not in face["glyphs"]:
        return face["glyphs"][BOX_SOURCE]
    return face["glyphs"][c]


def ink_columns(rows):
    mask = 0
    for r in rows:
        mask |= r
    cols = [i for i in range(CELL_W) if mask >> i & 1]
    return (cols[0], cols[-1]) if cols else None


def repeat_column(rows, at):
    """The glyph one column wider: column at is drawn twice."""
    low = (1 << (at + 1)) - 1
    return [(r & low) | ((r & ~low) << 1) | ((r >> at & 1) << (at + 1)) for r in rows]


def centred(rows, c, width, face_width):
    """A face glyph in a cell wider than the face's own advance, its ink centred in the width."""
    ink = ink_columns(rows)
    if ink is None or width <= face_width:
        return rows
    first, last = ink
    spare = width - (last - first + 1)
    if spare >= 3 and spare % 2 == 1:
        rows = repeat_column(rows, WIDEN_AT.get(c, first + (last - first) // 2))
        last += 1
        spare -= 1
    shift = first - spare // 2
    return [r >> shift if shift >= 0 else r << -shift for r in rows]


def cells_1bit(face, widths, redrawn, centre=False):
    """256 glyphs as 13 row masks, each limited to its width; fails when ink would be cut."""
    cells, crossing = [], []
    for c in range(256):
        rows = redrawn.get(c, glyph_of(face, c))
        if centre and c not in redrawn and c >= 0x20:
            rows = centred(rows, c, widths[c], face["widths"].get(c, widths[c]))
        limit = (1 << widths[c]) - 1
        if any(r & ~limit for r in rows):
            crossing.append("%#04x" % c)
        cells.append([r & limit for r in rows])
    if crossing:
        fail("ink beyond the width of " + ", ".join(crossing))
    return cells


def bmp_headers(width, height, bits, colours, image_size):
    offset = 14 + 40 + 4 * colours
    file_header = b"BM" + struct.pack("<IHHI", offset + image_size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, colours, colours)
    return file_header + info


def table_1bit(cells):
    rows = bytearray(b"\xff" * (208 * 32))  # 1 = background
    for c, glyph in enumerate(cells):
        for k, mask in enumerate(glyph):
            top_row = (c // 16) * CELL_H + k
            base = (207 - top_row) * 32 + 2 * (c % 16)
            for i in range(CELL_W):
                if mask & (1 << i):
                    rows[base + i // 8] &= ~(0x80 >> (i % 8)) & 0xFF
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return bmp_headers(256, 208, 1, 2, len(rows)) + palette + bytes(rows)


def table_ar14(face):
    rows = bytearray(b"\xff" * (384 * 128))  # index 15 (white) everywhere
    for c in range(256):
        glyph = glyph_of(face, c)
        for k, mask in enumerate(glyph):
            top_row = (c // 16) * AR14_CELL_H + AR14_TOP + k
            for i in range(CELL_W):
                if mask & (1 << i):
                    x = (c % 16) * CELL_W + i
                    pos = (383 - top_row) * 128 + x // 2
                    rows[pos] &= 0x0F if x % 2 == 0 else 0xF0  # index 0: black ink
    palette = b"".join(bytes([v, v, v, 0]) for v in range(0, 256, 17))
    return bmp_headers(256, 384, 4, 16, len(rows)) + palette + bytes(rows)


def check_readback(path, size, widths=None):
    data = path.read_bytes()
    if len(data) != size:
        fail("%s reads back as %d bytes, not %d" % (path, len(data), size))
    if data[:2] != b"BM" or struct.unpack_from("<I", data, 2)[0] != size:
        fail("%s: bad file header" % path)
    if widths is None:
        return
    for c in range(256):
        for k in range(CELL_H):
            pos = 62 + (207 - ((c // 16) * CELL_H + k)) * 32 + 2 * (c % 16)
            bits = data[pos] << 8 | data[pos + 1]
            for i in range(widths[c], CELL_W):
                if not bits & (0x8000 >> i):
                    fail("%s: ink at column %d of %#04x, width %d" % (path, i, c, widths[c]))


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fon", default="/usr/share/wine/fonts/sserifee.fon")
    parser.add_argument("--root", default=str(here.parent.parent))
    args = parser.parse_args()
    root = Path(args.root)

    faces = [parse_fnt(f) for f in ne_fonts(Path(args.fon).read_bytes())]
    small = next((f for f in faces if f["height"] == CELL_H), None)
    large = next((f for f in faces if f["height"] == 16), None)
    if not small or not large:
        fail("the font file lacks the 13- or 16-pixel face")
    if small["charset"] != 238:
        fail("the 13-pixel face is not Windows-1250")
    if any(w > CELL_W for w in large["widths"].values()):
        fail("the 16-pixel face is wider than its cells")

    widths = width_tables(root / "src/gfx/font.cpp")
    out = root / "res/fonts"
    out.mkdir(parents=True, exist_ok=True)
    tables = {
        "8": table_1bit(cells_1bit(small, widths["8"], REDRAWN["8"])),
        "8c": table_1bit(cells_1bit(small, widths["8c"], REDRAWN["8c"], centre=True)),
    }
    tables["8a"], tables["8b"] = tables["8"], tables["8c"]
    for name in ("8", "8a", "8b", "8c"):
        (out / (name + ".bmp")).write_bytes(tables[name])
        check_readback(out / (name + ".bmp"), GLYPH_TABLE_SIZE, widths["8c" if name in ("8b", "8c") else "8"])
    (out / "ar14.bmp").write_bytes(table_ar14(large))
    check_readback(out / "ar14.bmp", AR14_SIZE)

    same = sum(1 for c in range(0x20, 0x100) if small["widths"].get(c) == widths["8"][c])
    print("fontgen: %s; widths of font 8 equal to the face for %d of 224 codes; wrote %s" %
          (small["copyright"], same, out))


if __name__ == "__main__":
    main()
