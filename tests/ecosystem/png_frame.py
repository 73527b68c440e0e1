#!/usr/bin/env python3
"""Checks ansilove's pictures of the example bulletins pixel by pixel.

usage: png_frame.py NETWORKS DIR [COMMITTED_DIR]

DIR holds bulletin-x.png, bulletin-i.png and bulletin-a.png rendered from a
bulletin of NETWORKS networks with the 8x16 code page 437 font. The frame
must stand where a caller's 80-column screen shows it: bars in columns 17 to
62, the title from column 30, the initials in columns 59 to 61, nothing
painted left of the bars. With COMMITTED_DIR, its pictures must show the
same pixels as the fresh ones.
"""
import struct
import sys
import zlib

CELL_W, CELL_H = 8, 16
BLACK = (0, 0, 0)
STYLES = ("x", "i", "a")


def read_png(path):
    """Width, height and rows of (r, g, b) of a palette or RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, palette, header = 8, b"", None, None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if interlace or colour not in (2, 3) or (colour == 2 and depth != 8):
        raise ValueError(f"{path}: colour type {colour}, depth {depth} not handled")
    channels = 3 if colour == 2 else 1
    stride = (width * channels * depth + 7) // 8
    bpp = max(1, channels * depth // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        prev = line
        if colour == 2:
            rows.append([tuple(line[3 * x : 3 * x + 3]) for x in range(width)])
        else:
            per_byte, mask = 8 // depth, (1 << depth) - 1
            row = []
            for x in range(width):
                byte = line[x // per_byte]
                shift = 8 - depth * (x % per_byte + 1)
                row.append(palette[(byte >> shift) & mask])
            rows.append(row)
    return width, height, rows


class Picture:
    def __init__(self, path):
        self.path = path
        self.width, self.height, self.rows = read_png(path)

    def lit(self, y):
        """The x of every pixel on pixel line y that is not black."""
        return [x for x, p in enumerate(self.rows[y]) if p != BLACK]

    def lit_in_row(self, row):
        xs = set()
        for y in range(row * CELL_H, (row + 1) * CELL_H):
            xs.update(self.lit(y))
        return sorted(xs)


def column(x):
    """Screen column, counted from 1, of pixel x."""
    return x // CELL_W + 1


def check(picture, style, networks, faults):
    def fault(text):
        faults.append(f"{picture.path}: {text}")

    rows = 10 + 3 * networks  # top, 3 header, sub-title, 3 per network, 3 footer, LF CR, bottom
    if (picture.width, picture.height) != (80 * CELL_W, rows * CELL_H):
        fault(f"size {picture.width}x{picture.height}, want {80 * CELL_W}x{rows * CELL_H}")
        return
    footer = 5 + 3 * networks
    # (text row, pixel line in the cell, what stands there): the lower half
    # of a 0xDC bar, the upper half of a 0xDF bar.
    bars = [(1, 12, "header bar 1"), (3, 3, "header bar 3"),
            (footer, 12, "footer bar 1"), (footer + 2, 3, "footer bar 3")]
    for row, line, name in bars:
        xs = picture.lit(row * CELL_H + line)
        if not xs or (column(xs[0]), column(xs[-1])) != (17, 62) or len(xs) != 46 * CELL_W:
            span = f"columns {column(xs[0])} to {column(xs[-1])}, {len(xs)} pixels" if xs else "nothing"
            fault(f"{name} (text row {row + 1}) shows {span}; want columns 17 to 62 filled")
    # Nothing may be painted left of a bar: the cursor moves over the margin.
    for row in (1, 2, 3, footer, footer + 1, footer + 2):
        xs = picture.lit_in_row(row)
        if xs and column(xs[0]) < 17:
            fault(f"text row {row + 1} has pixels in column {column(xs[0])}, left of the frame")

    for row, first, last, name in ((2, 30, 47, "title"), (footer + 1, 59, 61, "initials")):
        if style == "i":
            xs = picture.lit_in_row(row)
            got = (column(xs[0]), column(xs[-1])) if xs else None
            if got != (first, last):
                fault(f"{name} stands in columns {got}, want {first} to {last}")
        else:
            # The middle rows of the coloured styles are a grey band.
            xs = picture.lit(row * CELL_H)
            if not xs or (column(xs[0]), column(xs[-1])) != (17, 62) or len(xs) != 46 * CELL_W:
                fault(f"band of the {name} row (text row {row + 1}) is not columns 17 to 62")


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    networks, fresh_dir = int(argv[1]), argv[2]
    faults = []
    pictures = {s: Picture(f"{fresh_dir}/bulletin-{s}.png") for s in STYLES}
    for style, picture in pictures.items():
        check(picture, style, networks, faults)
    # The "@X" codes and the ANSI sequences set the same colours.
    if pictures["x"].rows != pictures["a"].rows:
        faults.append("styles X and A do not show a caller the same screen")
    if len(argv) == 4:
        for style, picture in pictures.items():
            committed = Picture(f"{argv[3]}/bulletin-{style}.png")
            if committed.rows != picture.rows:
                faults.append(f"{committed.path} differs from a fresh render: "
                              "run tools/render-bulletin.sh --examples")
    for text in faults:
        print("FAIL", text)
    print(f"{len(STYLES)} pictures checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
