#!/usr/bin/env python3
"""Draws Qornet's own pictures (tool bar strips, splash, About background, program icon) and
writes them as PNG files to res/bitmaps/. Standard library only, so anyone can regenerate them.

Usage: python3 tools/make_bitmaps.py [output_dir]
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, rgba):
    """rgba: bytes of width*height*4, rows top to bottom."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)  # filter type: none
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """An RGBA picture drawn with supersampling: shapes are given in design units, each unit
    being `scale` pixels, and every pixel averages ss*ss samples so edges come out smooth."""

    def __init__(self, width, height, scale=1.0, ss=4):
        self.w, self.h, self.ss, self.scale = width, height, ss, scale
        self.sw, self.sh = width * ss, height * ss
        self.buf = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.sw * self.sh)]
        self.ox = 0.0
        self.oy = 0.0

    def origin(self, x, y):
        self.ox, self.oy = x, y

    def _paint(self, inside, bbox, color):
        r, g, b = color[0] / 255.0, color[1] / 255.0, color[2] / 255.0
        a = (color[3] / 255.0) if len(color) > 3 else 1.0
        f = self.ss / 1.0
        x0, y0, x1, y1 = bbox
        k = self.scale
        sx0 = max(0, int(math.floor((self.ox + x0) * k * f)))
        sy0 = max(0, int(math.floor((self.oy + y0) * k * f)))
        sx1 = min(self.sw, int(math.ceil((self.ox + x1) * k * f)) + 1)
        sy1 = min(self.sh, int(math.ceil((self.oy + y1) * k * f)) + 1)
        for sy in range(sy0, sy1):
            uy = (sy + 0.5) / (k * f) - self.oy
            row = sy * self.sw
            for sx in range(sx0, sx1):
                ux = (sx + 0.5) / (k * f) - self.ox
                if inside(ux, uy):
                    p = self.buf[row + sx]
                    # "over" compositing on premultiplied samples
                    p[0] = r * a + p[0] * (1 - a)
                    p[1] = g * a + p[1] * (1 - a)
                    p[2] = b * a + p[2] * (1 - a)
                    p[3] = a + p[3] * (1 - a)

    def rect(self, x0, y0, x1, y1, color):
        self._paint(lambda x, y: x0 <= x < x1 and y0 <= y < y1, (x0, y0, x1, y1), color)

    def poly(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        self._paint(inside, (min(xs), min(ys), max(xs), max(ys)), color)

    def circle(self, cx, cy, r, color):
        self._paint(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                    (cx - r, cy - r, cx + r, cy + r), color)

    def ellipse(self, cx, cy, rx, ry, color):
        self._paint(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                    (cx - rx, cy - ry, cx + rx, cy + ry), color)

    def arc(self, cx, cy, r0, r1, a0, a1, color):
        """Ring between radii r0..r1, angles a0..a1 in degrees (0 = right, counter-clockwise,
        y axis pointing down on screen)."""

        def inside(x, y):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 < r0 * r0 or d2 > r1 * r1:
                return False
            ang = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
            lo, hi = a0 % 360.0, a1 % 360.0
            return lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)

        self._paint(inside, (cx - r1, cy - r1, cx + r1, cy + r1), color)

    def line(self, x0, y0, x1, y1, width, color):
        hw = width / 2.0
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy

        def inside(x, y):
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= hw * hw

        self._paint(inside, (min(x0, x1) - hw, min(y0, y1) - hw, max(x0, x1) + hw,
                             max(y0, y1) + hw), color)

    def stroke(self, pts, width, color, closed=True):
        n = len(pts)
        for i in range(n if closed else n - 1):
            a, b = pts[i], pts[(i + 1) % n]
            self.line(a[0], a[1], b[0], b[1], width, color)

    def gradient(self, top, bottom):
        """Fills the whole picture with a vertical gradient (opaque)."""
        for sy in range(self.sh):
            t = sy / max(1, self.sh - 1)
            c = [(top[i] + (bottom[i] - top[i]) * t) / 255.0 for i in range(3)]
            for sx in range(self.sw):
                self.buf[sy * self.sw + sx] = [c[0], c[1], c[2], 1.0]

    def to_rgba(self):
        out = bytearray(self.w * self.h * 4)
        n = self.ss * self.ss
        for y in range(self.h):
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for j in range(self.ss):
                    row = (y * self.ss + j) * self.sw + x * self.ss
                    for i in range(self.ss):
                        p = self.buf[row + i]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                        acc[3] += p[3]
                a = acc[3] / n
                o = (y * self.w + x) * 4
                if a > 0:
                    # un-premultiply for PNG's straight alpha
                    out[o] = min(255, int(round(acc[0] / n / a * 255)))
                    out[o + 1] = min(255, int(round(acc[1] / n / a * 255)))
                    out[o + 2] = min(255, int(round(acc[2] / n / a * 255)))
                    out[o + 3] = min(255, int(round(a * 255)))
        return bytes(out)


