#!/usr/bin/env python3
"""Draws the library's two About-box pictures as 4-bit Windows bitmaps.

    tools/rc/make_pictures.py [OUTPUT_FOLDER]      (default: ui/ beside this tree)

QZW40.bmp  143 x 142, 16 colours: a globe under a graded evening sky, ringed by an orbit
           of network nodes and the links between them.
QZW40M.bmp 143 x 141, the same motif in black and white only, for two-colour displays.

Both use the standard 16-colour palette of the platform's display drivers, so that the
pictures show the same on every 16-colour screen; the black-and-white one uses only its
black (0) and white (15). The output is the same at every run (no randomness), and the
files are committed: the build never runs this script. Python 3, standard library only.
"""

import math
import os
import struct
import sys

# The platform's default 16-colour palette, in its own order: (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# 4 x 4 ordered dither thresholds, 0..15.
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]  # top row first

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def line(self, x0, y0, x1, y1, colour, keep=None):
        """A Bresenham line; pixels for which keep(x, y) is false are skipped."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            if keep is None or keep(x0, y0):
                self.put(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def ring(self, cx, cy, r, colour, thickness=1.0):
        for y in range(int(cy - r) - 2, int(cy + r) + 3):
            for x in range(int(cx - r) - 2, int(cx + r) + 3):
                d = math.hypot(x - cx, y - cy)
                if abs(d - r) <= thickness / 2:
                    self.put(x, y, colour)


def dither(level, x, y, dark, light):
    """`light` where the level (0..1) beats the ordered threshold at (x, y), else `dark`."""
    return light if level * 16 > BAYER[y % 4][x % 4] + 0.5 else dark


# The motif, shared by both pictures: the globe, the orbit, the nodes and their links.
def motif(width, height):
    cx, cy = width / 2 - 0.5, height * 0.56
    radius = min(width, height) * 0.30
    orbit_a, orbit_b, tilt = radius * 1.55, radius * 0.52, math.radians(-14)
    nodes = []
    for i in range(7):
        t = math.radians(18 + i * (360 / 7))
        ox, oy = orbit_a * math.cos(t), orbit_b * math.sin(t)
        x = cx + ox * math.cos(tilt) - oy * math.sin(tilt)
        y = cy + ox * math.sin(tilt) + oy * math.cos(tilt)
        in_front = math.sin(t) > 0  # the near half of the orbit passes before the globe
        nodes.append((round(x), round(y), in_front))
    # Nodes on the globe's face, at fixed longitudes and latitudes seen from the front.
    for lon, lat in [(-35, 25), (20, 40), (40, -10), (-10, -30), (-50, -5), (5, 5)]:
        lo, la = math.radians(lon), math.radians(lat)
        x = cx + radius * math.cos(la) * math.sin(lo)
        y = cy - radius * math.sin(la)
        nodes.append((round(x), round(y), True))
    links = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 0),
             (7, 8), (8, 9), (9, 10), (10, 11), (11, 7), (12, 7), (12, 9), (12, 10),
             (0, 9), (5, 10), (3, 8), (6, 11)]
    return cx, cy, radius, (orbit_a, orbit_b, tilt), nodes, links


def globe_shade(x, y, cx, cy, radius):
    """Light on the sphere from the upper left, 0..1; None off the sphere."""
    nx, ny = (x - cx) / radius, (y - cy) / radius
    d2 = nx * nx + ny * ny
    if d2 > 1:
        return None
    nz = math.sqrt(1 - d2)
    light = (-0.45 * nx - 0.55 * ny + 0.70 * nz)
    return max(0.0, min(1.0, light))


def graticule(x, y, cx, cy, radius):
    """True on a drawn meridian or parallel of the globe (every 30 degrees), about one
    pixel wide wherever it lies on the sphere."""
    nx, ny = (x - cx) / radius, (y - cy) / radius
    d2 = nx * nx + ny * ny
    if d2 > 0.97:
        return False
    nz = math.sqrt(1 - d2)
    lat = math.asin(-ny)
    lon = math.atan2(nx, nz)
    lat_px = math.degrees(0.6 / (radius * max(0.2, math.cos(lat))))
    lon_px = math.degrees(0.6 / (radius * max(0.2, math.cos(lat) * math.cos(lon))))
    on_lat = abs((math.degrees(lat) + 15) % 30 - 15) < lat_px
    on_lon = abs((math.degrees(lon) + 15) % 30 - 15) < min(lon_px, 8)
    return on_lat or on_lon


def orbit_points(cx, cy, orbit, steps=720):
    a, b, tilt = orbit
    for i in range(steps):
        t = 2 * math.pi * i / steps
        ox, oy = a * math.cos(t), b * math.sin(t)
        yield (round(cx + ox * math.cos(tilt) - oy * math.sin(tilt)),
               round(cy + ox * math.sin(tilt) + oy * math.cos(tilt)),
               math.sin(t) > 0)


def draw_links(c, nodes, links, cx, cy, radius, colour):
    """The links between orbit nodes; a link between two nodes behind the globe stays
    hidden by it."""
    def keep(a, b):
        if nodes[a][2] and nodes[b][2]:
            return None
        return lambda x, y: globe_shade(x, y, cx, cy, radius + 1) is None

    for a, b in links:
        c.line(nodes[a][0], nodes[a][1], nodes[b][0], nodes[b][1], colour, keep(a, b))


def draw_frame(c, top_left, bottom_right):
    for x in range(c.width):
        c.put(x, 0, top_left)
        c.put(x, c.height - 1, bottom_right)
    for y in range(c.height):
        c.put(0, y, top_left)
        c.put(c.width - 1, y, bottom_right)


def colour_picture(width=143, height=142):
    c = Canvas(width, height, NAVY)
    # Sky: from near black at the top through navy and blue to aqua at the foot.
    bands = [(0.00, BLACK, NAVY), (0.30, NAVY, BLUE), (0.62, BLUE, AQUA), (0.90, AQUA, WHITE)]
    for y in range(height):
        t = y / (height - 1)
        for lo, dark, light in reversed(bands):
            if t >= lo:
                span = next((b[0] for b in bands if b[0] > lo), 1.0) - lo
                level = (t - lo) / span
                break
        for x in range(width):
            c.put(x, y, dither(level * 0.999, x, y, dark, light))
    # A few stars in the dark part of the sky, at fixed places.
    for i in range(26):
        x = (i * 53 + 17) % width
        y = (i * 29 + 5) % int(height * 0.38)
        c.put(x, y, WHITE if i % 3 else YELLOW)
        if i % 7 == 0:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                c.put(x + dx, y + dy, SILVER)

    cx, cy, radius, orbit, nodes, links = motif(width, height)

    # The far half of the orbit, behind the globe.
    for x, y, front in orbit_points(cx, cy, orbit):
        if not front:
            c.put(x, y, SILVER)
    # The globe: teal seas and green lands, lit from the upper left, with a graticule.
    for y in range(height):
        for x in range(width):
            shade = globe_shade(x, y, cx, cy, radius)
            if shade is None:
                continue
            nx, ny = (x - cx) / radius, (y - cy) / radius
            land = (math.sin(nx * 5.1 + 1.3) + math.cos(ny * 4.3 - nx * 2.0) +
                    0.6 * math.sin((nx + ny) * 9.0)) > 0.75
            if land:
                col = dither(shade, x, y, GREEN, LIME) if shade > 0.35 else \
                    dither(shade / 0.35, x, y, OLIVE, GREEN)
            else:
                col = dither(shade, x, y, TEAL, AQUA) if shade > 0.3 else \
                    dither(shade / 0.3, x, y, NAVY, TEAL)
            if graticule(x, y, cx, cy, radius):
                col = SILVER if shade > 0.25 else GREY
            c.put(x, y, col)
    c.ring(cx, cy, radius + 0.3, AQUA, 1.1)

    draw_links(c, nodes, links, cx, cy, radius, YELLOW)
    # The near half of the orbit, before the globe.
    for x, y, front in orbit_points(cx, cy, orbit):
        if front:
            c.put(x, y, WHITE)
    for i, (x, y, front) in enumerate(nodes):
        if not front and globe_shade(x, y, cx, cy, radius + 2) is not None:
            continue
        big = i < 7
        c.disc(x, y, 3.2 if big else 2.2, BLACK)
        c.disc(x, y, 2.3 if big else 1.4, RED if i % 3 == 0 else YELLOW)
        c.put(x - 1, y - 1, WHITE)
    draw_frame(c, GREY, BLACK)
    return c


def mono_picture(width=143, height=141):
    c = Canvas(width, height, WHITE)
    # Sky: a sparse dither that thins out towards the horizon.
    for y in range(int(height * 0.45)):
        level = 0.3 * (1 - y / (height * 0.45)) ** 1.5
        for x in range(width):
            c.put(x, y, dither(level, x, y, WHITE, BLACK))
    cx, cy, radius, orbit, nodes, links = motif(width, height)
    for x, y, front in orbit_points(cx, cy, orbit):
        if not front:
            c.put(x, y, BLACK if (x + y) % 3 else WHITE)  # dotted: the far side
    for y in range(height):
        for x in range(width):
            shade = globe_shade(x, y, cx, cy, radius)
            if shade is None:
                continue
            nx, ny = (x - cx) / radius, (y - cy) / radius
            land = (math.sin(nx * 5.1 + 1.3) + math.cos(ny * 4.3 - nx * 2.0) +
                    0.6 * math.sin((nx + ny) * 9.0)) > 0.75
            # Lands darker than seas; both darker away from the light.
            dark = (0.45 if land else 0.0) + 0.3 * (1 - shade) ** 2
            col = dither(min(dark, 0.9), x, y, WHITE, BLACK)
            if graticule(x, y, cx, cy, radius):
                col = BLACK if dark < 0.5 else WHITE
            c.put(x, y, col)
    c.ring(cx, cy, radius + 0.3, BLACK, 1.3)

    draw_links(c, nodes, links, cx, cy, radius, BLACK)
    for x, y, front in orbit_points(cx, cy, orbit):
        if front:
            c.put(x, y, BLACK)
    for i, (x, y, front) in enumerate(nodes):
        if not front and globe_shade(x, y, cx, cy, radius + 2) is not None:
            continue
        big = i < 7
        c.disc(x, y, 3.2 if big else 2.3, BLACK)
        c.disc(x, y, 1.9 if big else 1.1, WHITE)
    draw_frame(c, BLACK, BLACK)
    return c


def bmp_bytes(canvas):
    """A Windows .bmp of 4 bits a pixel: file header, BITMAPINFOHEADER, 16-entry table,
    bottom-up rows padded to 4 bytes."""
    row_bytes = (canvas.width * 4 + 31) // 32 * 4
    rows = bytearray()
    for y in reversed(range(canvas.height)):
        row = bytearray(row_bytes)
        for x in range(canvas.width):
            row[x // 2] |= canvas.get(x, y) << (0 if x % 2 else 4)
        rows += row
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 4, 0, len(rows),
                       0, 0, 0, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + table + bytes(rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "ui")
    for name, canvas in (("QZW40.bmp", colour_picture()), ("QZW40M.bmp", mono_picture())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp_bytes(canvas))


if __name__ == "__main__":
    main()
