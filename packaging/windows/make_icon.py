"""Writes zelvane.ico, the Windows game's icon: the motif of
packaging/zelvane.svg (a pair of headphones between sound waves, left and
right, on a dark blue rounded square), drawn here at 16, 32 and 48 pixels
with 4x4 samples a pixel, as 32-bit images with alpha. The same script
writes the same bytes on every machine: nothing but IEEE arithmetic on
fixed numbers goes into a pixel.
    python3 make_icon.py OUT.ico"""

import math
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 4
# The drawing's own square, as in the SVG: 128 units a side.
UNITS = 128.0

BLUE = (0x1d, 0x2b, 0x53)
GOLD = (0xff, 0xcc, 0x33)
WHITE = (0xf4, 0xf4, 0xf4)


def in_rounded_rect(x, y, left, top, width, height, radius):
    right, bottom = left + width, top + height
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def quadratic(p0, p1, p2, steps=24):
    """The points of a quadratic Bezier curve, as a polyline."""
    points = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        points.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                       u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return points


def near_polyline(x, y, points, half_width):
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
        t = min(max(t, 0.0), 1.0)
        if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width ** 2:
            return True
    return False


# The waves: the inner pair full, the outer pair at 60 percent.
WAVES = [(quadratic((22, 50), (14, 64), (22, 78)), 1.0),
         (quadratic((14, 42), (2, 64), (14, 86)), 0.6),
         (quadratic((106, 50), (114, 64), (106, 78)), 1.0),
         (quadratic((114, 42), (126, 64), (114, 86)), 0.6)]


def in_band(x, y):
    """The headband: the upper half of a ring of radius 28 about (64, 64),
    7 wide, going on straight down to y 76 at both ends."""
    if y <= 64:
        return abs(math.hypot(x - 64, y - 64) - 28) <= 3.5
    return y <= 76 and (abs(x - 36) <= 3.5 or abs(x - 92) <= 3.5)


def sample(x, y):
    """The colour and opacity at one point of the drawing, painted in the
    SVG's order."""
    if not in_rounded_rect(x, y, 4, 4, 120, 120, 24):
        return (0, 0, 0), 0.0
    colour = BLUE
    for points, opacity in WAVES:
        if near_polyline(x, y, points, 2.5):
            colour = tuple(opacity * g + (1 - opacity) * c for g, c in zip(GOLD, colour))
    if in_band(x, y) or in_rounded_rect(x, y, 30, 70, 16, 28, 6) or in_rounded_rect(x, y, 82, 70, 16, 28, 6):
        colour = WHITE
    return colour, 1.0


def image(size):
    """BGRA rows, bottom row first, as an icon's bitmap holds them."""
    scale = UNITS / size
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (column + (sx + 0.5) / SAMPLES) * scale
                    y = (row + (sy + 0.5) / SAMPLES) * scale
                    colour, alpha = sample(x, y)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            n = SAMPLES * SAMPLES
            if a == 0:
                line += bytes(4)
            else:
                line += bytes((round(b / a), round(g / a), round(r / a), round(255 * a / n)))
        rows.append(bytes(line))
    return b"".join(reversed(rows))


def bitmap(size):
    """One icon image: its BITMAPINFOHEADER (twice the height, for the
    colour and the mask), the colours and an all-clear mask, whose rows are
    padded to 32 bits."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + image(size) + bytes(mask_row * size)


def icon():
    images = [bitmap(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    with open(sys.argv[1], "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
