#!/usr/bin/env python3
"""Whether a screenshot of a text screen (DOSBox's PNG, 8-pixel-wide cells)
shows the given lines one under another, each from the first column.

    screen_holds_text.py SHOT.png ROWS LINE...

ROWS is the screen's number of text rows (25).  A cell is lit when any of
its pixels differs from the screen's background (its commonest colour).  The
lines are found where, in consecutive rows, the lit cells are exactly the
lines' characters that are not spaces, and every character is drawn the
same wherever it appears and unlike every other character: the text read
up to the font, which the test does not know.  Exit status 0 when found,
1 (with what the screen showed) when not.
"""
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of pixel tuples of an 8-bit PNG."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    header = None
    palette = None
    packed = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            packed += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace != 0 or colour not in (2, 3, 6):
        raise ValueError("PNG form not read here: depth %d, colour type %d" % (depth, colour))
    channels = {2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(packed)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 0xFF
        previous = line
        if colour == 3:
            rows.append([palette[value] for value in line])
        else:
            rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
    return width, height, rows


def main():
    path, text_rows, lines = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    width, height, pixels = read_png(path)
    cell_width, cell_height = 8, height // text_rows
    columns = width // cell_width
    counts = {}
    for line in pixels:
        for pixel in line:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)

    def cell(row, column):
        return tuple(
            tuple(pixels[row * cell_height + y][column * cell_width + x] != background
                  for x in range(cell_width))
            for y in range(cell_height))

    screen = [[cell(row, column) for column in range(columns)] for row in range(text_rows)]
    lit = [[any(any(line) for line in shape) for shape in row] for row in screen]

    def found_at(top):
        drawn = {}
        for offset, text in enumerate(lines):
            row = top + offset
            for column in range(columns):
                character = text[column] if column < len(text) else " "
                if lit[row][column] != (character != " "):
                    return False
                if character != " " and drawn.setdefault(character, screen[row][column]) != screen[row][column]:
                    return False
        return len(set(drawn.values())) == len(drawn)

    for top in range(text_rows - len(lines) + 1):
        if found_at(top):
            return 0
    shown = "\n".join("".join("#" if on else "." for on in row) for row in lit)
    print("the screen's lit cells:\n" + shown, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
