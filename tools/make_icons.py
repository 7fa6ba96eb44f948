#!/usr/bin/env python3
"""Draws the program's built-in pictures and writes them as 8-bit bitmap files.

    tools/make_icons.py [--check] [OUTDIR]

OUTDIR defaults to res/bitmaps of the tree this script lives in. Every picture uses the one
256-entry colour table below; index 0 is the background and the bottom-left pixel of every picture,
so that it becomes the transparent colour when the program loads the picture. With --check nothing
is written: the exit status is 1 when a file in OUTDIR differs from what the script would write.
No downloads, no libraries beyond python3.
"""
import os
import struct
import sys

# index: (red, green, blue)
COLOURS = [
    (192, 192, 192),  # 0 background (transparent)
    (0, 0, 0),        # 1 black
    (255, 255, 255),  # 2 white
    (128, 128, 128),  # 3 grey
    (255, 255, 0),    # 4 yellow
    (176, 144, 0),    # 5 dark yellow
    (224, 0, 0),      # 6 red
    (128, 0, 0),      # 7 dark red
    (32, 64, 224),    # 8 blue
    (0, 0, 128),      # 9 navy
    (0, 160, 0),      # 10 green
    (0, 96, 0),       # 11 dark green
    (128, 208, 255),  # 12 sky
    (0, 128, 128),    # 13 teal
    (255, 160, 0),    # 14 orange
    (255, 255, 200),  # 15 cream
    (224, 224, 224),  # 16 light grey
    (150, 90, 30),    # 17 brown
]
BG, BLACK, WHITE, GREY, YELLOW, DKYELLOW, RED, DKRED, BLUE, NAVY, GREEN, DKGREEN, SKY, TEAL, \
    ORANGE, CREAM, LTGREY, BROWN = range(18)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[BG] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Inclusive corners."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if (r - 1) ** 2 < d <= r * r:
                    self.put(x, y, c)

    def triangle(self, top_x, top_y, base_y, half, c):
        """An upright triangle with its tip at (top_x, top_y)."""
        for y in range(top_y, base_y + 1):
            span = (y - top_y) * half // max(1, base_y - top_y)
            for x in range(top_x - span, top_x + span + 1):
                self.put(x, y, c)


def page(p, x0, y0, x1, y1, fold=4):
    """A sheet of paper with a folded top-right corner."""
    p.fill(x0, y0, x1, y1, WHITE)
    p.frame(x0, y0, x1, y1, BLACK)
    for i in range(fold):
        for x in range(x1 - fold + 1 + i, x1 + 1):
            p.put(x, y0 + i, BG)
    p.line(x1 - fold, y0, x1 - fold, y0 + fold, BLACK)
    p.line(x1 - fold, y0 + fold, x1, y0 + fold, BLACK)
    p.line(x1 - fold, y0, x1, y0 + fold, BLACK)


def exclamation(p, cx, top, bottom, c):
    p.fill(cx - 1, top, cx + 1, bottom - 4, c)
    p.fill(cx - 1, bottom - 2, cx + 1, bottom, c)


