#!/usr/bin/env python3
"""Draws the piano roll's toolbar bitmaps (16 x 16, one per command id) as PNG
files into resources/ui/Tamblinor/bitmaps/, and the view's icon (a keyboard
beside note bars, 16 and 32 pixels) into resources/ui/Tamblinor/icons/. Pixels are drawn solid, without
smoothing, so each tool keeps colours of its own (the program tests find the
Write button by its pencil's yellow).

Run from anywhere: python3 pianoroll/tools/make_bitmaps.py
"""
import importlib.util
import os

# The PNG writer of the play/mix panel's bitmaps.
_spec = importlib.util.spec_from_file_location(
    "playmix_bitmaps", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "playmix", "tools",
                                    "make_bitmaps.py"))
PLAYMIX_BITMAPS = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(PLAYMIX_BITMAPS)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "ui", "Tamblinor")
OUT = os.path.join(ROOT, "bitmaps")
ICONS = os.path.join(ROOT, "icons")
SIZE = 16


def png(path, pixels, size=SIZE):
    PLAYMIX_BITMAPS.png(path, size, size, pixels)


def draw(shapes, size=SIZE):
    """shapes: (colour, test(x, y)) painted in order over a transparent square."""
    px = [0] * (size * size * 4)
    for colour, inside in shapes:
        for y in range(size):
            for x in range(size):
                if inside(x, y):
                    px[(y * size + x) * 4:(y * size + x) * 4 + 4] = list(colour) + [255]
    return px


def icon(size):
    """White keys with black keys on the left third, orange note bars right of them."""
    u = size / 16.0
    ivory = (255, 255, 240)
    orange = (240, 140, 30)  # not the note bars' colour, which the program tests look for
    return [(BLACK, lambda x, y: x < 6 * u),
            (ivory, lambda x, y: x < 5 * u and int(y / (4 * u)) * 4 * u + u <= y),
            (BLACK, lambda x, y: x < 3 * u and int(y / (4 * u)) % 2 == 0 and 2 * u <= y % (4 * u)),
            (orange, lambda x, y: 7 * u <= x < 12 * u and 2 * u <= y < 4 * u),
            (orange, lambda x, y: 9 * u <= x < 15 * u and 7 * u <= y < 9 * u),
            (orange, lambda x, y: 8 * u <= x < 11 * u and 12 * u <= y < 14 * u)]


BLACK = (0, 0, 0)
PENCIL = (255, 204, 0)
RED = (220, 0, 0)
BLUE = (0, 64, 200)
GREY = (128, 128, 128)
GREEN = (0, 160, 64)

PICTURES = {
    # Select: an arrow.
    33015: [(BLACK, lambda x, y: 2 <= y <= 13 and 3 <= x <= 3 + (y - 2) * 2 // 3 and not (y > 10 and x > 5)),
            (BLACK, lambda x, y: 9 <= y <= 14 and abs(x - (y - 3)) <= 1 and x >= 6)],
    # Write: a pencil from bottom left to top right, its tip black.
    33016: [(PENCIL, lambda x, y: 4 <= x <= 13 and 2 <= y <= 11 and abs((x + y) - 15) <= 1),
            (BLACK, lambda x, y: x <= 3 and y >= 12 and (x + y) >= 14)],
    # Delete: a red cross.
    33017: [(RED, lambda x, y: 3 <= x <= 12 and (abs(x - y) <= 1 or abs(x + y - 15) <= 1))],
    # Line: a blue slanted line with two handles.
    33019: [(BLUE, lambda x, y: 2 <= x <= 13 and abs((2 * y) - (26 - 2 * x) // 1) <= 1 and 1 <= y <= 14),
            (BLACK, lambda x, y: (1 <= x <= 3 and 11 <= y <= 13) or (12 <= x <= 14 and 1 <= y <= 3))],
    # Snap: grid lines with a dot on a crossing.
    33020: [(GREY, lambda x, y: x in (3, 8, 13) or y in (3, 8, 13)),
            (GREEN, lambda x, y: (x - 8) ** 2 + (y - 8) ** 2 <= 4)],
    # Zoom in and out: a lens with a plus or a minus.
    33225: [(BLACK, lambda x, y: 16 <= (x - 6) ** 2 + (y - 6) ** 2 <= 30 or (x >= 10 and y >= 10 and abs(x - y) <= 1)),
            (BLACK, lambda x, y: (y == 6 and 4 <= x <= 8) or (x == 6 and 4 <= y <= 8))],
    33226: [(BLACK, lambda x, y: 16 <= (x - 6) ** 2 + (y - 6) ** 2 <= 30 or (x >= 10 and y >= 10 and abs(x - y) <= 1)),
            (BLACK, lambda x, y: y == 6 and 4 <= x <= 8)],
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for pid, shapes in PICTURES.items():
        png(os.path.join(OUT, "%d.png" % pid), draw(shapes))
    os.makedirs(ICONS, exist_ok=True)
    for size in (16, 32):
        png(os.path.join(ICONS, "200-%d.png" % size), draw(icon(size), size), size)
