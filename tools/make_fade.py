#!/usr/bin/env python3
"""Draws the start-up fade banner and writes it compressed as the program's resource.

    tools/make_fade.py [--bmp FILE] [OUTFILE]

The banner is one 640 x 480 8-bit bitmap holding two pictures: pixel v shows source colour v // 15
at the start of the fade and target colour v % 15 at its end (the important-colour count is 15).
Entries 0 to 14 of the colour table are the source colours, 15 to 29 the target colours. The file
is compressed with Debian's mscompress (SZDD) into OUTFILE, by default res/bitmaps/fade.bmp_ of
the tree this script lives in; --bmp also keeps the uncompressed bitmap. No downloads, no
libraries beyond python3.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

W, H, N = 640, 480, 15

# The start: night blue bands under the program's name in white.
SOURCE = [(8, 12 + 6 * i, 40 + 12 * i) for i in range(13)] + [(255, 255, 255), (255, 208, 64)]
# The end: warm rings around a bright centre, the name in dark red.
TARGET = [(255, 250 - 12 * i, 150 - 10 * i) for i in range(13)] + [(110, 0, 0), (0, 70, 140)]

# The splash's 5 x 7 block font, with the few characters more that the banner needs.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bitmaps import FONT as SPLASH_FONT  # noqa: E402

FONT = dict(SPLASH_FONT)
FONT.update({
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
})


def text_mask(text, x0, y0, scale):
    """The set of pixels a text covers, top-left at x0, y0."""
    cells = set()
    for k, ch in enumerate(text):
        rows = FONT[ch]
        for r, line in enumerate(rows):
            for c, bit in enumerate(line):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            cells.add((x0 + (k * 6 + c) * scale + dx, y0 + r * scale + dy))
    return cells


def source_index(x, y, name):
    if (x, y) in name:
        return 13
    if 150 <= y < 154 or 330 <= y < 334:
        return 14
    return min(12, y * 13 // H)


def target_index(x, y, name, version):
    if (x, y) in name:
        return 13
    if (x, y) in version:
        return 14
    dx, dy = x - W // 2, y - H // 2
    return min(12, int((dx * dx + dy * dy) ** 0.5) // 32)


def draw():
    name = text_mask("QORNET", (W - 6 * 6 * 14) // 2, 190, 14)
    version = text_mask("1.0.009", (W - 7 * 6 * 6) // 2, 400, 6)
    colours = SOURCE + TARGET + [(0, 0, 0)] * (256 - 2 * N)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    rows = []
    for y in range(H - 1, -1, -1):  # bottom-up
        rows.append(bytes(source_index(x, y, name) * N + target_index(x, y, name, version)
                          for x in range(W)))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(bits), 2835, 2835, 256, N)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


def main(argv):
    keep = None
    if len(argv) >= 2 and argv[0] == "--bmp":
        keep, argv = argv[1], argv[2:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = argv[0] if argv else os.path.join(root, "res", "bitmaps", "fade.bmp_")
    if not shutil.which("mscompress"):
        sys.exit("mscompress is missing (Debian package mscompress)")
    data = draw()
    if keep:
        with open(keep, "wb") as f:
            f.write(data)
    with tempfile.TemporaryDirectory() as tmp:
        bmp = os.path.join(tmp, "fade.bmp")
        with open(bmp, "wb") as f:
            f.write(data)
        subprocess.run(["mscompress", bmp], check=True)
        shutil.copyfile(bmp + "_", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
