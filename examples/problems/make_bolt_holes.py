#!/usr/bin/env python3
"""Draws bolted-plate-holes.png, the mask of bolted-plate.json: a 60 x 30
plate with two bolt holes (black: void), each in a ring of solid material
(red) where the washer bears. White shells are left to the optimization.
Only the standard library: the PNG is written by hand."""
import os
import struct
import zlib

NX, NY = 60, 30
HOLES = [(18.0, 15.0), (42.0, 15.0)]  # centres in shells, from the top left
HOLE_R, RING_R = 3.5, 6.0

WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)


def pixel(x, y):
    for cx, cy in HOLES:
        d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
        if d2 < HOLE_R ** 2:
            return BLACK
        if d2 < RING_R ** 2:
            return RED
    return WHITE


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(NX)) for y in range(NY))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", NX, NY, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "bolted-plate-holes.png"), "wb") as f:
    f.write(png)
