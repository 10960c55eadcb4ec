#!/usr/bin/env python3
"""Draws Kivrel's icons and writes them as 32 x 32 PNG files with alpha.

  kivrel.png         the program icon: a small computer whose screen reads
                     "SMC" over "777"
  about0-3.png       the about box's animation: the same computer, the
                     "777" changing colour and the drive lamp blinking

Run from this folder:

    python3 make_icons.py
"""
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


def write_png(path, img):
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    write_png('kivrel.png', computer(WHITE, False))
    for frame in range(4):
        write_png('about%d.png' % frame, computer(CYCLE[frame], frame % 2 == 0))


if __name__ == '__main__':
    main()
