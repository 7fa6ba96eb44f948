"""ImageMagick for the fixture scripts of the image tests."""
import os
import shutil
import sys


def find_convert(script):
    """The path of ImageMagick's convert; ends the script when it is missing."""
    # The distribution's binary first: a wrapper earlier in PATH may alter what it writes.
    for c in ("/usr/bin/convert", shutil.which("convert") or ""):
        if c and os.path.exists(c):
            return c
    sys.exit(script + ": ImageMagick's convert is missing (test.sh installs imagemagick)")
