#!/usr/bin/env python3
"""Draws the program's own smiley pictures (19 x 19 PNG) into this folder."""
import math
import os
import struct
import zlib

SIZE = 19
C = (SIZE - 1) / 2.0


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def face(features):
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - C, y - C)
            if d <= 8.6:
                px[y][x] = (60, 40, 0, 255) if d > 7.6 else (255, 214, 40, 255)
            elif d <= 9.2:
                px[y][x] = (60, 40, 0, int(255 * (9.2 - d) / 0.6))
    for (x, y, colour) in features:
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = colour
    return px


INK = (60, 40, 0, 255)
RED = (200, 40, 40, 255)


def eyes(wink=False):
    pts = [(6, 6, INK), (6, 7, INK), (12, 6, INK), (12, 7, INK)]
    if wink:
        pts = [(5, 7, INK), (6, 7, INK), (7, 7, INK), (12, 6, INK), (12, 7, INK)]
    return pts


def arc(up, y0, width=5):
    pts = []
    for x in range(int(C) - width, int(C) + width + 1):
        t = (x - C) / width
        dy = round(2.5 * (1 - t * t))
        pts.append((x, y0 + dy if up else y0 + 2 - dy, INK))
    return pts


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    smile = face(eyes() + arc(True, 10))
    sad = face(eyes() + arc(False, 11))
    wink = face(eyes(True) + arc(True, 10))
    grin_pts = eyes()
    for x in range(5, 14):
        grin_pts.append((x, 10, INK))
    for x in range(6, 13):
        grin_pts.append((x, 11, (255, 255, 255, 255)))
        grin_pts.append((x, 12, INK if x in (6, 12) else (255, 255, 255, 255)))
    for x in range(7, 12):
        grin_pts.append((x, 13, INK))
    grin = face(grin_pts)
    tongue = face(eyes() + [(x, 11, INK) for x in range(6, 13)] + [(8, 12, RED), (9, 12, RED), (10, 12, RED),
                                                                  (8, 13, RED), (9, 13, RED), (10, 13, RED)])
    for name, pix in (("smile", smile), ("sad", sad), ("wink", wink), ("grin", grin), ("tongue", tongue)):
        png(os.path.join(here, name + ".png"), pix)


if __name__ == "__main__":
    main()
