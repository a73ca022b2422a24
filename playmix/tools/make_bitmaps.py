#!/usr/bin/env python3
"""Draws the play/mix panel's bitmaps (mute button states and transport
buttons) as PNG files into resources/ui/Harnoval/bitmaps/.

Each picture is a list of filled shapes, rasterised with 4 x 4 supersampling.
Run from anywhere: python3 playmix/tools/make_bitmaps.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                   "resources", "ui", "Harnoval", "bitmaps")


def png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# Shapes: functions (x, y) -> bool in picture units (0..size).
def poly(points):
    def inside(x, y):
        n, c = len(points), False
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


def rect(l, t, r, b):
    return lambda x, y: l <= x < r and t <= y < b


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out ** 2


def arc(cx, cy, radius, width, a0, a1):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.degrees(math.atan2(cy - y, x - cx))
        return abs(d - radius) <= width / 2 and a0 <= a <= a1
    return inside


def line(x1, y1, x2, y2, width):
    def inside(x, y):
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= width / 2
    return inside


def draw(name, size, layers):
    """layers: list of (rgb, shape); later layers cover earlier ones."""
    pixels = []
    ss = 4
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x, y = px + (sx + 0.5) / ss, py + (sy + 0.5) / ss
                    colour = None
                    for rgb, shape in layers:
                        if shape(x, y):
                            colour = rgb
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = ss * ss
            if acc[3]:
                pixels += [int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(255 * acc[3] / n)]
            else:
                pixels += [0, 0, 0, 0]
    png(os.path.join(OUT, name), size, size, pixels)


def speaker():
    return poly([(2, 6), (5, 6), (9, 2.5), (9, 13.5), (5, 10), (2, 10)])


GREEN = (30, 140, 30)
DARK = (40, 40, 40)
RED = (210, 30, 30)
BLUE = (30, 70, 160)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Mute buttons: sounding, muted, recording (16 px).
    draw("324.png", 16, [(DARK, speaker()),
                         (GREEN, arc(9, 8, 3, 1.4, -50, 50)),
                         (GREEN, arc(9, 8, 5.6, 1.4, -50, 50))])
    draw("325.png", 16, [(DARK, speaker()),
                         (RED, line(10.5, 5, 15, 11, 1.8)),
                         (RED, line(15, 5, 10.5, 11, 1.8))])
    draw("326.png", 16, [(DARK, ring(8, 8, 7, 5.6)), (RED, circle(8, 8, 4.6))])
    # Transport buttons (20 px).
    draw("33342.png", 20, [(BLUE, rect(4, 4, 6.5, 16)), (BLUE, poly([(16, 4), (16, 16), (7, 10)]))])
    draw("33343.png", 20, [(BLUE, poly([(10, 4), (10, 16), (2, 10)])), (BLUE, poly([(18, 4), (18, 16), (10, 10)]))])
    draw("33344.png", 20, [(GREEN, poly([(5, 3), (5, 17), (17, 10)]))])
    draw("33345.png", 20, [(DARK, rect(4.5, 4.5, 15.5, 15.5))])
    draw("33346.png", 20, [(DARK, ring(10, 10, 7.5, 6)), ((150, 40, 40), circle(10, 10, 5))])
    draw("33010.png", 20, [(DARK, ring(10, 10, 8.5, 7)), ((255, 20, 20), circle(10, 10, 6.5))])
    draw("33347.png", 20, [(BLUE, poly([(2, 4), (2, 16), (10, 10)])), (BLUE, poly([(10, 4), (10, 16), (18, 10)]))])
    draw("33348.png", 20, [(BLUE, poly([(4, 4), (4, 16), (13, 10)])), (BLUE, rect(13.5, 4, 16, 16))])


if __name__ == "__main__":
    main()