INK = (32, 32, 32)
WHITE = (255, 255, 255)


# Tool bar glyphs, each drawn in a 16 by 16 design cell.
def glyph_open(c):
    c.poly([(1, 4), (6, 4), (7, 5.5), (13, 5.5), (13, 13.5), (1, 13.5)], (190, 150, 40))
    c.stroke([(1, 4), (6, 4), (7, 5.5), (13, 5.5), (13, 13.5), (1, 13.5)], 0.9, INK)
    c.poly([(3.5, 8), (15.5, 8), (13, 13.5), (1, 13.5)], (250, 215, 90))
    c.stroke([(3.5, 8), (15.5, 8), (13, 13.5), (1, 13.5)], 0.9, INK)


def glyph_save(c):
    body = [(1.5, 1.5), (12.5, 1.5), (14.5, 3.5), (14.5, 14.5), (1.5, 14.5)]
    c.poly(body, (40, 70, 160))
    c.rect(4, 1.5, 12, 7, WHITE)
    c.rect(9.5, 2.5, 11, 6, (40, 70, 160))
    c.rect(4, 10, 12, 14.5, (170, 170, 180))
    c.stroke(body, 0.9, INK)


def glyph_print(c):
    c.rect(4, 1.5, 12, 7, WHITE)
    c.stroke([(4, 1.5), (12, 1.5), (12, 7), (4, 7)], 0.8, INK)
    c.poly([(1.5, 6.5), (14.5, 6.5), (14.5, 11.5), (1.5, 11.5)], (150, 150, 155))
    c.stroke([(1.5, 6.5), (14.5, 6.5), (14.5, 11.5), (1.5, 11.5)], 0.9, INK)
    c.circle(12.5, 8.5, 0.8, (40, 200, 40))
    c.rect(4, 10, 12, 15, WHITE)
    c.stroke([(4, 10), (12, 10), (12, 15), (4, 15)], 0.8, INK)
    c.line(5.5, 12, 10.5, 12, 0.6, (90, 90, 90))
    c.line(5.5, 13.5, 9, 13.5, 0.6, (90, 90, 90))


def glyph_find(c):
    c.circle(6.5, 6.5, 4.2, (200, 230, 255))
    c.arc(6.5, 6.5, 3.6, 5.0, 0, 360, INK)
    c.line(9.8, 9.8, 14.5, 14.5, 2.4, (120, 70, 30))


def glyph_source(c):
    blue = (30, 60, 170)
    c.stroke([(5.5, 3.5), (1.5, 8), (5.5, 12.5)], 1.8, blue, closed=False)
    c.stroke([(10.5, 3.5), (14.5, 8), (10.5, 12.5)], 1.8, blue, closed=False)
    c.line(9.2, 2.5, 6.8, 13.5, 1.4, INK)


def glyph_refresh(c):
    green = (20, 140, 40)
    c.arc(8, 8, 4.0, 5.8, 20, 160, green)
    c.arc(8, 8, 4.0, 5.8, 200, 340, green)
    # arrow heads at the clockwise ends of both arcs
    c.poly([(0.8, 8.6), (5.4, 8.6), (3.1, 11.8)], green)
    c.poly([(10.6, 7.4), (15.2, 7.4), (12.9, 4.2)], green)


def glyph_back(c):
    c.poly([(1, 8), (7.5, 2), (7.5, 5.5), (15, 5.5), (15, 10.5), (7.5, 10.5), (7.5, 14)],
           (40, 160, 60))
    c.stroke([(1, 8), (7.5, 2), (7.5, 5.5), (15, 5.5), (15, 10.5), (7.5, 10.5), (7.5, 14)],
             0.8, INK)


