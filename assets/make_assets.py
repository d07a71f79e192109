#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Regenerates the widget's picture assets next to this file.

Dev tool only: the PNGs are committed, so the build never runs Python.
Run with Debian's python3-pil: /usr/bin/python3 assets/make_assets.py
"""

import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))

MAGENTA = (255, 0, 255)
HEADER = (63, 63, 63)
HEADER_EDGE = (61, 61, 61)
BODY = (56, 56, 56)
LIGHT = (204, 204, 204)
RULE_END = (130, 130, 130)

YELLOW = (255, 204, 0)
YELLOW_HI = (255, 238, 128)

# Symbol maps: '#' full ink, '+' 80 %, 'o' 60 %, '-' 30 %, '.' none.
# Full ink pixels marked 'h' get the highlight in the yellow versions.
LEVELS = {".": 0.0, "-": 0.3, "o": 0.6, "+": 0.8, "#": 1.0, "h": 1.0}

# 10 x 9, placed at skin (7, 8); check.png uses it at (0, 1).
CHECK = [
    ".........-",
    "........oh",
    ".......oh#",
    "......oh#o",
    "o....oh#o.",
    "h#o.oh#o..",
    "o##oh#o...",
    ".o###o....",
    "..o#o.....",
]

# 6 x 9, placed at skin (81, 8); question.png uses it at (2, 1).
QUESTION = [
    ".hhhh.",
    "h#..h#",
    "h#..h#",
    "...oh#",
    "..oh#o",
    "..h#..",
    "......",
    "..hh..",
    "..##..",
]

# 9 x 9, placed at skin (91, 8); only the skin carries it.
CROSS = [
    "#+.....+#",
    "+#+...+#+",
    ".+#+.+#+.",
    "..+#+#+..",
    "...+#+...",
    "..+#+#+..",
    ".+#+.+#+.",
    "+#+...+#+",
    "#+.....+#",
]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def stamp(img, x0, y0, pattern, ink, bg, highlight=None):
    """Paints a symbol map, blending partial pixels toward bg."""
    for dy, row in enumerate(pattern):
        for dx, ch in enumerate(row):
            level = LEVELS[ch]
            if level == 0.0:
                continue
            colour = highlight if (ch == "h" and highlight) else ink
            img.putpixel((x0 + dx, y0 + dy), mix(bg, colour, level))


def panel_colour(y):
    if y <= 22:
        return HEADER
    if y == 23:
        return HEADER_EDGE
    return BODY


def make_skin():
    w, h = 107, 121
    left, top, right, bottom = 4, 3, 103, 117
    img = Image.new("RGB", (w, h), MAGENTA)
    # Per-row inset of the rounded corners; hard edges so no pinkish
    # fringe appears next to the transparent key colour.
    inset = {0: 3, 1: 1, 2: 1}
    for y in range(top, bottom + 1):
        k = min(y - top, bottom - y)
        d = inset.get(k, 0)
        for x in range(left + d, right - d + 1):
            img.putpixel((x, y), panel_colour(y))
    for x in range(11, 97):
        img.putpixel((x, 86), LIGHT)
    img.putpixel((10, 86), RULE_END)
    img.putpixel((97, 86), RULE_END)
    stamp(img, 7, 8, CHECK, LIGHT, HEADER)
    stamp(img, 81, 8, QUESTION, LIGHT, HEADER)
    stamp(img, 91, 8, CROSS, LIGHT, HEADER)
    return img


def make_indicator(pattern, x0, y0):
    img = Image.new("RGB", (10, 12), HEADER)
    stamp(img, x0, y0, pattern, YELLOW, HEADER, YELLOW_HI)
    return img


# --- the face's pictures for high-DPI screens ---------------------------
#
# The same geometry at 1.5 and 2 device pixels to a pixel. The panel's
# edges stay hard, so that no pixel blends the panel with the magenta key;
# the symbols are drawn as strokes, antialiased only against the header.

SCALES = {"@1.5x": 1.5, "@2x": 2}
SS = 8  # supersampling of the strokes


def edge(v, k):
    return int(math.floor(v * k + 0.5))


# Strokes in 1x picture coordinates (pixel edges at whole numbers), relative
# to each symbol's box: polylines as (width, points); arcs as
# (width, centre, radius, start, end) in degrees, clockwise from +x; dots as
# boxes.
CHECK_STROKES = {"lines": [(1.7, [(0.4, 4.6), (3.3, 8.3), (9.6, 0.4)])]}
QUESTION_STROKES = {
    "arcs": [(1.6, (3.0, 2.4), 2.1, 180, 400)],
    "lines": [(1.6, [(4.6, 3.7), (3.0, 5.2), (3.0, 5.7)])],
    "dots": [(2.0, 7.0, 4.0, 9.0)],
}
CROSS_STROKES = {"lines": [(1.5, [(0.5, 0.5), (8.5, 8.5)]), (1.5, [(8.5, 0.5), (0.5, 8.5)])]}


def coverage(size, k, x0, y0, strokes):
    """Coverage (0..1 per pixel, an 'L' image) of strokes placed at (x0, y0)."""
    w, h = size
    f = k * SS
    mask = Image.new("L", (w * SS, h * SS), 0)
    d = ImageDraw.Draw(mask)

    def pt(p):
        return ((x0 + p[0]) * f, (y0 + p[1]) * f)

    for width, points in strokes.get("lines", []):
        pts = [pt(p) for p in points]
        d.line(pts, fill=255, width=max(1, round(width * f)), joint="curve")
        r = width * f / 2
        for x, y in pts:
            d.ellipse((x - r, y - r, x + r, y + r), fill=255)
    for width, centre, radius, start, end in strokes.get("arcs", []):
        cx, cy = pt(centre)
        r = (radius + width / 2) * f
        d.arc((cx - r, cy - r, cx + r, cy + r), start, end, fill=255,
              width=max(1, round(width * f)))
    for bx0, by0, bx1, by1 in strokes.get("dots", []):
        d.rectangle(pt((bx0, by0)) + tuple(v - 1 for v in pt((bx1, by1))), fill=255)
    return mask.resize((w, h), Image.BOX)


def stroke(img, k, x0, y0, strokes, ink, bg):
    cover = coverage(img.size, k, x0, y0, strokes)
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            c = cover.getpixel((x, y)) / 255
            if c > 0:
                img.putpixel((x, y), mix(bg, ink, c))


def make_skin_at(k):
    w, h = math.ceil(107 * k), math.ceil(121 * k)
    img = Image.new("RGB", (w, h), MAGENTA)
    left, top, right, bottom = edge(4, k), edge(3, k), edge(104, k), edge(118, k)
    radius = 3 * k
    for y in range(top, bottom):
        for x in range(left, right):
            # Whole pixels in or out of the rounded panel, by their centres.
            cx = min(max(x + 0.5, left + radius), right - radius)
            cy = min(max(y + 0.5, top + radius), bottom - radius)
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > radius:
                continue
            if y < edge(23, k):
                colour = HEADER
            elif y < edge(24, k):
                colour = HEADER_EDGE
            else:
                colour = BODY
            img.putpixel((x, y), colour)
    for y in range(edge(86, k), edge(87, k)):
        for x in range(edge(10, k), edge(98, k)):
            end = x < edge(11, k) or x >= edge(97, k)
            img.putpixel((x, y), RULE_END if end else LIGHT)
    stroke(img, k, 7, 8, CHECK_STROKES, LIGHT, HEADER)
    stroke(img, k, 81, 8, QUESTION_STROKES, LIGHT, HEADER)
    stroke(img, k, 91, 8, CROSS_STROKES, LIGHT, HEADER)
    return img


def make_indicator_at(k, strokes, x0, y0):
    img = Image.new("RGB", (math.ceil(10 * k), math.ceil(12 * k)), HEADER)
    stroke(img, k, x0, y0, strokes, YELLOW, HEADER)
    return img


# --- application icon -------------------------------------------------

ICON_SIZES = (16, 32, 48, 64, 72, 96, 128)

OUTLINE = (26, 28, 34)
BEZEL_TOP = (94, 100, 112)
BEZEL_BOTTOM = (54, 58, 68)
BEZEL_SHINE = (128, 134, 146)
SCREEN_TOP = (58, 118, 190)
SCREEN_BOTTOM = (24, 56, 112)
PAGE = (250, 248, 242)
PAGE_HEADER = (222, 70, 44)
CELL = (196, 200, 208)
TODAY = (255, 176, 0)
RING = (60, 62, 70)
STAND_TOP = (136, 142, 152)
STAND_BOTTOM = (82, 88, 98)
LED = (255, 186, 40)

# Per size: calendar grid (columns, rows, cell, gap), page padding,
# header height. Everything else follows the size; integer layout keeps
# edges on pixel boundaries so only rounded corners get soft pixels.
ICON_GRID = {
    32: (3, 2, 2, 1, 1, 3),
    48: (4, 3, 2, 1, 2, 4),
    64: (5, 3, 3, 1, 2, 5),
    72: (5, 3, 3, 1, 3, 6),
    96: (6, 4, 4, 1, 3, 8),
    128: (7, 4, 5, 2, 4, 10),
}

# 16 px is drawn pixel by pixel: a scaled-down drawing would blur.
ICON_16_COLOURS = {
    ".": None,
    "K": OUTLINE,
    "B": (70, 76, 88),
    "b": (52, 56, 66),
    "T": (56, 114, 186),
    "S": (42, 90, 156),
    "s": (30, 66, 126),
    "R": PAGE_HEADER,
    "W": PAGE,
    "G": CELL,
    "Y": TODAY,
    "N": (112, 118, 128),
    "F": (92, 98, 108),
}
ICON_16 = [
    "................",
    ".KKKKKKKKKKKKKK.",
    "KBBBBBBBBBBBBBBK",
    "KBTTTTTTTTTTTTBK",
    "KBTTTRRRRRRTTTBK",
    "KBSSSRRRRRRSSSBK",
    "KBSSSWWWWWWSSSBK",
    "KBSSSWGWGWYSSSBK",
    "KBsssWWWWWWsssBK",
    "KBsssWGWGWGsssBK",
    "KBssssssssssssBK",
    "KbbbbbbbbbbbbbbK",
    ".KKKKKKKKKKKKKK.",
    "......KNNK......",
    "...KKKFFFFKKK...",
    "...KFFFFFFFFK...",
]


def lerp_rgb(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


class Canvas:
    """Supersampled RGBA canvas addressed in target-pixel units."""

    SS = 8

    def __init__(self, size):
        self.size = size
        self.img = Image.new("RGBA", (size * self.SS,) * 2, (0, 0, 0, 0))

    def _box(self, box):
        k = self.SS
        x0, y0, x1, y1 = box
        return (round(x0 * k), round(y0 * k), round(x1 * k) - 1, round(y1 * k) - 1)

    def fill(self, box, top, bottom=None, radius=0.0):
        """Fills box (x0, y0, x1, y1; x1/y1 exclusive) with a vertical gradient."""
        bottom = bottom or top
        bx = self._box(box)
        w, h = bx[2] - bx[0] + 1, bx[3] - bx[1] + 1
        layer = Image.new("RGBA", (w, h))
        grad = ImageDraw.Draw(layer)
        for y in range(h):
            grad.line([(0, y), (w, y)], fill=lerp_rgb(top, bottom, y / max(1, h - 1)) + (255,))
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).rounded_rectangle(
            (0, 0, w - 1, h - 1), radius=round(radius * self.SS), fill=255)
        self.img.paste(layer, bx[:2], mask)

    def polygon(self, points, colour):
        """Blends a translucent polygon over what is already drawn."""
        k = self.SS
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).polygon([(x * k, y * k) for x, y in points], fill=colour)
        self.img.alpha_composite(layer)

    def result(self):
        # Downsample premultiplied so edge pixels keep their true colour.
        small = self.img.convert("RGBa").resize((self.size,) * 2, Image.BOX)
        return small.convert("RGBA")


def draw_icon(size):
    grid_cols, grid_rows, cell, gap, pad, header = ICON_GRID[size]
    c = Canvas(size)
    s = size

    # Monitor body: outline, bezel, screen.
    x0, x1 = round(s * 0.03), s - round(s * 0.03)
    y0, y1 = round(s * 0.06), round(s * 0.74)
    line = max(1, round(s / 48))
    bezel = max(2, round(s * 0.06))
    chin = bezel + max(1, round(s * 0.05))
    r = s * 0.08
    c.fill((x0, y0, x1, y1), OUTLINE, radius=r)
    c.fill((x0 + line, y0 + line, x1 - line, y1 - line), BEZEL_TOP, BEZEL_BOTTOM,
           radius=r - line)
    if s >= 48:
        c.fill((x0 + line + r / 2, y0 + line, x1 - line - r / 2, y0 + 2 * line), BEZEL_SHINE)
    sx0, sy0 = x0 + line + bezel, y0 + line + bezel
    sx1, sy1 = x1 - line - bezel, y1 - line - chin
    c.fill((sx0 - line, sy0 - line, sx1 + line, sy1 + line), OUTLINE, radius=line)
    c.fill((sx0, sy0, sx1, sy1), SCREEN_TOP, SCREEN_BOTTOM)
    if s >= 64:
        # Faint glare across the upper left of the glass.
        w, h = sx1 - sx0, sy1 - sy0
        c.polygon([(sx0, sy0), (sx0 + w * 0.55, sy0), (sx0, sy0 + h * 0.75)],
                  (255, 255, 255, 20))
    if s >= 48:
        led = max(1, round(s / 40))
        lx = x1 - line - bezel - 2 * led
        ly = y1 - line - (chin + led) / 2
        c.fill((lx, round(ly), lx + led, round(ly) + led), LED)

    # Calendar page centred on the screen.
    gw = grid_cols * cell + (grid_cols - 1) * gap
    gh = grid_rows * cell + (grid_rows - 1) * gap
    pw, ph = gw + 2 * pad, header + gh + 2 * pad
    px0 = sx0 + (sx1 - sx0 - pw) // 2
    py0 = sy0 + (sy1 - sy0 - ph) // 2 + (1 if s >= 48 else 0)
    shadow = max(1, s // 64)
    c.fill((px0 + shadow, py0 + shadow, px0 + pw + shadow, py0 + ph + shadow),
           (16, 34, 70), radius=shadow)
    c.fill((px0, py0, px0 + pw, py0 + ph), PAGE, radius=min(2, s / 48))
    c.fill((px0, py0, px0 + pw, py0 + header), PAGE_HEADER, (196, 52, 30),
           radius=min(2, s / 48))
    c.fill((px0, py0 + header - 1, px0 + pw, py0 + header), (196, 52, 30))
    if s >= 48:
        ring_w = max(1, round(s / 48))
        ring_h = max(2, header // 2 + 1)
        for fx in (0.28, 0.72):
            rx = px0 + round(pw * fx) - ring_w // 2
            c.fill((rx, py0 - ring_h // 2, rx + ring_w, py0 + ring_h // 2 + 1), RING,
                   radius=ring_w / 2)
    today = (grid_cols - 2, grid_rows - 2)
    for row in range(grid_rows):
        for col in range(grid_cols):
            cx = px0 + pad + col * (cell + gap)
            cy = py0 + header + pad + row * (cell + gap)
            colour = TODAY if (col, row) == today else CELL
            c.fill((cx, cy, cx + cell, cy + cell), colour)

    # Stand: neck and foot.
    neck_w = round(s * 0.2)
    if (s - neck_w) % 2:
        neck_w += 1
    foot_w = round(s * 0.64)
    if (s - foot_w) % 2:
        foot_w += 1
    fy0, fy1 = round(s * 0.87), round(s * 0.96)
    nx0 = (s - neck_w) // 2
    c.fill((nx0, y1 - line, nx0 + neck_w, fy0 + line), OUTLINE)
    c.fill((nx0 + line, y1, nx0 + neck_w - line, fy0 + line), STAND_TOP, STAND_BOTTOM)
    fx0 = (s - foot_w) // 2
    c.fill((fx0, fy0, fx0 + foot_w, fy1), OUTLINE, radius=(fy1 - fy0) / 3)
    c.fill((fx0 + line, fy0 + line, fx0 + foot_w - line, fy1 - line), STAND_TOP,
           STAND_BOTTOM, radius=(fy1 - fy0) / 3 - line)
    return c.result()


def draw_icon_16():
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    for y, row in enumerate(ICON_16):
        for x, ch in enumerate(row):
            colour = ICON_16_COLOURS[ch]
            if colour:
                img.putpixel((x, y), colour + (255,))
    return img



def save(img, name):
    img.save(os.path.join(HERE, name), optimize=True)


def main():
    save(make_skin(), "skin.png")
    save(make_indicator(CHECK, 0, 1), "check.png")
    save(make_indicator(QUESTION, 2, 1), "question.png")
    for suffix, k in SCALES.items():
        save(make_skin_at(k), "skin%s.png" % suffix)
        save(make_indicator_at(k, CHECK_STROKES, 0, 1), "check%s.png" % suffix)
        save(make_indicator_at(k, QUESTION_STROKES, 2, 1), "question%s.png" % suffix)
    for size in ICON_SIZES:
        icon = draw_icon_16() if size == 16 else draw_icon(size)
        save(icon, "icon-%d.png" % size)


if __name__ == "__main__":
    main()
