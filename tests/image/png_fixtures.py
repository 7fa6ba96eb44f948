#!/usr/bin/env python3
"""Writes the PNG fixtures of the decoder tests into a directory, with a manifest.

Most files are written here chunk by chunk (every colour type and bit depth, tRNS, a suggested
palette in an RGB file, a palette of 256 colours, Adam7 interlacing of the same pixels as a plain
twin, widths and heights beyond 3000, a file cut inside its image data); a few are written by
ImageMagick. Beside each NAME.png: NAME.rgb, ImageMagick's decode to 8-bit RGB (alpha dropped),
for every file ImageMagick reads whole. manifest.txt lists every name once; the tests hold the
expectations.

Usage: png_fixtures.py OUTDIR
"""
import os
import random
import struct
import subprocess
import sys

from magick import find_convert
import zlib


CONVERT = find_convert("png_fixtures.py")
SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def pack(pixels, depth):
    """One row of pixels (tuples of samples) as the file holds it, without its filter byte."""
    samples = [s for p in pixels for s in p]
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(samples), per):
        b = 0
        group = samples[i:i + per]
        for j, s in enumerate(group):
            b |= s << (8 - depth * (j + 1))
        out.append(b)
    return bytes(out)


def png(rows, depth, ctype, interlaced=False, plte=None, trns=None, level=9, filters=False):
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    if interlaced:
        for x0, y0, dx, dy in ADAM7:
            if x0 >= w:
                continue
            for y in range(y0, h, dy):
                raw += b"\0" + pack(rows[y][x0::dx], depth)
    else:
        for y, row in enumerate(rows):
            data = pack(row, depth)
            if filters and y % 2:
                # The Sub filter on odd rows, so the library's unfiltering is part of the test.
                bpp = max(1, CHANNELS[ctype] * depth // 8)
                data = bytes((data[i] - (data[i - bpp] if i >= bpp else 0)) & 0xFF
                             for i in range(len(data)))
                raw += b"\1" + data
            else:
                raw += b"\0" + data
    out = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0,
                                                 1 if interlaced else 0))
    if plte is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(bytes(raw), level))
    out += chunk(b"IEND", b"")
    return out


def image(w, h, fn):
    return [[fn(x, y) for x in range(w)] for y in range(h)]


def grey(depth):
    top = (1 << depth) - 1
    return lambda x, y: ((x * 7 + y * 13 + (x * y) % 5) % (top + 1),)


