#!/usr/bin/env python3
"""Writes the GIF fixtures of the decoder tests into a directory, with a manifest.

Two kinds: files made by ImageMagick (colour counts, odd sizes, interlaced, transparent, two
frames), and edge files written here byte by byte with an LZW encoder of this script's own
(sub-blocks of one byte, cuts, bad code sizes, codes beyond the table, a table that fills without
a clear code, no colour table, a width of 4000, a wrong version).

Beside each NAME.gif: NAME.rgba, ImageMagick's decode (the last frame coalesced, RGBA), for the
files ImageMagick reads; NAME.idx, the colour indices the bitmap must hold, for the files made
here. manifest.txt lists every name once; the tests hold the expectations.

Usage: gif_fixtures.py OUTDIR
"""
import os
import random
import shutil
import struct
import subprocess
import sys


def find_convert():
    # The distribution's binary first: a wrapper earlier in PATH may alter what it writes.
    for c in ("/usr/bin/convert", shutil.which("convert") or ""):
        if c and os.path.exists(c):
            return c
    sys.exit("gif_fixtures.py: ImageMagick's convert is missing (test.sh installs imagemagick)")


CONVERT = find_convert()


# ---------------------------------------------------------------------------------------------
# LZW and the file layout


def lzw_codes(pixels, min_code_size, deferred_clear=False, literal_only=False):
    """The codes (value, width) of the pixels, beginning with a clear and ending with the end."""
    clear = 1 << min_code_size
    end = clear + 1
    out = []
    size = min_code_size + 1
    table = {}
    next_code = end + 1

    def reset():
        nonlocal size, table, next_code
        size = min_code_size + 1
        table = {}
        next_code = end + 1

    out.append((clear, size))
    prefix = None
    for px in pixels:
        if prefix is None:
            prefix = px
            continue
        key = (prefix, px)
        if not literal_only and key in table:
            prefix = table[key]
            continue
        out.append((prefix, size))
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
            if literal_only and next_code + 1 >= (1 << size):
                out.append((clear, size))
                reset()
        elif not deferred_clear:
            out.append((clear, size))
            reset()
        prefix = px
    if prefix is not None:
        out.append((prefix, size))
        # The decoder adds an entry for this code too and may widen its codes before the end.
        if next_code < 4096:
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
    out.append((end, size))
    return out


def pack_codes(codes):
    acc = 0
    n = 0
    data = bytearray()
    for value, width in codes:
        acc |= value << n
        n += width
        while n >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        data.append(acc & 0xFF)
    return bytes(data)


def sub_blocks(data, size=255, terminate=True):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out.append(len(chunk))
        out += chunk
    if terminate:
        out.append(0)
    return bytes(out)


def color_table(colors, bits):
    out = bytearray()
    for i in range(1 << bits):
        r, g, b = colors[i] if i < len(colors) else (0, 0, 0)
        out += bytes((r, g, b))
    return bytes(out)


def header(width, height, gct_bits=None, colors=(), background=0, version=b"89a"):
    packed = 0
    if gct_bits is not None:
        packed = 0x80 | ((gct_bits - 1) << 4) | (gct_bits - 1)
    out = b"GIF" + version + struct.pack("<HHBBB", width, height, packed, background, 0)
    if gct_bits is not None:
        out += color_table(colors, gct_bits)
    return out


def descriptor(left, top, width, height, lct_bits=None, colors=(), interlace=False):
    packed = 0x40 if interlace else 0
    if lct_bits is not None:
        packed |= 0x80 | (lct_bits - 1)
    out = b"," + struct.pack("<HHHHB", left, top, width, height, packed)
    if lct_bits is not None:
        out += color_table(colors, lct_bits)
    return out


def control_ext(transparent=None):
    flags = 1 if transparent is not None else 0
    return b"!\xf9\x04" + struct.pack("<BHB", flags, 0, transparent or 0) + b"\x00"


def interlace_order(height):
    rows = []
    for step, first in ((8, 0), (8, 4), (4, 2), (2, 1)):
        rows += list(range(first, height, step))
    return rows


def image_data(pixels, width, height, min_code_size, interlace=False, block=255, **kw):
    if interlace:
        rows = [pixels[r * width:(r + 1) * width] for r in range(height)]
        pixels = [p for r in interlace_order(height) for p in rows[r]]
    return bytes((min_code_size,)) + sub_blocks(pack_codes(lzw_codes(pixels, min_code_size, **kw)), block)