def landscape(p, x0, y0, x1, y1):
    """A small picture: sky, sun and a hill, in a frame."""
    p.fill(x0, y0, x1, y1, SKY)
    w, h = x1 - x0, y1 - y0
    p.disc(x0 + w * 3 // 4, y0 + h // 4, max(1, h // 6), YELLOW)
    p.triangle(x0 + w // 3, y0 + h // 3, y1, w // 2, GREEN)
    p.frame(x0, y0, x1, y1, BLACK)


def placeholder():
    p = Picture(34, 34)
    p.fill(1, 1, 32, 32, LTGREY)
    p.frame(1, 1, 32, 32, GREY)
    p.line(2, 31, 31, 31, WHITE)
    p.line(31, 2, 31, 31, WHITE)
    landscape(p, 7, 8, 26, 25)
    return p


def broken():
    p = placeholder()
    for d in (-1, 0, 1):
        p.line(7 + d, 8, 26 + d, 25, RED)
        p.line(26 + d, 8, 7 + d, 25, RED)
    return p


def folder(w, h):
    p = Picture(w, h)
    top = h // 4
    p.fill(1, top, w // 2 - 1, top + 2, DKYELLOW)
    p.fill(1, top + 2, w - 2, h - 3, YELLOW)
    p.frame(1, top + 2, w - 2, h - 3, DKYELLOW)
    p.line(1, top, w // 2 - 1, top, DKYELLOW)
    return p


def note():
    p = Picture(36, 36)
    p.disc(17, 17, 15, BLUE)
    p.ring(17, 17, 15, NAVY)
    p.fill(16, 8, 18, 10, WHITE)
    p.fill(16, 13, 18, 26, WHITE)
    p.fill(14, 13, 15, 14, WHITE)
    p.fill(14, 25, 20, 26, WHITE)
    return p


def warning():
    """A red octagon with a white mark."""
    p = Picture(36, 36)
    for y in range(3, 33):
        for x in range(3, 33):
            if abs(x - 17.5) + abs(y - 17.5) <= 21:
                p.put(x, y, RED)
    for y in range(3, 33):
        for x in range(3, 33):
            inside = abs(x - 17.5) + abs(y - 17.5) <= 21
            edge = x in (3, 32) or y in (3, 32) or abs(x - 17.5) + abs(y - 17.5) > 20
            if inside and edge:
                p.put(x, y, DKRED)
    exclamation(p, 17, 9, 26, WHITE)
    return p


def caution():
    """A yellow triangle with a black mark."""
    p = Picture(36, 36)
    p.triangle(17, 3, 31, 15, BLACK)
    p.triangle(17, 6, 29, 12, YELLOW)
    exclamation(p, 17, 12, 27, BLACK)
    return p


def hint():
    """A green disc with a white tick."""
    p = Picture(36, 36)
    p.disc(17, 17, 15, GREEN)
    p.ring(17, 17, 15, DKGREEN)
    for d in (0, 1, 2):
        p.line(9, 17 + d, 14, 22 + d, WHITE)
        p.line(14, 22 + d, 25, 11 + d, WHITE)
    return p


def document(w, h):
    p = Picture(w, h)
    page(p, 3, 1, w - 4, h - 2, fold=max(3, w // 6))
    for y in range(6, h - 4, 3):
        p.line(5, y, w - 6, y, GREY)
    return p


def index_icon():
    """A magnifying glass over a page."""
    p = document(24, 24)
    p.disc(10, 10, 5, SKY)
    p.ring(10, 10, 5, BLACK)
    for d in (0, 1):
        p.line(13 + d, 14, 18 + d, 19, BROWN)
    return p


def binary_icon():
    p = Picture(30, 30)
    page(p, 4, 1, 25, 28, fold=5)
    for row in range(4):
        for col in range(4):
            if (row * 5 + col * 3) % 4 < 2:
                x, y = 7 + col * 4, 9 + row * 4
                p.fill(x, y, x + 2, y + 2, BLACK)
    return p


def unknown_icon():
    p = Picture(24, 24)
    page(p, 3, 1, 20, 22)
    # a question mark
    p.line(9, 7, 10, 6, BLACK)
    p.line(10, 6, 13, 6, BLACK)
    p.line(14, 7, 14, 9, BLACK)
    p.line(13, 10, 12, 11, BLACK)
    p.line(12, 12, 12, 14, BLACK)
    p.put(12, 17, BLACK)
    p.put(12, 18, BLACK)
    return p


def image_icon():
    p = Picture(24, 24)
    landscape(p, 2, 4, 21, 19)
    return p


def movie_icon():
    p = Picture(24, 24)
    p.fill(4, 1, 19, 22, BLACK)
    for y in range(2, 22, 3):
        p.put(5, y, WHITE)
        p.put(18, y, WHITE)
    p.fill(7, 3, 16, 10, SKY)
    p.fill(7, 13, 16, 20, SKY)
    p.disc(12, 7, 2, YELLOW)
    p.disc(11, 17, 2, YELLOW)
    return p


def text_icon():
    return document(24, 24)


def sound_icon():
    p = Picture(24, 24)
    p.fill(3, 9, 7, 14, GREY)
    p.frame(3, 9, 7, 14, BLACK)
    for i in range(5):
        p.line(8 + i, 8 - i, 8 + i, 15 + i, BLACK)
    p.line(9, 9, 9, 14, GREY)
    for r in (4, 7):
        for y in range(12 - r, 12 + r + 1):
            dy = y - 12
            x = 14 + int((r * r - dy * dy) ** 0.5)
            p.put(x, y, BLUE)
    return p


def telnet_icon():
    p = Picture(24, 24)
    p.fill(2, 2, 21, 16, GREY)
    p.frame(2, 2, 21, 16, BLACK)
    p.fill(4, 4, 19, 14, BLACK)
    p.line(6, 6, 8, 8, GREEN)
    p.line(8, 8, 6, 10, GREEN)
    p.line(10, 11, 14, 11, GREEN)
    p.fill(8, 17, 15, 18, GREY)
    p.fill(5, 19, 18, 21, LTGREY)
    p.frame(5, 19, 18, 21, BLACK)
    return p


# resource id, file name, picture
PICTURES = [
    (102, "icon_placeholder.bmp", placeholder),
    (104, "icon_broken.bmp", broken),
    (210, "icon_dingbat_folder.bmp", lambda: folder(20, 20)),
    (214, "icon_note.bmp", note),
    (248, "icon_document.bmp", lambda: document(20, 20)),
    (216, "icon_warning.bmp", warning),
    (212, "icon_caution.bmp", caution),
    (217, "icon_hint.bmp", hint),
    (233, "icon_gopher_index.bmp", index_icon),
    (235, "icon_gopher_menu.bmp", lambda: folder(24, 24)),
    (237, "icon_gopher_binary.bmp", binary_icon),
    (239, "icon_gopher_unknown.bmp", unknown_icon),
    (240, "icon_gopher_image.bmp", image_icon),
    (241, "icon_gopher_movie.bmp", movie_icon),
    (242, "icon_gopher_text.bmp", text_icon),
    (243, "icon_gopher_sound.bmp", sound_icon),
    (245, "icon_gopher_telnet.bmp", telnet_icon),
]


def bmp_bytes(p):
    stride = (p.w + 3) // 4 * 4
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in COLOURS)
    table += b"\0" * (1024 - len(table))
    rows = b""
    for y in range(p.h - 1, -1, -1):  # bottom-up
        rows += bytes(p.px[y]) + b"\0" * (stride - p.w)
    info = struct.pack("<IiiHHIIiiII", 40, p.w, p.h, 1, 8, 0, len(rows), 2835, 2835, 0, 0)
    offset = 14 + 40 + 1024
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + table + rows


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = args[0] if args else os.path.join(root, "res", "bitmaps")
    stale = []
    for rid, name, make in PICTURES:
        pic = make()
        assert pic.px[pic.h - 1][0] == BG, name + ": the bottom-left pixel must be the background"
        data = bmp_bytes(pic)
        path = os.path.join(out, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date: " + ", ".join(stale) + " (run tools/make_icons.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
