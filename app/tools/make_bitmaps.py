#!/usr/bin/env python3
"""Draws the main program's pictures as PNG files into
resources/ui/Quintalark/bitmaps/: the splash picture (110), the tile of the
empty client area (135) and the cursors (309-316, 347, 348; their hot spots
are in app/core/cursortable.cpp).

Uses the shapes and the PNG writer of the play/mix panel's generator.
Run from anywhere: python3 app/tools/make_bitmaps.py
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
OUT = os.path.join(ROOT, "resources", "ui", "Quintalark", "bitmaps")

_spec = importlib.util.spec_from_file_location("shapes", os.path.join(ROOT, "playmix", "tools", "make_bitmaps.py"))
shapes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(shapes)
png, poly, rect, circle, ring, line, arc = (shapes.png, shapes.poly, shapes.rect, shapes.circle, shapes.ring,
                                            shapes.line, shapes.arc)

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def draw(name, w, h, layers, background=None, ss=4):
    """layers: list of (colour, shape); colour is an rgb or a function (x, y) -> rgb.
    background: None (transparent) or like colour."""
    def rgb(colour, x, y):
        return colour(x, y) if callable(colour) else colour
    pixels = []
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x, y = px + (sx + 0.5) / ss, py + (sy + 0.5) / ss
                    colour = background
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    if colour is not None:
                        c = rgb(colour, x, y)
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3]:
                pixels += [int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]),
                           int(255 * acc[3] / (ss * ss))]
            else:
                pixels += [0, 0, 0, 0]
    png(os.path.join(OUT, name), w, h, pixels)


def grown(shape, d=1.2):
    """The shape with a rim of width d (for a black outline under a white shape)."""
    offsets = [(d * math.cos(a * math.pi / 4), d * math.sin(a * math.pi / 4)) for a in range(8)]
    return lambda x, y: shape(x, y) or any(shape(x + dx, y + dy) for dx, dy in offsets)


def union(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


def note(cx, cy, r, stem):
    """A filled note head leaning like a written one, with its stem up."""
    def head(x, y):
        dx, dy = x - cx, y - cy
        c, s = math.cos(-0.45), math.sin(-0.45)
        u, v = dx * c - dy * s, dx * s + dy * c
        return (u / (r * 1.3)) ** 2 + (v / r) ** 2 <= 1
    return union(head, rect(cx + r * 1.05, cy - stem, cx + r * 1.05 + r * 0.3, cy))


def arrow():
    return poly([(1, 1), (1, 17), (5, 13), (8, 20), (10.5, 19), (7.5, 12), (13, 12)])


def outlined(shape, fill=WHITE):
    return [(BLACK, grown(shape)), (fill, shape)]


def splash():
    w, h = 480, 300
    sky = lambda x, y: (int(20 + 40 * y / h), int(40 + 70 * y / h), int(110 + 90 * y / h))
    staff = [rect(40, 150 + i * 14, 440, 151.5 + i * 14) for i in range(5)]
    gold = (245, 200, 80)
    layers = [(((180, 200, 235)), s) for s in staff]
    layers += [(gold, note(120, 192, 7, 46)), (gold, note(170, 178, 7, 46)), (gold, note(220, 164, 7, 46)),
               (gold, note(270, 185, 7, 46)), (gold, note(330, 157, 7, 46)), (gold, note(380, 171, 7, 46))]
    # A treble-like curl at the staff's start and a bright band above the staff.
    layers += [((230, 236, 250), arc(62, 190, 14, 3, -120, 200)), ((230, 236, 250), line(70, 130, 58, 235, 3)),
               ((250, 250, 255), rect(40, 70, 440, 74)), ((120, 160, 220), rect(40, 256, 440, 258))]
    draw("110.png", w, h, layers, background=sky, ss=2)


def tile():
    base = (200, 208, 222)
    faint = (186, 195, 212)
    draw("135.png", 64, 64, [(faint, note(20, 44, 4.5, 24)), (faint, note(48, 20, 3.5, 16)),
                             (faint, rect(0, 62, 64, 63))], background=base)


def cursors():
    red = (200, 30, 30)
    grey = (150, 150, 150)
    a = arrow()
    # 309 a switch under the pointer: arrow with a small on/off box.
    draw("309.png", 32, 32, outlined(a) + outlined(rect(16, 18, 28, 28)) + [((60, 160, 40), rect(18, 20, 22, 26))])
    # 310 copy: arrow with a plus.
    draw("310.png", 32, 32, outlined(a) + outlined(union(rect(16, 20, 28, 23), rect(20.5, 15.5, 23.5, 27.5))))
    # 311 an object under the pointer: four arrows.
    four = union(rect(14.5, 6, 17.5, 26), rect(6, 14.5, 26, 17.5), poly([(16, 1), (11, 7), (21, 7)]),
                 poly([(16, 31), (11, 25), (21, 25)]), poly([(1, 16), (7, 11), (7, 21)]),
                 poly([(31, 16), (25, 11), (25, 21)]))
    draw("311.png", 32, 32, outlined(four))
    # 312 dragging: arrow carrying a dashed box.
    box = union(rect(14, 18, 29, 19.5), rect(14, 27.5, 29, 29), rect(14, 18, 15.5, 29), rect(27.5, 18, 29, 29))
    draw("312.png", 32, 32, outlined(a) + outlined(box))
    # 313 write: a pencil, point at the bottom left.
    pencil = poly([(1, 31), (3, 23), (23, 3), (29, 9), (9, 29)])
    draw("313.png", 32, 32, outlined(pencil, (240, 210, 120)) + [(BLACK, poly([(1, 31), (2.2, 26), (6, 29.8)]))])
    # 314 a beat bar: up-down arrows over a bar.
    updown = union(rect(14.5, 5, 17.5, 27), poly([(16, 1), (10, 8), (22, 8)]), poly([(16, 31), (10, 24), (22, 24)]),
                   rect(6, 15, 26, 17))
    draw("314.png", 32, 32, outlined(updown))
    # 315 delete over an object: a red eraser; 316 elsewhere: a grey one.
    eraser = poly([(3, 22), (17, 8), (27, 18), (13, 32)])
    tip = poly([(3, 22), (9, 16), (19, 26), (13, 32)])
    draw("315.png", 32, 32, outlined(eraser, red) + [(WHITE, tip)])
    draw("316.png", 32, 32, outlined(eraser, grey) + [(WHITE, tip)])
    # 347 refused: a red ring with a bar.
    draw("347.png", 32, 32, [(WHITE, ring(16, 16, 14, 9)), (red, ring(16, 16, 12.5, 9.5)),
                             (red, line(8, 8, 24, 24, 3.2))])
    # 348 a note under the pointer: arrow with a note.
    draw("348.png", 32, 32, outlined(a) + outlined(note(21, 26, 4, 12)))


def main():
    os.makedirs(OUT, exist_ok=True)
    cursors()
    tile()
    splash()


if __name__ == "__main__":
    main()