def distinct_palette(n, seed):
    """n colours that differ in their top five bits of every channel from each other."""
    rnd = random.Random(seed)
    seen = set()
    out = []
    while len(out) < n:
        c = tuple(rnd.randrange(32) for _ in range(3))
        if c in seen:
            continue
        seen.add(c)
        out.append(tuple(v * 8 + 4 for v in c))
    return out


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    names = []

    def write(name, data, reference=True):
        with open(os.path.join(outdir, name + ".png"), "wb") as f:
            f.write(data)
        names.append(name)
        if reference:
            subprocess.run([CONVERT, os.path.join(outdir, name + ".png"), "-alpha", "off",
                            "-depth", "8", "rgb:" + os.path.join(outdir, name + ".rgb")],
                           check=True)

    rnd = random.Random(12)
    # Grey of 1 to 16 bits; tRNS on 2-bit grey; grey with alpha.
    write("grey1", png(image(37, 23, grey(1)), 1, 0))
    write("grey2_trns", png(image(33, 17, grey(2)), 2, 0, trns=struct.pack(">H", 2)))
    write("grey4", png(image(61, 45, grey(4)), 4, 0, filters=True))
    write("grey8", png(image(64, 48, grey(8)), 8, 0, filters=True))
    write("grey8_interlaced", png(image(64, 48, grey(8)), 8, 0, interlaced=True))
    g16 = lambda x, y: ((x * 1031 + y * 4099) % 65536,)
    write("grey16", png(image(40, 30, g16), 16, 0))
    write("grey16_interlaced", png(image(40, 30, g16), 16, 0, interlaced=True))
    write("grey_alpha8", png(image(29, 19, lambda x, y: ((x * 9 + y) % 256, (x * 31) % 256)), 8, 4))
    write("grey_alpha16",
          png(image(21, 13, lambda x, y: ((x * 3001 + y * 77) % 65536, 40000)), 16, 4))
    # Palettes of 1 to 8 bits (with tRNS once), interlaced once, and one of 256 colours in
    # pairs of near twins, which must lose 24 colours to the merging of twins only.
    for depth, w, h in ((1, 35, 9), (2, 18, 11), (4, 45, 27), (8, 61, 45)):
        n = min(1 << depth, 200)
        pal = distinct_palette(n, depth)
        rows = image(w, h, lambda x, y: ((x * 5 + y * 3 + x * y) % n,))
        write("pal%d" % depth, png(rows, depth, 3, plte=pal, filters=depth == 8))
        if depth == 8:
            write("pal8_interlaced", png(rows, depth, 3, plte=pal, interlaced=True))
            write("pal8_trns", png(rows, depth, 3, plte=pal, trns=bytes(range(0, 200, 2))))
    base = distinct_palette(128, 99)
    twins = []
    for c in base:
        twins.append(c)
        twins.append(tuple(v + 2 for v in c))
    write("pal256", png(image(50, 40, lambda x, y: ((x * 11 + y * 17) % 256,)), 8, 3, plte=twins))
    # 240 colours, and rows that use indices beyond them too.
    write("pal240_bad_index", png(image(50, 40, lambda x, y: ((x * 11 + y * 17) % 256,)), 8, 3,
                                  plte=twins[:240]), reference=False)
    # True colour: without palette (onto the fixed one), with a suggested palette whose colours
    # are the only ones used, RGBA, 16 bits, interlaced.
    rgb_fn = lambda x, y: (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
    rgb_rows = image(47, 31, rgb_fn)
    write("rgb8", png(rgb_rows, 8, 2, filters=True))
    write("rgb8_interlaced", png(rgb_rows, 8, 2, interlaced=True))
    write("rgba8", png(image(31, 21, lambda x, y: rgb_fn(x, y) + ((x * 8) % 256,)), 8, 6))
    write("rgb16", png(image(23, 17, lambda x, y: tuple(rnd.randrange(65536) for _ in range(3))),
                       16, 2))
    suggested = distinct_palette(150, 7)
    write("rgb_plte", png(image(45, 33, lambda x, y: suggested[(x * 7 + y * 19) % 150]), 8, 2,
                          plte=suggested))
    # Sizes beyond the bitmap's 3000 pixels.
    wide = image(3001, 3, lambda x, y: ((x + 3 * y) % 256,))
    write("wide3001", png(wide, 8, 0))
    write("wide3001_interlaced", png(wide, 8, 0, interlaced=True))
    write("tall3001", png(image(2, 3001, lambda x, y: ((x + y) % 256,)), 8, 0))
    # A file cut in the middle of its (stored, so evenly spread) image data, and its whole twin.
    cut_rows = image(64, 48, grey(8))
    whole = png(cut_rows, 8, 0, level=0)
    write("cut_whole", whole)
    write("cut", whole[:33 + 8 + 2 + 64 * 24], reference=False)
    write("cut_header", whole[:33], reference=False)
    write("not_png", b"\x89PNH\r\n\x1a\n" + whole[8:], reference=False)
    write("empty", b"", reference=False)
    # Written by ImageMagick.
    for name, args in (("im_rgb", ["rose:", "PNG24:"]), ("im_pal", ["rose:", "-colors", "100",
                                                                      "PNG8:"]),
                       ("im_grey", ["rose:", "-colorspace", "gray", "PNG:"])):
        path = os.path.join(outdir, name + ".png")
        subprocess.run([CONVERT] + args[:-1] + [args[-1] + path], check=True)
        with open(path, "rb") as f:
            data = f.read()
        write(name, data)

    with open(os.path.join(outdir, "manifest.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