def glyph_book(c):
    c.rect(3.5, 2, 14, 14.5, (250, 250, 235))
    c.poly([(2, 1.5), (12.5, 1.5), (12.5, 13), (2, 13)], (170, 30, 30))
    c.stroke([(2, 1.5), (12.5, 1.5), (12.5, 13), (2, 13)], 0.8, INK)
    c.stroke([(3.5, 13), (3.5, 14.5), (14, 14.5), (14, 2), (12.5, 2)], 0.7, INK, closed=False)
    c.poly([(8.5, 1.5), (11, 1.5), (11, 8), (9.75, 6.8), (8.5, 8)], (250, 210, 40))
    c.line(4.5, 4.5, 7.5, 4.5, 0.7, (240, 200, 200))


def glyph_stop(c):
    pts = []
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        pts.append((8 + 7 * math.cos(a), 8 + 7 * math.sin(a)))
    c.poly(pts, (210, 20, 20))
    c.stroke(pts, 0.8, (110, 0, 0))
    c.rect(3.5, 6.8, 12.5, 9.2, WHITE)


# The tool bar items in order; None stands for a separator (its cell stays empty so that a
# button's picture sits at its own item position).
TOOLBAR = [glyph_open, glyph_save, glyph_print, None, glyph_find, glyph_source, glyph_refresh,
           None, glyph_back, glyph_book, glyph_stop]


def toolbar_strip(size):
    k = size / 16.0
    c = Canvas(size * len(TOOLBAR), size, scale=k)
    for i, g in enumerate(TOOLBAR):
        if g is not None:
            c.origin(i * 16, 0)
            g(c)
    return c


# A tiny 5 by 7 block font for the few letters the splash shows.
FONT = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}


def block_text(c, text, x, y, cell, color):
    for ch in text:
        rows = FONT[ch]
        for j, row in enumerate(rows):
            for i, bit in enumerate(row):
                if bit == "1":
                    c.rect(x + i * cell, y + j * cell, x + (i + 1) * cell - 0.6,
                           y + (j + 1) * cell - 0.6, color)
        x += 6 * cell


def globe(c, cx, cy, r):
    c.circle(cx, cy, r, (30, 90, 200))
    c.ellipse(cx - r * 0.3, cy - r * 0.2, r * 0.35, r * 0.45, (60, 170, 80))
    c.ellipse(cx + r * 0.4, cy + r * 0.35, r * 0.3, r * 0.25, (60, 170, 80))
    line = (200, 225, 255)
    w = max(0.06 * r, 0.9)
    c.arc(cx, cy, r - w, r, 0, 360, line)
    for rx in (r * 0.45,):
        c._paint(lambda x, y, rx=rx: abs(((x - cx) / rx) ** 2 + ((y - cy) / r) ** 2 - 1) <
                 w / rx and (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                 (cx - r, cy - r, cx + r, cy + r), line)
    c.line(cx, cy - r, cx, cy + r, w, line)
    c.line(cx - r, cy, cx + r, cy, w, line)


def program_icon():
    c = Canvas(32, 32)
    globe(c, 15, 15, 12.5)
    # the tail of the "Q"
    c.line(21, 21, 29.5, 29.5, 4.0, (240, 150, 20))
    c.line(21, 21, 29.5, 29.5, 2.0, (255, 200, 80))
    return c


def splash():
    c = Canvas(400, 250, ss=2)
    c.gradient((10, 20, 70), (30, 80, 150))
    for i in range(7):
        c.arc(300, 250, 60 + i * 28, 62 + i * 28, 90, 180, (90, 140, 210, 90))
    globe(c, 320, 150, 55)
    c.line(355, 185, 385, 215, 12, (240, 150, 20))
    block_text(c, "QORNET", 30, 125, 6, (255, 255, 255))
    c.rect(30, 175, 240, 178, (240, 150, 20))
    return c


def about_background():
    c = Canvas(320, 200, ss=2)
    c.gradient((20, 40, 100), (10, 90, 110))
    for i in range(6):
        c.arc(320, 0, 40 + i * 30, 42 + i * 30, 180, 270, (120, 170, 220, 80))
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "res", "bitmaps")
    os.makedirs(out, exist_ok=True)
    jobs = [
        ("toolbar16.png", lambda: toolbar_strip(16)),
        ("toolbar32.png", lambda: toolbar_strip(32)),
        ("qornet_icon.png", program_icon),
        ("splash.png", splash),
        ("about_background.png", about_background),
    ]
    for name, make in jobs:
        c = make()
        write_png(os.path.join(out, name), c.w, c.h, c.to_rgba())
        print(name, c.w, c.h)


if __name__ == "__main__":
    main()
