#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Kivrel's icons and writes them as PNG files with alpha.

  kivrel.png         the program icon, 32 x 32: a small computer whose
                     screen reads "SMC" over "777"
  about0-3.png       the about box's animation: the same computer, the
                     "777" changing colour and the drive lamp blinking
  hicolor/           the program icon for the desktop's icon theme:
                     NxN/apps/kivrel.png at 16 (a smaller drawing of the
                     computer, its screen reading "77"), 32 and whole
                     multiples of either (each pixel a square of pixels),
                     and scalable/apps/kivrel.svg, the 32 x 32 drawing as
                     squares

Run from this folder:

    python3 make_icons.py
"""
import os
import struct
import zlib

SIZE = 32
CLEAR = (0, 0, 0, 0)
OUTLINE = (0x30, 0x30, 0x38, 0xFF)
CASE = (0xD8, 0xD4, 0xC8, 0xFF)
CASE_SHADE = (0xA8, 0xA4, 0x98, 0xFF)
SCREEN = (0x10, 0x18, 0x80, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF, 0xFF)
KEY = (0x60, 0x60, 0x68, 0xFF)
SLOT = (0x20, 0x20, 0x20, 0xFF)
LAMP_OFF = (0x50, 0x20, 0x20, 0xFF)
LAMP_ON = (0xFF, 0x30, 0x20, 0xFF)
# The colours the "777" runs through in the about box.
CYCLE = [(0xFF, 0x40, 0x40, 0xFF), (0xFF, 0xFF, 0x40, 0xFF),
         (0x40, 0xFF, 0x40, 0xFF), (0x40, 0xFF, 0xFF, 0xFF)]

FONT = {
    'S': ["###", "#..", "###", "..#", "###"],
    'M': ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    'C': ["###", "#..", "#..", "#..", "###"],
    '7': ["###", "..#", ".#.", ".#.", ".#."],
}


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, colour):
    """Fills x0..x1, y0..y1 inclusive."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def framed(img, x0, y0, x1, y1, fill):
    rect(img, x0, y0, x1, y1, OUTLINE)
    rect(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


def text(img, x, y, s, colour):
    for ch in s:
        for dy, line in enumerate(FONT[ch]):
            for dx, bit in enumerate(line):
                if bit == '#':
                    img[y + dy][x + dx] = colour
        x += len(FONT[ch][0]) + 1


def computer(digits_colour, lamp_on):
    img = blank()
    # The monitor and its screen.
    framed(img, 4, 1, 27, 20, CASE)
    rect(img, 5, 19, 26, 19, CASE_SHADE)
    framed(img, 7, 4, 24, 17, SCREEN)
    text(img, 9, 5, "SMC", WHITE)
    text(img, 10, 11, "777", digits_colour)
    # The neck.
    rect(img, 13, 21, 18, 22, OUTLINE)
    rect(img, 14, 21, 17, 22, CASE_SHADE)
    # The main unit with its keyboard, the disk slot and the drive lamp.
    framed(img, 1, 23, 30, 30, CASE)
    rect(img, 2, 29, 29, 29, CASE_SHADE)
    for row, (x0, x1) in enumerate([(3, 19), (4, 19), (5, 18)]):
        for x in range(x0, x1 + 1, 2):
            img[24 + 2 * row][x] = KEY
    rect(img, 21, 25, 28, 25, SLOT)
    rect(img, 27, 27, 28, 27, LAMP_ON if lamp_on else LAMP_OFF)
    return img


def small_computer():
    """The computer in 16 x 16: too small for "SMC" and "777"."""
    img = [[CLEAR] * 16 for _ in range(16)]
    framed(img, 1, 0, 14, 10, CASE)
    rect(img, 2, 9, 13, 9, CASE_SHADE)
    rect(img, 3, 2, 12, 8, SCREEN)
    text(img, 5, 3, "77", WHITE)
    rect(img, 7, 11, 8, 11, OUTLINE)
    framed(img, 0, 12, 15, 15, CASE)
    for x in range(2, 9, 2):
        img[13][x] = KEY
    rect(img, 10, 13, 13, 13, SLOT)
    img[14][13] = LAMP_OFF
    return img


def scaled(img, factor):
    """Every pixel becomes a factor x factor square."""
    return [[px for px in row for _ in range(factor)] for row in img for _ in range(factor)]


def write_svg(path, img):
    """The picture as squares, runs of a colour in a row joined into one."""
    size = len(img)
    rects = []
    for y, row in enumerate(img):
        x = 0
        while x < size:
            colour = row[x]
            end = x
            while end + 1 < size and row[end + 1] == colour:
                end += 1
            if colour[3]:
                rects.append('<rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                             % (x, y, end - x + 1, colour[0], colour[1], colour[2]))
            x = end + 1
    with open(path, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n' % (size, size, size, size))
        f.write('<title>Kivrel</title>\n')
        for r in rects:
            f.write(r + '\n')
        f.write('</svg>\n')


def write_png(path, img):
    size = len(img)
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_theme_icons(icon, small):
    sizes = {16: small, 32: icon, 48: scaled(small, 3), 64: scaled(icon, 2),
             128: scaled(icon, 4), 256: scaled(icon, 8)}
    for size, img in sizes.items():
        folder = 'hicolor/%dx%d/apps' % (size, size)
        os.makedirs(folder, exist_ok=True)
        write_png(folder + '/kivrel.png', img)
    os.makedirs('hicolor/scalable/apps', exist_ok=True)
    write_svg('hicolor/scalable/apps/kivrel.svg', icon)


def main():
    icon = computer(WHITE, False)
    write_png('kivrel.png', icon)
    write_theme_icons(icon, small_computer())
    for frame in range(4):
        write_png('about%d.png' % frame, computer(CYCLE[frame], frame % 2 == 0))


if __name__ == '__main__':
    main()
