#!/usr/bin/env python3
"""Draws the launcher's pictures and writes them beside this script.

  background.png  290 x 276, RGB with one transparent colour (the stars let
                  the window's background colour through)
  button.png      312 x 400, RGBA; the buttons show its centre over their
                  own colour
  knobset.ico     icon group: 32 x 32 in 2 colours, 32 x 32 in 16 colours,
                  16 x 16 in 16 colours
  knobset-32.png, knobset-16.png
                  the 16-colour icon images for the desktop and the window
  knobset-48.png, knobset-64.png, knobset-128.png, knobset-256.png
                  the same satellite drawn afresh at each larger size that
                  desktops ask for, in full colour with smooth edges, lines
                  one or two pixels wide and more cells in the wings the more
                  room there is (installed into the icon theme only)

Only the Python 3 standard library is used, and the output is the same on
every run, so the generated files can be checked in and rebuilt at will:

  python3 knobset/art/make_art.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- PNG output


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(
        ">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, width, height, rows, alpha, transparent=None):
    """rows: list of rows, each a list of (r, g, b) or (r, g, b, a)."""
    colour_type = 6 if alpha else 2
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for px in row:
            raw.extend(px)
    data = b"\x89PNG\r\n\x1a\n"
    data += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                           colour_type, 0, 0, 0))
    if transparent is not None:
        # tRNS for a truecolour image names the one colour that is
        # fully transparent.
        data += png_chunk(b"tRNS", struct.pack(">HHH", *transparent))
    data += png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += png_chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ------------------------------------------------------------ drawing helpers


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def smooth(edge0, edge1, x):
    if edge0 == edge1:
        return 0.0 if x < edge0 else 1.0
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def rand_stream(seed):
    """Small deterministic generator (xorshift32)."""
    state = seed & 0xFFFFFFFF or 1
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state


# ---------------------------------------------------------------- background

BG_W, BG_H = 290, 276
# The transparent colour. Nothing else in the picture may have it, so the
# scene is kept away from pure magenta.
KEY = (255, 0, 255)


def background():
    sky_top = (10, 18, 52)
    sky_low = (46, 36, 104)
    rows = [[mix(sky_top, sky_low, y / (BG_H - 1)) for _ in range(BG_W)]
            for y in range(BG_H)]

    def put(x, y, c):
        if 0 <= x < BG_W and 0 <= y < BG_H:
            rows[y][x] = c

    def blend(x, y, c, t):
        if 0 <= x < BG_W and 0 <= y < BG_H and t > 0:
            rows[y][x] = mix(rows[y][x], c, min(1.0, t))

    # Planet rim along the lower edge, lit from the upper left.
    cx, cy, r = 145.0, 560.0, 380.0
    for y in range(BG_H):
        for x in range(BG_W):
            d = math.hypot(x - cx, y - cy)
            if d < r + 1.5:
                inside = smooth(r + 1.5, r - 1.5, d)
                depth = (r - d) / 60.0
                land = mix((40, 120, 170), (12, 40, 80), min(1.0, depth))
                blend(x, y, land, inside)
            glow = smooth(r + 14, r, d) * (1 - smooth(r, r - 3, d))
            blend(x, y, (120, 190, 255), glow * 0.6)

    # Banner behind the title: a pale ribbon with rounded ends.
    bx0, bx1, by0, by1 = 50.0, 223.0, 5.0, 45.0
    rad = (by1 - by0) / 2
    for y in range(int(by0) - 2, int(by1) + 3):
        for x in range(int(bx0) - 2, int(bx1) + 3):
            px = min(max(x, bx0 + rad), bx1 - rad)
            d = math.hypot(x - px, y - (by0 + rad))
            cover = smooth(rad + 0.8, rad - 0.8, d)
            shade = (y - by0) / (by1 - by0)
            ribbon = mix((252, 246, 226), (226, 214, 180), shade)
            blend(x, y, ribbon, cover)
            edge = smooth(rad + 0.8, rad - 0.2, d) * (1 - smooth(rad - 0.2, rad - 1.6, d))
            blend(x, y, (150, 120, 60), edge)

    # Two small satellites in the upper corners.
    def satellite(ox, oy, flip):
        gold = (214, 170, 70)
        panel = (70, 110, 190)
        grid = (160, 190, 240)
        for y in range(-4, 5):
            for x in range(-4, 5):
                put(ox + x, oy + y, mix(gold, (120, 90, 30), (y + 4) / 8))
        for side in (-1, 1):
            for y in range(-3, 4):
                for x in range(6, 19):
                    xx = ox + side * x
                    c = grid if (x % 4 == 2 or abs(y) == 3) else panel
                    put(xx, oy + y, c)
            put(ox + side * 5, oy, (200, 200, 200))
        # dish pointing down to the planet
        for t in range(0, 7):
            put(ox + flip * t // 2, oy + 5 + t, (200, 200, 210))
        for a in range(-6, 7):
            put(ox + flip * 3 + a, oy + 12 - abs(a) // 3, (235, 235, 240))

    satellite(26, 24, 1)
    satellite(262, 24, -1)

    # Faint orbit arcs across the sky.
    for x in range(BG_W):
        for k, (oy, amp) in enumerate(((120.0, 60.0), (150.0, 70.0))):
            y = oy - amp * math.sin(math.pi * x / (BG_W - 1))
            iy = int(y)
            blend(x, iy, (150, 150, 230), 0.35 * (1 - (y - iy)))
            blend(x, iy + 1, (150, 150, 230), 0.35 * (y - iy))

    # The scene itself must not contain the transparent colour by chance.
    assert all(px != KEY for row in rows for px in row)

    # Stars are holes in the picture: the window's own colour shines
    # through them. A star is never drawn on the banner or the planet.
    gen = rand_stream(0x51A7)
    placed = 0
    while placed < 90:
        x = next(gen) % BG_W
        y = next(gen) % BG_H
        if math.hypot(x - cx, y - cy) < r + 16:
            continue
        if bx0 - 4 <= x <= bx1 + 4 and by0 - 4 <= y <= by1 + 4:
            continue
        if (abs(x - 26) < 22 or abs(x - 262) < 22) and abs(y - 28) < 12:
            continue
        put(x, y, KEY)
        if next(gen) % 5 == 0:  # a few brighter stars are crosses
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                put(x + dx, y + dy, KEY)
        placed += 1

    write_png("background.png", BG_W, BG_H, rows, alpha=False, transparent=KEY)


# -------------------------------------------------------------- button face

BTN_W, BTN_H = 312, 400
STRIPE = 34  # height of one glossy bar; the middle one is centred on the picture


def button():
    rows = []
    mid = BTN_H // 2
    for y in range(BTN_H):
        # Position within the bar that the centre of the picture falls in.
        phase = (y - (mid - STRIPE // 2)) % STRIPE
        t = phase / (STRIPE - 1)
        row = []
        for x in range(BTN_W):
            if t < 0.5:
                # upper half: white gloss, strongest at the top edge
                a = 150 * (1 - t / 0.5) ** 1.6 + 18
                c = (255, 255, 255)
            else:
                # lower half: a soft shadow towards the bottom edge
                a = 70 * ((t - 0.5) / 0.5) ** 2
                c = (16, 16, 64)
            # faint diagonal light rays over the whole picture
            ray = 0.5 + 0.5 * math.sin((x + y * 0.6) / 9.0)
            if c == (255, 255, 255):
                a += 14 * ray
            row.append((c[0], c[1], c[2], clamp(a)))
        rows.append(row)
    write_png("button.png", BTN_W, BTN_H, rows, alpha=True)


# ---------------------------------------------------------------------- icon

# The 16 colours of the standard 4-bit palette, as (r, g, b).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DKBLUE, GREY, LTGREY, YELLOW, BLUE, CYAN, WHITE = 0, 4, 8, 7, 11, 12, 14, 15


# The small icon is drawn by hand: scaled down, the large one loses its
# wings' cells and its dish. '.' is transparent, a hex digit a VGA16 index.
ICON_16 = [
    "................",
    ".......99.......",
    ".......00.......",
    ".......00.......",
    ".....000000.....",
    "00000.0ff0.00000",
    "0cec0.0bb0.0cec0",
    "0eee000bb000eee0",
    "0cec0.0bb0.0cec0",
    "00000.0b70.00000",
    ".....000000.....",
    ".......00.......",
    ".....0ffff0.....",
    "...0ffffffff0...",
    "...0000000000...",
    "................",
]


def icon_pixels(size, colours):
    """A satellite with two solar wings and a dish, on a transparent ground.

    Returns rows of palette indexes, None for transparent. With
    colours == 2 only black and white (indexes 0 and 1) are used.
    """
    if size == 16:
        return [[None if ch == "." else int(ch, 16) for ch in row]
                for row in ICON_16]
    s = size / 32.0
    px = [[None] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, c):
        for y in range(int(round(y0 * s)), int(round(y1 * s))):
            for x in range(int(round(x0 * s)), int(round(x1 * s))):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = c

    two = colours == 2
    k_outline = 0 if two else BLACK
    k_panel = 1 if two else BLUE
    k_cell = 0 if two else CYAN
    k_body = 1 if two else YELLOW
    k_strut = 0 if two else GREY
    k_dish = 1 if two else WHITE

    # solar wings with an outline and cell lines
    for x0 in (1, 20):
        fill(x0, 10, x0 + 11, 19, k_outline)
        fill(x0 + 1, 11, x0 + 10, 18, k_panel)
        for cx in range(x0 + 3, x0 + 10, 3):
            fill(cx, 11, cx + 1, 18, k_cell)
        fill(x0 + 1, 14, x0 + 10, 15, k_cell)
    # struts between wings and body
    fill(12, 14, 20, 15, k_strut)
    # body
    fill(12, 8, 20, 21, k_outline)
    fill(13, 9, 19, 20, k_body)
    if not two:
        fill(13, 9, 19, 11, WHITE)
        fill(17, 11, 19, 20, LTGREY)
    # mast and dish
    fill(15, 21, 17, 25, k_outline)
    fill(10, 25, 22, 27, k_outline)
    fill(11, 25, 21, 26, k_dish)
    fill(8, 27, 24, 29, k_outline)
    fill(9, 27, 23, 28, k_dish)
    # antenna on top
    fill(15, 3, 17, 8, k_outline)
    fill(14, 2, 18, 4, k_outline if two else 9)
    return px


def dib(pixels, bits, palette):
    """One icon image: BITMAPINFOHEADER, palette, colour bits, mask bits."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         0, 0, 0, 0, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)

    def packed_rows(value_of, bpp):
        out = bytearray()
        stride = ((size * bpp + 31) // 32) * 4
        for y in reversed(range(size)):  # bottom-up
            row = bytearray(stride)
            for x in range(size):
                v = value_of(pixels[y][x])
                bit = x * bpp
                row[bit // 8] |= v << (8 - bpp - bit % 8)
            out.extend(row)
        return bytes(out)

    xor = packed_rows(lambda p: 0 if p is None else p, bits)
    mask = packed_rows(lambda p: 1 if p is None else 0, 1)
    return header + pal + xor + mask


def write_icon():
    images = [
        (32, 2, dib(icon_pixels(32, 2), 1, [(0, 0, 0), (255, 255, 255)])),
        (32, 16, dib(icon_pixels(32, 16), 4, VGA16)),
        (16, 16, dib(icon_pixels(16, 16), 4, VGA16)),
    ]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    bits_of = {2: 1, 16: 4}
    for size, colours, data in images:
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1,
                           bits_of[colours], len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(os.path.join(HERE, "knobset.ico"), "wb") as f:
        f.write(out)

    for size in (32, 16):
        px = icon_pixels(size, 16)
        rows = [[(0, 0, 0, 0) if p is None else VGA16[p] + (255,) for p in row]
                for row in px]
        write_png("knobset-%d.png" % size, size, size, rows, alpha=True)
    for size in (48, 64, 128, 256):
        write_png("knobset-%d.png" % size, size, size, large_icon(size),
                  alpha=True)


def large_icon(size):
    """The satellite drawn for SIZE pixels (48 and more), as RGBA rows.

    The shapes are laid out on the 32-unit grid of the small icon, but each
    pixel is coloured from 4 x 4 samples of the shapes themselves, so edges
    stay smooth, and outlines and cell lines keep a width in pixels (one at
    48, two from 128) instead of growing with the picture. The wings get a
    cell for every four pixels or so, up to six columns and four rows.
    """
    u = 32.0 / size                      # design units per pixel
    line = (1.0 if size < 128 else 2.0) * u
    columns = max(3, min(6, size // 40 + 2))
    rows_of_cells = 2 if size < 128 else 4

    def rect(x0, y0, x1, y1):
        return lambda x, y: x0 <= x < x1 and y0 <= y < y1

    def ellipse(cx, cy, rx, ry):
        return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0

    def shaded(top, bottom, y0, y1):
        def colour(x, y):
            return mix(top, bottom, smooth(y0, y1, y))
        return colour

    navy, ink = (20, 30, 90), (25, 25, 35)
    layers = []                          # (inside, colour or colour(x, y))
    for x0 in (1.0, 20.0):
        x1 = x0 + 11.0
        layers.append((rect(x0, 10, x1, 19), ink))
        layers.append((rect(x0 + line, 10 + line, x1 - line, 19 - line),
                       shaded((70, 120, 240), (20, 50, 170), 10, 19)))
        width = (x1 - x0 - 2 * line) / columns
        for i in range(1, columns):
            cx = x0 + line + i * width
            layers.append((rect(cx - line / 2, 10, cx + line / 2, 19),
                           (140, 220, 255)))
        height = (9 - 2 * line) / rows_of_cells
        for j in range(1, rows_of_cells):
            cy = 10 + line + j * height
            layers.append((rect(x0, cy - line / 2, x1, cy + line / 2),
                           (140, 220, 255)))
    layers.append((rect(11, 13.8, 21, 15.2), (120, 120, 130)))      # struts
    layers.append((rect(12, 8, 20, 21), ink))                       # body
    layers.append((rect(12 + line, 8 + line, 20 - line, 21 - line),
                   shaded((255, 250, 170), (225, 180, 20), 8, 21)))
    layers.append((rect(17.5, 8 + line, 20 - line, 21 - line), (200, 200, 205)))
    layers.append((rect(15.2, 21, 16.8, 25), ink))                  # mast
    # the dish: a shallow bowl, opening upwards
    bowl = ellipse(16, 24.5, 7.5, 3.5)
    inner = ellipse(16, 24.5 - 3 * line, 7.5 - line, 3.5 - line)
    layers.append((lambda x, y: bowl(x, y) and y >= 24.5, ink))
    layers.append((lambda x, y: inner(x, y) and y >= 24.5 + line,
                   shaded((255, 255, 255), (190, 190, 200), 24.5, 28)))
    layers.append((rect(15.3, 2.5, 16.7, 8), ink))                  # antenna
    layers.append((ellipse(16, 2.6, 1.9, 1.9), ink))
    layers.append((ellipse(16, 2.6, 1.9 - line, 1.9 - line), (230, 30, 30)))

    samples = [(i + 0.5) / 4.0 for i in range(4)]
    out = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in samples:
                y = (py + sy) * u
                for sx in samples:
                    x = (px + sx) * u
                    colour = None
                    for inside, c in reversed(layers):
                        if inside(x, y):
                            colour = c(x, y) if callable(c) else c
                            break
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((clamp(r / a), clamp(g / a), clamp(b / a),
                            clamp(255 * a / 16)))
        out.append(row)
    return out


if __name__ == "__main__":
    background()
    button()
    write_icon()
