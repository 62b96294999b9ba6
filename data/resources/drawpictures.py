#!/usr/bin/env python3
"""Draws the library's pictures (bitmaps and icons) as PNG files into bitmap/ and icon/.

Run it from any folder; it rewrites the files beside it. Plain Python, no imaging package: each
picture is a list of filled shapes, sampled 4x4 per pixel for smooth edges.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Shapes in unit coordinates (0..1 across the picture): each answers whether a point is inside.
def poly(*pts):
    def inside(x, y):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            (xi, yi), (xj, yj) = pts[i], pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def line(x0, y0, x1, y1, w):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


def draw(size, layers):
    """layers: list of (colour (r, g, b), shape); later layers paint over earlier ones."""
    out = bytearray(size * size * 4)
    n = 4
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    for colour, shape in reversed(layers):
                        if shape(x, y):
                            acc[0] += colour[0]
                            acc[1] += colour[1]
                            acc[2] += colour[2]
                            acc[3] += 255
                            break
            k = n * n
            a = acc[3] / k
            i = (py * size + px) * 4
            if a:
                out[i:i + 4] = bytes([round(acc[0] / (acc[3] / 255)), round(acc[1] / (acc[3] / 255)),
                                      round(acc[2] / (acc[3] / 255)), round(a)])
    return png(size, size, out)


INK = (40, 40, 40)
BLUE = (30, 90, 200)
RED = (200, 30, 30)
GREEN = (30, 150, 60)
WHITE = (255, 255, 255)
PAPER = (245, 245, 235)
YELLOW = (240, 200, 40)


def left(x0):
    return poly((x0, 0.5), (x0 + 0.35, 0.18), (x0 + 0.35, 0.82))


def right(x0):
    return poly((x0 + 0.35, 0.5), (x0, 0.18), (x0, 0.82))


def up(y0):
    return poly((0.5, y0), (0.18, y0 + 0.35), (0.82, y0 + 0.35))


def down(y0):
    return poly((0.5, y0 + 0.35), (0.18, y0), (0.82, y0))


def envelope(colour):
    return [(colour, rect(0.1, 0.25, 0.9, 0.78)), (INK, line(0.1, 0.25, 0.5, 0.55, 0.06)),
            (INK, line(0.9, 0.25, 0.5, 0.55, 0.06))]


def calendar(mark=None):
    layers = [(INK, rect(0.08, 0.12, 0.92, 0.92)), (PAPER, rect(0.13, 0.3, 0.87, 0.87)),
              (RED, rect(0.13, 0.17, 0.87, 0.27))]
    for gx in (0.3, 0.5, 0.7):
        layers.append((INK, line(gx, 0.33, gx, 0.84, 0.03)))
    for gy in (0.5, 0.68):
        layers.append((INK, line(0.16, gy, 0.84, gy, 0.03)))
    if mark:
        layers += [(WHITE, circle(0.76, 0.76, 0.22)), (mark, circle(0.76, 0.76, 0.18))]
    return layers


def badge(colour, glyph):
    return [(colour, circle(0.5, 0.5, 0.46))] + [(WHITE, g) for g in glyph]


BITMAPS = {
    # time-window move buttons: far back, back, now, forward, far forward
    101: [(INK, left(0.12)), (INK, left(0.45))],
    102: [(INK, left(0.3))],
    103: [(BLUE, circle(0.5, 0.5, 0.22))],
    104: [(INK, right(0.35))],
    105: [(INK, right(0.2)), (INK, right(0.53))],
    106: calendar(),
    108: envelope(PAPER) + [(INK, line(0.2, 0.88, 0.8, 0.88, 0.06))],
    # messages: waiting, and new ones
    109: envelope(PAPER),
    110: envelope(YELLOW) + [(RED, circle(0.8, 0.22, 0.16))],
    # order buttons: to the bottom, one down, one up, to the top
    201: [(INK, down(0.12)), (INK, down(0.5))],
    202: [(INK, down(0.32))],
    203: [(INK, up(0.32))],
    204: [(INK, up(0.12)), (INK, up(0.5))],
    301: [(GREEN, rect(0.15, 0.15, 0.85, 0.85))],
    302: [(BLUE, rect(0.15, 0.15, 0.85, 0.85))],
    303: [(YELLOW, rect(0.15, 0.15, 0.85, 0.85))],
    304: [(RED, rect(0.15, 0.15, 0.85, 0.85))],
}

ICONS = {
    1: calendar(),
    102: calendar(RED),
    # error, question, information
    1001: badge(RED, [line(0.32, 0.32, 0.68, 0.68, 0.12), line(0.68, 0.32, 0.32, 0.68, 0.12)]),
    1011: badge(BLUE, [lambda x, y: ring(0.5, 0.38, 0.17, 0.09)(x, y) and (y < 0.4 or x > 0.5), rect(0.45, 0.5, 0.56, 0.64),
                       circle(0.5, 0.76, 0.065)]),
    1012: badge(BLUE, [circle(0.5, 0.27, 0.07), rect(0.44, 0.4, 0.56, 0.78)]),
    1600: calendar() + [(INK, ring(0.72, 0.72, 0.2, 0.08)), (INK, line(0.72, 0.72, 0.72, 0.6, 0.05)),
                        (INK, line(0.72, 0.72, 0.82, 0.72, 0.05))],
    26200: [(INK, rect(0.1, 0.4, 0.9, 0.75)), (PAPER, rect(0.25, 0.12, 0.75, 0.42)),
            (PAPER, rect(0.25, 0.62, 0.75, 0.92)), (GREEN, circle(0.8, 0.5, 0.04))],
}


def main():
    for folder, pictures, size in (("bitmap", BITMAPS, 16), ("icon", ICONS, 32)):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for pid, layers in pictures.items():
            with open(os.path.join(HERE, folder, f"{pid}.png"), "wb") as f:
                f.write(draw(size, layers))


if __name__ == "__main__":
    main()
