#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the committed pictures' exact colours and geometry.

Dev tool only: /usr/bin/python3 assets/check_assets.py (exit status 1 on failure).
"""

import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)
HEADER = (63, 63, 63)

# Skin pixel (x, y) lands at window (x + 1, y - 2).
SKIN_OFFSET = (1, -2)
# Symbol boxes in skin coordinates, inclusive: (x0, y0, x1, y1).
BOXES = {
    "check": (7, 7, 16, 17),
    "question": (81, 8, 86, 16),
    "cross": (91, 8, 99, 16),
}
# Window rectangles (left, top, width, height) that must hold each symbol.
HOTSPOTS = {
    "check": [("Image3", (8, 5, 10, 12)), ("Image6", (8, 5, 10, 12))],
    "question": [("Image5", (80, 5, 10, 12)), ("Image4", (80, 6, 10, 12))],
    "cross": [("Image2", (90, 4, 13, 12))],
}
INDICATORS = {"check": ("check.png", (8, 5)), "question": ("question.png", (80, 5))}

failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def load(name):
    return Image.open(os.path.join(HERE, name))


def in_box(x, y, box):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def panel_expected(x, y):
    """The plain panel colour at (x, y), or None outside the rounded panel."""
    if not (4 <= x <= 103 and 3 <= y <= 117):
        return None
    k = min(y - 3, 117 - y)
    inset = {0: 3, 1: 1, 2: 1}.get(k, 0)
    if x < 4 + inset or x > 103 - inset:
        return None
    if y <= 22:
        return HEADER
    if y == 23:
        return (61, 61, 61)
    if y == 86 and 11 <= x <= 96:
        return (204, 204, 204)
    if y == 86 and x in (10, 97):
        return (130, 130, 130)
    return (56, 56, 56)


def check_skin():
    skin = load("skin.png")
    expect(skin.size == (107, 121), "skin size %s" % (skin.size,))
    expect(skin.mode == "RGB", "skin mode %s" % skin.mode)
    symbols = {name: [] for name in BOXES}
    for y in range(skin.height):
        for x in range(skin.width):
            p = skin.getpixel((x, y))
            want = panel_expected(x, y)
            if want is None:
                expect(p == MAGENTA, "skin (%d,%d) %s outside panel" % (x, y, p))
                continue
            expect(p != MAGENTA, "skin (%d,%d) magenta inside panel" % (x, y))
            # Anything near magenta would show as a pink fringe.
            expect(not (p[0] > p[1] + 60 and p[2] > p[1] + 60),
                   "skin (%d,%d) pinkish %s" % (x, y, p))
            if p == want:
                continue
            owner = [n for n, b in BOXES.items() if in_box(x, y, b)]
            expect(bool(owner) and want == HEADER,
                   "skin (%d,%d) %s, expected %s" % (x, y, p, want))
            if owner:
                expect(p[0] == p[1] == p[2] and 63 < p[0] <= 204,
                       "skin symbol (%d,%d) not light grey: %s" % (x, y, p))
                symbols[owner[0]].append((x, y, p[0]))
    for name, pixels in symbols.items():
        expect(pixels, "%s symbol missing" % name)
        if not pixels:
            continue
        expect(max(v for _, _, v in pixels) == 204, "%s lightest is not 204" % name)
        for spot, (left, top, w, h) in HOTSPOTS[name]:
            for x, y, _ in pixels:
                wx, wy = x + SKIN_OFFSET[0], y + SKIN_OFFSET[1]
                expect(left <= wx < left + w and top <= wy < top + h,
                       "%s pixel window (%d,%d) outside %s" % (name, wx, wy, spot))
    return symbols


def check_indicators(symbols):
    for name, (file, (left, top)) in INDICATORS.items():
        img = load(file)
        expect(img.size == (10, 12), "%s size %s" % (file, img.size))
        expect(img.mode == "RGB", "%s mode %s" % (file, img.mode))
        ink = set()
        for y in range(img.height):
            for x in range(img.width):
                p = img.getpixel((x, y))
                if p == HEADER:
                    continue
                ink.add((x, y))
                expect(p[0] >= p[1] >= p[2], "%s (%d,%d) not yellowish %s" % (file, x, y, p))
        expect(any(img.getpixel(xy) == (255, 204, 0) for xy in ink), "%s lacks yellow" % file)
        # The picture must hide every grey symbol pixel beneath it ...
        grey = set()
        for x, y, _ in symbols[name]:
            wx, wy = x + SKIN_OFFSET[0], y + SKIN_OFFSET[1]
            expect(left <= wx < left + 10 and top <= wy < top + 12,
                   "%s: grey pixel window (%d,%d) not covered" % (file, wx, wy))
            grey.add((wx - left, wy - top))
        # ... with the same shape.
        expect(grey == ink, "%s shape differs from the grey symbol" % file)


def check_icons():
    for size in (16, 32, 48, 64, 72, 96, 128):
        img = load("icon-%d.png" % size)
        expect(img.size == (size, size), "icon-%d size %s" % (size, img.size))
        expect(img.mode == "RGBA", "icon-%d mode %s" % (size, img.mode))
        alpha = img.getchannel("A")
        expect(alpha.getpixel((0, 0)) == 0 and alpha.getpixel((size - 1, size - 1)) == 0,
               "icon-%d corners not transparent" % size)
        opaque = sum(1 for a in alpha.getdata() if a == 255)
        expect(opaque > size * size // 2, "icon-%d mostly transparent" % size)


def main():
    symbols = check_skin()
    check_indicators(symbols)
    check_icons()
    for f in failures[:40]:
        print("FAIL:", f)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all assets OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