def palette(n, seed=1):
    rnd = random.Random(seed)
    return [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(n)]


def noise(count, colors, seed=2):
    rnd = random.Random(seed)
    return [rnd.randrange(colors) for _ in range(count)]


# ---------------------------------------------------------------------------------------------
# The fixtures

MANIFEST = []


def write(outdir, name, data):
    with open(os.path.join(outdir, name + ".gif"), "wb") as f:
        f.write(data)


def write_idx(outdir, name, indices):
    with open(os.path.join(outdir, name + ".idx"), "wb") as f:
        f.write(bytes(indices))


def reference_rgba(outdir, name):
    """ImageMagick's decode: the last coalesced frame as RGBA, and its size."""
    path = os.path.join(outdir, name + ".gif")
    sizes = subprocess.run(["identify", "-format", "%W %H\n", path], check=True,
                           capture_output=True, text=True).stdout.split()
    w, h = int(sizes[0]), int(sizes[1])
    raw = subprocess.run([CONVERT, path, "-coalesce", "-alpha", "on", "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    frame = w * h * 4
    with open(os.path.join(outdir, name + ".rgba"), "wb") as f:
        f.write(raw[len(raw) - frame:])
    return w, h


def add(name):
    if name not in MANIFEST:
        MANIFEST.append(name)


def magick_fixtures(outdir):
    made = {
        "im_c2_odd": ["-size", "37x23", "pattern:checkerboard", "-colors", "2"],
        "im_c4": ["-seed", "1", "-size", "33x17", "plasma:fractal", "-colors", "4"],
        "im_c16_odd": ["-seed", "3", "-size", "61x45", "plasma:fractal", "-colors", "16"],
        "im_c256": ["-seed", "4", "-size", "64x48", "plasma:fractal", "-colors", "256"],
        "im_c256_interlaced": ["-seed", "5", "-size", "61x45", "plasma:fractal", "-colors", "256",
                               "-interlace", "GIF"],
        "im_interlaced_h3": ["-seed", "6", "-size", "7x3", "plasma:fractal", "-colors", "8",
                             "-interlace", "GIF"],
        "im_interlaced_h5": ["-seed", "7", "-size", "9x5", "plasma:fractal", "-colors", "8",
                             "-interlace", "GIF"],
        "im_interlaced_h11": ["-seed", "8", "-size", "5x11", "plasma:fractal", "-colors", "32",
                              "-interlace", "GIF"],
        "im_transparent": ["-size", "41x31", "xc:none", "-fill", "red", "-draw",
                           "circle 20 15 20 5", "-fill", "blue", "-draw", "rectangle 2 2 8 8"],
        "im_transparent_interlaced": ["-size", "23x19", "xc:none", "-fill", "green", "-draw",
                                      "circle 11 9 11 2", "-interlace", "GIF"],
        "im_two_frames": ["-size", "50x40", "xc:red", "(", "-size", "20x10", "xc:blue",
                          "-repage", "+5+7", ")", "-dispose", "none", "+map"],
        "im_1x1": ["-size", "1x1", "xc:#336699"],
    }
    for name, args in made.items():
        subprocess.run([CONVERT] + args + [os.path.join(outdir, name + ".gif")], check=True)
    # The older version of the format.
    subprocess.run([CONVERT, "-seed", "9", "-size", "19x13", "plasma:fractal", "-colors", "16",
                    "gif87:" + os.path.join(outdir, "im_gif87a.gif")], check=True)
    for name in list(made) + ["im_gif87a"]:
        w, h = reference_rgba(outdir, name)
        add(name)


def edge_fixtures(outdir):
    pal256 = palette(256)
    pal4 = palette(4, seed=3)

    def noise_256(name, w, h, seed, **kw):
        """One image of 256-colour noise, checked by indices and against ImageMagick."""
        px = noise(w * h, 256, seed=seed)
        data = header(w, h, 8, pal256) + descriptor(0, 0, w, h) + image_data(px, w, h, 8, **kw) + b";"
        write(outdir, name, data)
        write_idx(outdir, name, px)
        reference_rgba(outdir, name)
        add(name)

    # LZW data in sub-blocks of one byte each.
    noise_256("edge_subblocks_1", 20, 10, 2, block=1)
    # A table that fills up without a clear code (the deferred clear).
    noise_256("edge_full_table", 64, 64, 5, deferred_clear=True)

    # Cut inside the LZW data: every code is 9 bits, so the first rows are complete.
    w, h = 32, 8
    px = noise(w * h, 256, seed=6)
    full = header(w, h, 8, pal256) + descriptor(0, 0, w, h) + image_data(px, w, h, 8, literal_only=True)
    start = len(header(w, h, 8, pal256) + descriptor(0, 0, w, h))
    cut = full[:start + 2 + 3 * w * 9 // 8]
    write(outdir, "edge_truncated", cut)
    write_idx(outdir, "edge_truncated", px)
    add("edge_truncated")

    # Cut inside the header: no bitmap, the end of the data.
    write(outdir, "edge_truncated_header", full[:20])
    add("edge_truncated_header")
    write(outdir, "edge_empty", b"")
    add("edge_empty")

    # An LZW minimum code size larger than the colour table needs (3 for 4 colours): taken.
    w, h = 13, 7
    px = noise(w * h, 4, seed=7)
    data = header(w, h, 2, pal4) + descriptor(0, 0, w, h) + image_data(px, w, h, 3) + b";"
    write(outdir, "edge_code_size_3_of_4", data)
    write_idx(outdir, "edge_code_size_3_of_4", px)
    reference_rgba(outdir, "edge_code_size_3_of_4")
    add("edge_code_size_3_of_4")

    # Code sizes no GIF can have: the bitmap stays filled with the background colour.
    for name, size in (("edge_code_size_9", 9), ("edge_code_size_1", 1)):
        w, h = 6, 4
        data = header(w, h, 2, pal4, background=2) + descriptor(0, 0, w, h) + bytes((size,)) + b"\x02\x00\x00\x00;"
        write(outdir, name, data)
        write_idx(outdir, name, [2] * (w * h))
        add(name)

    # A code beyond the next free one: what came before it stays.
    w, h = 5, 3
    clear, end = 4, 5
    codes = [(clear, 3), (1, 3), (7, 3), (0, 3), (end, 3)]
    data = (header(w, h, 2, pal4, background=3) + descriptor(0, 0, w, h) + b"\x02" +
            sub_blocks(pack_codes(codes)) + b";")
    write(outdir, "edge_code_above_next_free", data)
    write_idx(outdir, "edge_code_above_next_free", [1] + [3] * (w * h - 1))
    add("edge_code_above_next_free")

    # Right after a clear, the next free code has no string yet.
    codes = [(clear, 3), (6, 3), (0, 3), (end, 3)]
    data = (header(w, h, 2, pal4, background=3) + descriptor(0, 0, w, h) + b"\x02" +
            sub_blocks(pack_codes(codes)) + b";")
    write(outdir, "edge_next_free_after_clear", data)
    write_idx(outdir, "edge_next_free_after_clear", [3] * (w * h))
    add("edge_next_free_after_clear")

    # Local colour tables only.
    w, h = 11, 9
    px = noise(w * h, 16, seed=8)
    pal16 = palette(16, seed=9)
    data = header(w, h) + descriptor(0, 0, w, h, 4, pal16) + image_data(px, w, h, 4) + b";"
    write(outdir, "edge_local_table_only", data)
    reference_rgba(outdir, "edge_local_table_only")
    add("edge_local_table_only")

    # No colour table at all: refused before a bitmap is made.
    data = header(w, h) + descriptor(0, 0, w, h) + image_data(px, w, h, 4) + b";"
    write(outdir, "edge_no_color_table", data)
    add("edge_no_color_table")

    # 4000 pixels wide: the bitmap (3000 wide, background colour) is made, then decoding ends.
    w, h = 4000, 2
    data = (header(w, h, 2, pal4, background=3) + descriptor(0, 0, w, h) +
            image_data([1] * (w * h), w, h, 2) + b";")
    write(outdir, "edge_width_4000", data)
    write_idx(outdir, "edge_width_4000", [3] * (3000 * h))
    add("edge_width_4000")

    # Versions and signatures.
    w, h = 3, 2
    good = header(w, h, 2, pal4) + descriptor(0, 0, w, h) + image_data([0, 1, 2, 3, 2, 1], w, h, 2) + b";"
    write(outdir, "edge_version_88a", good.replace(b"GIF89a", b"GIF88a", 1))
    add("edge_version_88a")
    write(outdir, "edge_not_gif", good.replace(b"GIF89a", b"GIX89a", 1))
    add("edge_not_gif")
    write(outdir, "edge_gif87a_made", good.replace(b"GIF89a", b"GIF87a", 1))
    write_idx(outdir, "edge_gif87a_made", [0, 1, 2, 3, 2, 1])
    add("edge_gif87a_made")

    # A first image placed away from the corner: the bitmap has its size, the image is clipped.
    w, h = 10, 6
    px = list(range(w * h))
    data = (header(30, 30, 8, pal256) + descriptor(5, 3, w, h) + image_data(px, w, h, 8) + b";")
    write(outdir, "edge_offset_first", data)
    expect = [0] * (w * h)
    for r in range(h):
        for c in range(w):
            x, y = 5 + c, 3 + r
            if x < w and y < h:
                expect[y * w + x] = px[r * w + c]
    write_idx(outdir, "edge_offset_first", expect)
    add("edge_offset_first")

    # A second image that reaches beyond the bitmap, behind a comment extension.
    w, h = 8, 8
    px1 = [1] * (w * h)
    px2 = noise(6 * 5, 4, seed=10)
    data = (header(w, h, 2, pal4) + descriptor(0, 0, w, h) + image_data(px1, w, h, 2) +
            b"!\xfe\x03abc\x00" + descriptor(4, 5, 6, 5) + image_data(px2, 6, 5, 2) + b";")
    write(outdir, "edge_second_beyond", data)
    expect = list(px1)
    for r in range(5):
        for c in range(6):
            x, y = 4 + c, 5 + r
            if x < w and y < h:
                expect[y * w + x] = px2[r * 6 + c]
    write_idx(outdir, "edge_second_beyond", expect)
    add("edge_second_beyond")

    # A second image far behind the first one's start, so that it arrives long after the first
    # image began: it is found however the data come in.
    w, h = 64, 64
    px1 = noise(w * h, 256, seed=14)
    px2 = noise(10 * 10, 256, seed=15)
    data = (header(w, h, 8, pal256) + descriptor(0, 0, w, h) + image_data(px1, w, h, 8) +
            control_ext(None) + descriptor(3, 4, 10, 10) + image_data(px2, 10, 10, 8) + b";")
    write(outdir, "edge_two_frames_large", data)
    expect = list(px1)
    for r in range(10):
        for c in range(10):
            expect[(4 + r) * w + 3 + c] = px2[r * 10 + c]
    write_idx(outdir, "edge_two_frames_large", expect)
    reference_rgba(outdir, "edge_two_frames_large")
    add("edge_two_frames_large")

    # The control extension behind another one still gives the transparent colour.
    w, h = 7, 5
    px = noise(w * h, 4, seed=11)
    data = (header(w, h, 2, pal4) + b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00" + control_ext(2) +
            descriptor(0, 0, w, h) + image_data(px, w, h, 2) + b";")
    write(outdir, "edge_control_after_app_ext", data)
    reference_rgba(outdir, "edge_control_after_app_ext")
    add("edge_control_after_app_ext")

    # More pixel data than the image has: the rest is dropped.
    w, h = 6, 3
    px = noise(w * h, 4, seed=12)
    data = (header(w, h, 2, pal4) + descriptor(0, 0, w, h) +
            image_data(px + [3] * 20, w, h, 2) + b";")
    write(outdir, "edge_excess_pixels", data)
    write_idx(outdir, "edge_excess_pixels", px)
    add("edge_excess_pixels")

    # The data end with an empty sub-block before the end code.
    w, h = 4, 2
    px = [0, 1, 2, 3, 3, 2, 1, 0]
    codes = lzw_codes(px, 2)[:-1]
    data = (header(w, h, 2, pal4) + descriptor(0, 0, w, h) + b"\x02" + sub_blocks(pack_codes(codes)) +
            descriptor(0, 0, 2, 1) + image_data([3, 3], 2, 1, 2) + b";")
    write(outdir, "edge_no_end_code", data)
    write_idx(outdir, "edge_no_end_code", [3, 3] + px[2:])
    add("edge_no_end_code")

    # Interlaced, 16 rows of noise across several input windows (for the coarse-rows check).
    w, h = 600, 16
    px = noise(w * h, 256, seed=13)
    data = header(w, h, 8, pal256) + descriptor(0, 0, w, h, interlace=True) + image_data(px, w, h, 8, interlace=True) + b";"
    write(outdir, "edge_interlaced_16", data)
    write_idx(outdir, "edge_interlaced_16", px)
    add("edge_interlaced_16")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    magick_fixtures(outdir)
    edge_fixtures(outdir)
    with open(os.path.join(outdir, "manifest.txt"), "w") as f:
        f.write("\n".join(MANIFEST) + "\n")


if __name__ == "__main__":
    main()
