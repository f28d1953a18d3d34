#!/usr/bin/env python3
"""Draws the page's PNG icons: the V of icon.svg, grey on black, at the
sizes browsers and phones ask a web app for.

    make_icons.py OUTPUT_DIRECTORY

icon-192.png is the icon as icon.svg draws it (the page's apple-touch
icon too: iOS scales it to its 180 px); icon-maskable.png (512) keeps the
V inside the middle 80 %, the circle a launcher's mask may cut to.  The
page's size limit leaves room for no more.
Greyscale at 2 bits a pixel: black, the V's grey (0xAA) where it covers
most of a pixel (of 4 x 4 samples), the grey between (0x55) on its edges,
so the files take a few kilobytes of the page's 100,000 bytes."""

import os
import struct
import sys
import zlib

# icon.svg's path, in its 64 x 64 view box.
V = [(14, 14), (22, 14), (32, 42), (42, 14), (50, 14), (36, 52), (28, 52)]
SAMPLES = 4

ICONS = [('icon-192.png', 192, 1.0), ('icon-maskable.png', 512, 0.72)]


def inside(x, y, polygon):
    """Even-odd rule: whether (x, y) lies in the polygon."""
    result = False
    for i, (x1, y1) in enumerate(polygon):
        x2, y2 = polygon[i - 1]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            result = not result
    return result


def draw(size, scale):
    # The V scaled about the view box's middle, then to the icon's size.
    polygon = [((32 + (x - 32) * scale) * size / 64, (32 + (y - 32) * scale) * size / 64) for x, y in V]
    rows = []
    for row in range(size):
        line = bytearray((size + 3) // 4)
        for column in range(size):
            covered = sum(inside(column + (i + 0.5) / SAMPLES, row + (j + 0.5) / SAMPLES, polygon)
                          for i in range(SAMPLES) for j in range(SAMPLES)) / SAMPLES ** 2
            level = 2 if covered >= 0.75 else 1 if covered >= 0.25 else 0
            line[column // 4] |= level << (6 - 2 * (column % 4))
        rows.append(bytes(line))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    # Each row filtered by "Up" (filter 2): the V's rows differ little.
    raw = bytearray()
    previous = bytes(len(rows[0]))
    for line in rows:
        raw.append(2)
        raw.extend((a - b) & 0xFF for a, b in zip(line, previous))
        previous = line
    header = struct.pack('>IIBBBBB', size, size, 2, 0, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) +
            chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_icons.py OUTPUT_DIRECTORY')
    for name, size, scale in ICONS:
        path = os.path.join(sys.argv[1], name)
        with open(path + '.part', 'wb') as out:
            out.write(png(size, draw(size, scale)))
        os.replace(path + '.part', path)


if __name__ == '__main__':
    main()
