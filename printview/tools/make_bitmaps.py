#!/usr/bin/env python3
"""Draws the print-layout view's toolbar bitmaps (16 x 16, one per command id)
as PNG files into resources/ui/Orvedal/bitmaps/, and the view's icon (a page
with lines of music, 16 and 32 pixels) into resources/ui/Orvedal/icons/.

Run from anywhere: python3 printview/tools/make_bitmaps.py
"""
import importlib.util
import os

# The drawing and PNG writing of the piano roll's bitmaps.
_spec = importlib.util.spec_from_file_location(
    "pianoroll_bitmaps", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "pianoroll", "tools",
                                      "make_bitmaps.py"))
PIANOROLL_BITMAPS = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(PIANOROLL_BITMAPS)
draw = PIANOROLL_BITMAPS.draw
png = PIANOROLL_BITMAPS.png

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "ui", "Orvedal")
OUT = os.path.join(ROOT, "bitmaps")
ICONS = os.path.join(ROOT, "icons")

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
BLUE = (0, 64, 200)
RED = (200, 30, 30)
GREEN = (20, 150, 40)


def page(u):
    """A white page with a grey edge and three rows of black note marks."""
    return [(GREY, lambda x, y: 2 * u <= x < 14 * u and 0 <= y < 16 * u),
            (WHITE, lambda x, y: 3 * u <= x < 13 * u and u <= y < 15 * u),
            (BLACK, lambda x, y: 4 * u <= x < 12 * u and int(y / u) in (4, 8, 12) and int(x / u) % 2 == 0)]


PICTURES = {
    # Previous and next page: a blue arrow on a page.
    32805: page(1) + [(BLUE, lambda x, y: 4 <= x <= 11 and abs(y - 8) <= (x - 4) // 2 + 0 and x <= 8 or
                       (8 < x <= 11 and abs(y - 8) <= 1))],
    32804: page(1) + [(BLUE, lambda x, y: 4 <= x <= 11 and abs(y - 8) <= (11 - x) // 2 and x >= 7 or
                       (4 <= x < 7 and abs(y - 8) <= 1))],
    # Print: a printer with a page coming out.
    57607: [(GREY, lambda x, y: 1 <= x <= 14 and 6 <= y <= 11),
            (WHITE, lambda x, y: 4 <= x <= 11 and (1 <= y <= 5 or 10 <= y <= 14)),
            (BLACK, lambda x, y: 5 <= x <= 10 and y in (12,))],
    # Print preview: a page under a lens.
    57609: page(1) + [(BLACK, lambda x, y: 9 <= (x - 9) ** 2 + (y - 7) ** 2 <= 16 or (x >= 12 and y >= 10 and
                                                                                     abs((x - 12) - (y - 10)) <= 0))],
    # Export PDF: a page with a red band.
    32812: page(1) + [(RED, lambda x, y: 3 <= x < 13 and 10 <= y < 14)],
    # Play: a green triangle; while the song plays, the next picture: a red
    # square (stop).
    33344: [(GREEN, lambda x, y: 4 <= x <= 12 and abs(y - 8) <= (12 - x) * 2 // 3)],
    33345: [(RED, lambda x, y: 4 <= x <= 11 and 4 <= y <= 11)],
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for pid, shapes in PICTURES.items():
        png(os.path.join(OUT, "%d.png" % pid), draw(shapes))
    os.makedirs(ICONS, exist_ok=True)
    for size in (16, 32):
        png(os.path.join(ICONS, "130-%d.png" % size), draw(page(size / 16.0), size), size)
