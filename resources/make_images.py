#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Kivrel's built-in pictures and writes them as 24-bit bitmaps.

  indicators.bmp     76 x 176: the drive A, drive B, CAPS and KANA lamps, off
                     and on, in four shapes (large row, small column, large
                     column, small row); see the sheet map below.
  splash1-5.bmp      128 x 64: the start-up pictures; black is transparent.

The pictures use only the twenty fixed colours of a 256-colour host palette,
so they look the same on 8-bit surfaces. Run from this folder:

    python3 make_images.py [--preview DIR]

--preview also writes PNG copies for viewing.
"""
import os
import struct
import sys
import zlib

# The fixed colours (a 256-colour host palette keeps these in its first and
# last ten entries).
BLACK = (0x00, 0x00, 0x00)
MAROON = (0x80, 0x00, 0x00)
GREEN_DARK = (0x00, 0x80, 0x00)
OLIVE = (0x80, 0x80, 0x00)
NAVY = (0x00, 0x00, 0x80)
PURPLE = (0x80, 0x00, 0x80)
TEAL = (0x00, 0x80, 0x80)
SILVER = (0xC0, 0xC0, 0xC0)
GREY = (0x80, 0x80, 0x80)
GREY_LIGHT = (0xA0, 0xA0, 0xA4)
RED = (0xFF, 0x00, 0x00)
LIME = (0x00, 0xFF, 0x00)
YELLOW = (0xFF, 0xFF, 0x00)
BLUE = (0x00, 0x00, 0xFF)
MAGENTA = (0xFF, 0x00, 0xFF)
CYAN = (0x00, 0xFF, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)

# A 3 x 5 font for the lamp labels.
TINY = {
    'A': ["###", "#.#", "###", "#.#", "#.#"],
    'B': ["##.", "#.#", "##.", "#.#", "##."],
    'C': ["###", "#..", "#..", "#..", "###"],
    'D': ["##.", "#.#", "#.#", "#.#", "##."],
    'F': ["###", "#..", "##.", "#..", "#.."],
    'K': ["#.#", "#.#", "##.", "#.#", "#.#"],
    'N': ["##.", "#.#", "#.#", "#.#", "#.#"],
    'P': ["###", "#.#", "###", "#..", "#.."],
    'S': ["###", "#..", "###", "..#", "###"],
}

# A 5 x 7 font for the splash pictures.
FONT = {
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'i': ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    'v': [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'r': [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'l': [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'C': [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    '-': [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    '7': ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    ' ': [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


class Picture:
    def __init__(self, width, height, fill=BLACK):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, colour)

    def frame(self, x, y, w, h, colour):
        for xx in range(x, x + w):
            self.put(xx, y, colour)
            self.put(xx, y + h - 1, colour)
        for yy in range(y, y + h):
            self.put(x, yy, colour)
            self.put(x + w - 1, yy, colour)

    def glyphs(self, font, text, x, y, colour, scale_x=1, scale_y=1, gap=1):
        for ch in text:
            rows = font[ch]
            for gy, row in enumerate(rows):
                for gx, dot in enumerate(row):
                    if dot == '#':
                        self.rect(x + gx * scale_x, y + gy * scale_y, scale_x, scale_y, colour)
            x += (len(rows[0]) + gap) * scale_x
        return x

    def blit(self, other, x, y):
        for yy in range(other.height):
            for xx in range(other.width):
                self.put(x + xx, y + yy, other.pixels[yy][xx])


def text_width(font, text, scale_x=1, gap=1):
    return sum((len(font[c][0]) + gap) * scale_x for c in text) - gap * scale_x


def bitmap_bytes(pic):
    """A 24-bit bottom-up Windows bitmap without row padding."""
    assert (pic.width * 3) % 4 == 0
    data = bytearray()
    for row in reversed(pic.pixels):
        for (r, g, b) in row:
            data += bytes((b, g, r))
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, pic.width, pic.height, 1, 24, 0, len(data), 0, 0, 0, 0)
    return header + info + bytes(data)


def png_bytes(pic):
    raw = bytearray()
    for row in pic.pixels:
        raw.append(0)
        for (r, g, b) in row:
            raw += bytes((r, g, b))

    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", pic.width, pic.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


# ---------------------------------------------------------------- indicators

LABELS = ["FDA", "FDB", "CAPS", "KANA"]
# Lamp colours when lit: the drives red, CAPS yellow, KANA lime.
LIT = [RED, RED, YELLOW, LIME]
UNLIT = [MAROON, MAROON, OLIVE, GREEN_DARK]


def lamp(pic, x, y, w, h, on, index):
    pic.rect(x, y, w, h, LIT[index] if on else UNLIT[index])
    # A highlight in the upper left corner when lit, a dark rim always.
    pic.frame(x, y, w, h, GREY if not on else WHITE)
    if on:
        pic.put(x + 1, y + 1, WHITE)


def sprite(w, h, on, index, shape):
    pic = Picture(w, h, BLACK)
    pic.frame(0, 0, w, h, GREY if not on else SILVER)
    text = WHITE if on else GREY_LIGHT
    label = LABELS[index]
    if shape == "large row":      # 28 x 16: lamp at the left, label doubled in height
        lamp(pic, 2, 3, 6, 10, on, index)
        pic.glyphs(TINY, label, 10 if len(label) == 4 else 12, 3, text, 1, 2)
    elif shape == "small row":    # 22 x 10: lamp at the left, label
        lamp(pic, 1, 2, 4, 6, on, index)
        pic.glyphs(TINY, label, 6, 3, text)
    elif shape == "large column": # 16 x 28: lamp on top, label below
        lamp(pic, 3, 2, 10, 8, on, index)
        if len(label) == 4:
            pic.glyphs(TINY, label[:2], 4, 12, text)
            pic.glyphs(TINY, label[2:], 4, 19, text)
        else:
            pic.glyphs(TINY, label[:2], 4, 12, text)
            pic.glyphs(TINY, label[2:], 6, 19, text)
    else:                         # small column, 10 x 21: lamp on top, one letter
        lamp(pic, 2, 2, 6, 6, on, index)
        letter = {"FDA": "A", "FDB": "B", "CAPS": "C", "KANA": "K"}[label]
        pic.glyphs(TINY, letter, 4, 12, text)
    return pic


# Where each shape lives in the sheet: sprite for state s, indicator i at
# (x0 + w * s, y0 + h * i).
SHAPES = [
    ("large row", 0, 0, 28, 16),
    ("small column", 56, 0, 10, 21),
    ("large column", 0, 64, 16, 28),
    ("small row", 32, 84, 22, 10),
]


def indicator_sheet():
    sheet = Picture(76, 176, BLACK)
    for shape, x0, y0, w, h in SHAPES:
        for i in range(4):
            for s in range(2):
                sheet.blit(sprite(w, h, s == 1, i, shape), x0 + w * s, y0 + h * i)
    return sheet


# ---------------------------------------------------------------- splash pictures

def title(pic, y, colours, scale=3):
    text = "Kivrel"
    x = (pic.width - text_width(FONT, text, scale)) // 2
    for i, ch in enumerate(text):
        # A drop shadow one dot down and right, then the letter.
        pic.glyphs(FONT, ch, x + 1, y + 1, GREY, scale, scale)
        x = pic.glyphs(FONT, ch, x, y, colours[i % len(colours)], scale, scale)


def subtitle(pic, y, colour):
    text = "SMC-777"
    pic.glyphs(FONT, text, (pic.width - text_width(FONT, text)) // 2, y, colour)


def splash_rainbow():
    pic = Picture(128, 64)
    pic.rect(4, 4, 120, 56, NAVY)
    pic.frame(4, 4, 120, 56, SILVER)
    title(pic, 10, [RED, YELLOW, LIME, CYAN, WHITE, MAGENTA])
    for i, c in enumerate([RED, YELLOW, LIME, CYAN, BLUE, MAGENTA]):
        pic.rect(16 + i * 16, 36, 16, 3, c)
    subtitle(pic, 45, WHITE)
    return pic


def splash_monitor():
    pic = Picture(128, 64)
    # A monitor: case, screen with text lines, stand.
    pic.rect(4, 6, 44, 34, SILVER)
    pic.rect(7, 9, 38, 26, NAVY)
    for y, w in ((12, 30), (16, 22), (20, 26), (24, 12)):
        pic.rect(10, y, w, 2, LIME)
    pic.rect(10, 28, 3, 3, WHITE)
    pic.rect(20, 40, 12, 4, GREY)
    pic.rect(12, 44, 28, 3, SILVER)
    # A keyboard in front.
    pic.rect(4, 50, 44, 8, GREY_LIGHT)
    for x in range(6, 46, 4):
        pic.rect(x, 52, 3, 2, WHITE)
        pic.rect(x + 1, 55, 3, 2, WHITE)
    pic.glyphs(FONT, "Kivrel", 54, 14, WHITE, 2, 2)
    pic.glyphs(FONT, "SMC-777", 70, 36, YELLOW)
    return pic


def splash_floppy():
    pic = Picture(128, 64)
    # A 3.5-inch disk: body, shutter, label.
    pic.rect(4, 8, 46, 48, BLUE)
    pic.put(4, 8, BLACK)
    pic.rect(15, 8, 24, 16, SILVER)
    pic.rect(29, 11, 6, 10, GREY)
    pic.rect(9, 32, 36, 22, WHITE)
    for y in (37, 42, 47):
        pic.rect(12, y, 30, 1, GREY_LIGHT)
    pic.glyphs(TINY, "FDA", 13, 34, RED)
    pic.rect(6, 50, 3, 3, BLACK)
    pic.glyphs(FONT, "Kivrel", 54, 14, CYAN, 2, 2)
    pic.glyphs(FONT, "SMC-777", 70, 36, WHITE)
    return pic


def splash_stars():
    pic = Picture(128, 64)
    pic.rect(0, 0, 128, 64, NAVY)
    # Stars on a fixed pseudo-random pattern.
    seed = 12345
    for _ in range(60):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % 128
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % 64
        pic.put(x, y, [WHITE, SILVER, YELLOW, CYAN][seed % 4])
    title(pic, 14, [YELLOW])
    subtitle(pic, 44, SILVER)
    return pic


def splash_bars():
    pic = Picture(128, 64)
    colours = [WHITE, YELLOW, CYAN, LIME, MAGENTA, RED, BLUE, GREY]
    for i, c in enumerate(colours):
        pic.rect(i * 16, 0, 16, 64, c)
    pic.rect(8, 8, 112, 48, BLACK)
    pic.rect(9, 9, 110, 46, NAVY)
    title(pic, 13, [WHITE])
    subtitle(pic, 42, YELLOW)
    return pic


PICTURES = [
    ("indicators", indicator_sheet),
    ("splash1", splash_rainbow),
    ("splash2", splash_monitor),
    ("splash3", splash_floppy),
    ("splash4", splash_stars),
    ("splash5", splash_bars),
]


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in PICTURES:
        pic = draw()
        with open(os.path.join(here, name + ".bmp"), "wb") as f:
            f.write(bitmap_bytes(pic))
        if preview:
            with open(os.path.join(preview, name + ".png"), "wb") as f:
                f.write(png_bytes(pic))


if __name__ == "__main__":
    main(sys.argv)
