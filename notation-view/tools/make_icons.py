#!/usr/bin/env python3
"""Draws the notation module's outlook icons (120: notes on a staff, 128: the
same with a lyric line) at 16 and 32 pixels into resources/ui/Gallidor/icons."""
import os
import struct
import sys
import zlib


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def icon(size, lyric):
    s = size / 32.0
    clear, ink, staff, red = (0, 0, 0, 0), (20, 20, 60, 255), (90, 90, 110, 255), (190, 30, 30, 255)
    px = [[clear] * size for _ in range(size)]
    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            px[y][x] = c
    for i in range(5):
        y = int((6 + i * 4) * s)
        for x in range(size):
            put(x, y, staff)
    # Two notes: heads and stems.
    for cx, cy in ((9, 20), (22, 16)):
        for dy in range(-2, 3):
            for dx in range(-3, 4):
                if dx * dx / 9.0 + dy * dy / 4.0 <= 1.0:
                    put(int((cx + dx) * s), int((cy + dy) * s), ink)
        for y in range(int((cy - 14) * s), int(cy * s)):
            put(int((cx + 3) * s), y, ink)
    if lyric:
        for x in range(int(3 * s), int(29 * s)):
            put(x, size - 2, red)
            put(x, size - 3, red)
    return px


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../resources/ui/Gallidor/icons")
    os.makedirs(out, exist_ok=True)
    for rid, lyric in ((120, False), (128, True)):
        for size in (16, 32):
            png(os.path.join(out, "%d-%d.png" % (rid, size)), size, icon(size, lyric))


main()
