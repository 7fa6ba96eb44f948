#!/usr/bin/env python3
"""Writes the JPEG fixtures of the decoder tests into a directory, with a manifest.

Files made by ImageMagick (baseline with three chroma samplings, progressive, grey, odd and tiny
sizes, wider and taller than a bitmap may be, CMYK) and by cjpeg (restart markers, arithmetic
coding, optimised tables), and cuts of some of them: in the middle of the pixels, in the middle
of a progressive file's scans, inside the header, after the first byte, no bytes at all, and a
file with bytes behind its end. Every file but the CMYK one and the shortest cuts begins as a
JFIF file does.

manifest.txt lists every name once (NAME.jpg beside it); the tests hold the expectations and
compare with djpeg run on the same file.

Usage: jpeg_fixtures.py OUTDIR
"""
import os
import shutil
import subprocess
import sys


def find(tool, package):
    # The distribution's binary first: a wrapper earlier in PATH may alter what it writes.
    for c in ("/usr/bin/" + tool, shutil.which(tool) or ""):
        if c and os.path.exists(c):
            return c
    sys.exit("jpeg_fixtures.py: %s is missing (test.sh installs %s)" % (tool, package))


CONVERT = find("convert", "imagemagick")
CJPEG = find("cjpeg", "libjpeg-turbo-progs")


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kw)


def magick(out, size, source, *options):
    run([CONVERT, "-seed", "7", "-size", size, source, "-strip", *options, out])


def cjpeg(out, size, source, *options):
    ppm = out + ".ppm"
    run([CONVERT, "-seed", "9", "-size", size, source, "-strip", ppm])
    run([CJPEG, *options, "-outfile", out, ppm])
    os.remove(ppm)


def main():
    outdir = sys.argv[1]
    names = []

    def path(name):
        names.append(name)
        return os.path.join(outdir, name + ".jpg")

    plasma = "plasma:fractal"
    magick(path("base_420"), "97x61", plasma, "-sampling-factor", "2x2", "-quality", "85")
    magick(path("base_444"), "64x48", plasma, "-sampling-factor", "1x1", "-quality", "92")
    magick(path("base_422"), "33x17", plasma, "-sampling-factor", "2x1", "-quality", "75")
    magick(path("tiny_1x1"), "1x1", "xc:#3080c0")
    magick(path("odd_7x3"), "7x3", plasma, "-sampling-factor", "2x2")
    magick(path("odd_5x203"), "5x203", plasma, "-sampling-factor", "2x2")
    magick(path("prog_420"), "97x61", plasma, "-interlace", "JPEG", "-sampling-factor", "2x2")
    magick(path("prog_444_odd"), "61x45", plasma, "-interlace", "JPEG", "-sampling-factor", "1x1")
    magick(path("grey"), "61x45", plasma, "-colorspace", "Gray", "-type", "Grayscale")
    magick(path("grey_prog"), "45x29", plasma, "-colorspace", "Gray", "-type", "Grayscale",
           "-interlace", "JPEG")
    magick(path("wide_3100"), "3100x8", "gradient:red-blue", "-quality", "50")
    magick(path("tall_3100"), "6x3100", "gradient:yellow-navy", "-quality", "50")
    magick(path("cmyk"), "21x13", plasma, "-colorspace", "CMYK")
    cjpeg(path("restart"), "40x40", plasma, "-restart", "1", "-sample", "2x2")
    cjpeg(path("arith"), "40x24", plasma, "-arithmetic")
    cjpeg(path("optimized_prog"), "50x30", plasma, "-optimize", "-progressive")

    def cut(name, source, length_of):
        with open(os.path.join(outdir, source + ".jpg"), "rb") as f:
            data = f.read()
        with open(path(name), "wb") as f:
            f.write(length_of(data))

    def sos(data):
        return data.find(b"\xff\xda")

    cut("cut_base_half", "base_420", lambda d: d[: sos(d) + (len(d) - sos(d)) // 2])
    cut("cut_prog_half", "prog_420", lambda d: d[: len(d) // 2])
    cut("cut_prog_first_scan", "prog_444_odd", lambda d: d[: sos(d) + 60])
    cut("cut_in_header", "base_420", lambda d: d[:100])
    cut("cut_after_sos", "base_444", lambda d: d[: sos(d) + 14])
    cut("cut_one_byte", "base_420", lambda d: d[:1])
    cut("empty", "base_420", lambda d: b"")
    cut("trailing_bytes", "base_422", lambda d: d + b"trailing text\x00\xff" * 9)

    with open(os.path.join(outdir, "manifest.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
