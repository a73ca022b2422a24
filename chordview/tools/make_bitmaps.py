#!/usr/bin/env python3
"""Draws the chord grid's toolbar bitmaps (the same tools as the piano roll's,
16 x 16, one per command id) into resources/ui/Ferroskel/bitmaps/ and the
view's outlook icon (a grid of chord cells over part switches, 16 and 32
pixels) into resources/ui/Ferroskel/icons/.

Run from anywhere: python3 chordview/tools/make_bitmaps.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "pianoroll_bitmaps", os.path.join(HERE, "..", "..", "pianoroll", "tools", "make_bitmaps.py"))
PIANO = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(PIANO)

ROOT = os.path.join(HERE, "..", "..", "resources", "ui", "Ferroskel")
OUT = os.path.join(ROOT, "bitmaps")
ICONS = os.path.join(ROOT, "icons")
TOOLS = (33015, 33016, 33017, 33019, 33020, 33225, 33226)


def icon(size):
    """Three rows of cells: chord names (yellow marks), then switches on (green)
    and off (red), on a dark frame."""
    u = size / 16.0
    frame = (40, 40, 40)
    yellow = (198, 198, 0)
    green = (0, 192, 128)
    red = (192, 0, 0)
    return [(frame, lambda x, y: 1 * u <= y < 15 * u),
            ((239, 239, 239), lambda x, y: 1 * u <= x < 15 * u and 2 * u <= y < 14 * u),
            (yellow, lambda x, y: (2 * u <= x < 6 * u or 9 * u <= x < 12 * u) and 3 * u <= y < 6 * u),
            (green, lambda x, y: int(x / (4 * u)) % 2 == 0 and 2 * u <= x < 14 * u and x % (4 * u) >= u
             and 7 * u <= y < 9 * u),
            (red, lambda x, y: int(x / (4 * u)) % 2 == 1 and 2 * u <= x < 14 * u and x % (4 * u) >= u
             and 7 * u <= y < 9 * u),
            (green, lambda x, y: 2 * u <= x < 14 * u and x % (4 * u) >= u and 10 * u <= y < 12 * u)]


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for pid in TOOLS:
        PIANO.png(os.path.join(OUT, "%d.png" % pid), PIANO.draw(PIANO.PICTURES[pid]))
    os.makedirs(ICONS, exist_ok=True)
    for size in (16, 32):
        PIANO.png(os.path.join(ICONS, "130-%d.png" % size), PIANO.draw(icon(size), size), size)
