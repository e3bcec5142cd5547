#!/usr/bin/env python3
"""Writes the program's pictures: the toolbar strip (app/pictures/toolbar.bmp, 64x16, 4 bits per
pixel: play, stop, increase, decrease on light grey, drawn in middle tones that read at 3:1 or
better on a light and on a dark toolbar alike), the same strip drawn twice as large for
high-density screens (toolbar@2x.bmp, 128x32) and the program icon (app/pictures/program.ico,
128, 64, 48, 32 and 16 pixels square, 16 colours: a white wave on a blue disc). Standard library only; the output is
the same on every run, so the committed files can be checked with `git diff` after a rerun."""
import math
import os
import struct
import sys

# The 16-colour palette (red, green, blue) shared by both pictures.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 150, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# MID_GREEN and MID_GREY have a relative luminance near 0.22: about 3.4:1 against a light grey
# window (239) and against a dark one (53), so they read on both.
BLACK, NAVY, GREY, MID_GREY, MID_GREEN, BLUE, WHITE = 0, 4, 7, 8, 10, 12, 15


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def pack_4bit(rows):
    """Bottom-up rows of palette indices, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for i in range(0, len(row), 2):
            line.append((row[i] << 4) | (row[i + 1] if i + 1 < len(row) else 0))
        while len(line) % 4:
            line.append(0)
        out += line
    return bytes(out)


def pack_mask(rows):
    """Bottom-up 1-bit AND mask (1 = transparent), rows padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((len(row) + 7) // 8)
        for x, transparent in enumerate(row):
            if transparent:
                line[x // 8] |= 0x80 >> (x % 8)
        while len(line) % 4:
            line.append(0)
        out += line
    return bytes(out)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 0, 0, 16, 16)


def toolbar_strip(k=1):
    """The four 16x16 designs, each drawn k times as large."""
    w, h = 64 * k, 16 * k
    px = [[GREY] * w for _ in range(h)]
    # 0: play, a triangle pointing right.
    for y in range(3 * k, 13 * k):
        half = min(y - 3 * k, 13 * k - 1 - y)
        for x in range(4 * k, 4 * k + 2 * half + 2):
            px[y][x] = MID_GREEN
    # 1: stop, a filled square.
    for y in range(4 * k, 12 * k):
        for x in range(20 * k, 28 * k):
            px[y][x] = MID_GREY
    # 2: increase, a plus sign.
    for y in range(3 * k, 13 * k):
        for x in range(39 * k, 41 * k):
            px[y][x] = MID_GREY
    for y in range(7 * k, 9 * k):
        for x in range(35 * k, 45 * k):
            px[y][x] = MID_GREY
    # 3: decrease, a minus sign.
    for y in range(7 * k, 9 * k):
        for x in range(51 * k, 61 * k):
            px[y][x] = MID_GREY
    bits = pack_4bit(px)
    header = info_header(w, h, len(bits))
    offset = 14 + len(header) + 64
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + palette_bytes() + bits


def icon_image(size):
    """A blue disc with a dark rim and one period of a white wave across it."""
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    px = [[BLACK] * size for _ in range(size)]
    mask = [[True] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= r:
                mask[y][x] = False
                px[y][x] = NAVY if d > r - max(1.0, size / 16.0) else BLUE
    thick = 1 if size <= 16 else 2
    amp = size * 0.22
    for x in range(size):
        y0 = c - amp * math.sin(2 * math.pi * (x - size * 0.15) / (size * 0.7))
        for t in range(thick):
            y = int(round(y0)) + t
            if 0 <= y < size and not mask[y][x] and math.hypot(x - c, y - c) < r - 1.5:
                px[y][x] = WHITE
    return px, mask


ICON_SIZES = (32, 16, 48, 64, 128)


def icon_file():
    images = []
    for size in ICON_SIZES:
        px, mask = icon_image(size)
        xor = pack_4bit(px)
        andm = pack_mask(mask)
        data = info_header(size, size * 2, len(xor) + len(andm)) + palette_bytes() + xor + andm
        images.append((size, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "pictures")
    if len(sys.argv) > 1:
        root = sys.argv[1]
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "toolbar.bmp"), "wb") as f:
        f.write(toolbar_strip())
    with open(os.path.join(root, "toolbar@2x.bmp"), "wb") as f:
        f.write(toolbar_strip(2))
    with open(os.path.join(root, "program.ico"), "wb") as f:
        f.write(icon_file())


if __name__ == "__main__":
    main()
