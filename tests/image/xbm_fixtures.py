#!/usr/bin/env python3
"""Writes the XBM fixtures of the decoder tests, made by ImageMagick, into a directory: beside
each NAME.xbm its decode by ImageMagick, NAME.rgb (8-bit RGB), and manifest.txt with every name.

Usage: xbm_fixtures.py OUTDIR
"""
import os
import subprocess
import sys

from magick import find_convert


CONVERT = find_convert("xbm_fixtures.py")

FILES = [
    ("im_rose", ["rose:", "-monochrome"]),
    ("im_logo", ["logo:", "-resize", "123x47!", "-monochrome"]),
    ("im_checker", ["-size", "37x13", "pattern:checkerboard", "-monochrome"]),
    ("im_gradient_w16", ["-size", "16x9", "gradient:", "-monochrome"]),
    ("im_one_pixel", ["-size", "1x1", "xc:black", "-monochrome"]),
]


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, args in FILES:
        path = os.path.join(outdir, name + ".xbm")
        subprocess.run([CONVERT] + args + ["xbm:" + path], check=True)
        subprocess.run([CONVERT, "xbm:" + path, "-depth", "8",
                        "rgb:" + os.path.join(outdir, name + ".rgb")], check=True)
    with open(os.path.join(outdir, "manifest.txt"), "w") as f:
        f.write("\n".join(n for n, _ in FILES) + "\n")


if __name__ == "__main__":
    main()
