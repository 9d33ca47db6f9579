#!/usr/bin/env python3
"""Draws what a layout should give, with PIL and the rules as a user reads them, and compares it
with the parts juxtaplex-join wrote.

  layout_reference.py make DIR          writes the test pictures into DIR
  layout_reference.py check DIR JSON    compares DIR's parts with the layout JSON describes

JSON: {"files": [...], "vertical": bool, "align": "start"|"centre"|"end", "gap": N,
       "margin": N, "background": [r, g, b, a], "fit": "none"|"largest"|"smallest"|N,
       "wrap": N, "max_size": N, "per_file": N, "output": "joined.png",
       "lossy": [largest colour difference, largest mean colour difference]  (optional)}

A GIF output is compared as a GIF keeps transparency: a pixel below half opacity is its one
transparent entry, any other is opaque. A lossy output keeps alpha exactly and its colours within
the bounds given.
"""
import json
import os
import sys
from fractions import Fraction

from PIL import Image

# Gradient pictures (every pixel tells where it came from), plain ones for the fit cases (a
# plain colour stays itself through any resampling) and one with transparent corners.
GRADIENTS = {"g1.png": (23, 11), "g2.png": (9, 30), "g3.png": (17, 17), "g4.png": (30, 6),
             "g5.png": (5, 21)}
PLAIN = {"p1.png": ((20, 10), (200, 30, 30)), "p2.png": ((7, 25), (30, 160, 40)),
         "p3.png": ((12, 15), (20, 20, 220))}
HOLED = {"t1.png": (14, 12)}
# Bitmaps of 8, 4 and 1 bits whose colours are in the tables of those depths (the five-level
# cube, the sixteen standard colours, black and white), so their colours come through exactly.
CUBE = [(0, 64, 128), (255, 192, 0), (64, 64, 64), (128, 255, 192), (192, 0, 255)]
SIXTEEN = [(0, 0, 0), (128, 0, 0), (0, 128, 128), (192, 192, 192), (255, 255, 0), (0, 0, 255)]


def write_4bit_bmp(path, w, h, palette, index):
    """A bottom-up 4-bit bitmap (PIL writes none): index(x, y) gives each pixel's entry."""
    stride = ((w * 4 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            row[x // 2] |= index(x, y) << (4 if x % 2 == 0 else 0)
        rows += bytes(row)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette + [(0, 0, 0)] * (16 - len(palette)))
    offset = 14 + 40 + len(table)
    head = b"BM" + (offset + len(rows)).to_bytes(4, "little") + bytes(4) + offset.to_bytes(4, "little")
    info = b"".join(v.to_bytes(n, "little", signed=True) for v, n in
                    ((40, 4), (w, 4), (h, 4), (1, 2), (4, 2), (0, 4), (len(rows), 4), (2835, 4),
                     (2835, 4), (16, 4), (0, 4)))
    with open(path, "wb") as f:
        f.write(head + info + table + rows)


def make(folder):
    for n, (name, (w, h)) in enumerate(sorted(GRADIENTS.items())):
        img = Image.new("RGB", (w, h))
        img.putdata([((x * 11 + n * 40) % 256, (y * 7 + n * 25) % 256, (x * y + 60 * n) % 256)
                     for y in range(h) for x in range(w)])
        img.save(os.path.join(folder, name))
    for name, (size, colour) in PLAIN.items():
        Image.new("RGB", size, colour).save(os.path.join(folder, name))
    for name, (w, h) in HOLED.items():
        img = Image.new("RGBA", (w, h))
        # Clear corner, clear right column, a half-clear row, the rest opaque.
        img.putdata([(90, 10 + 9 * y, 10 + 9 * x,
                      0 if (x < 4 and y < 4) or x == w - 1 else 200 if y == h - 2 else 255)
                     for y in range(h) for x in range(w)])
        img.save(os.path.join(folder, name))
    cube = Image.new("P", (11, 9))
    cube.putpalette([c for rgb in CUBE for c in rgb])
    cube.putdata([(x + y) % len(CUBE) for y in range(9) for x in range(11)])
    cube.save(os.path.join(folder, "c8.bmp"))
    write_4bit_bmp(os.path.join(folder, "s4.bmp"), 7, 13, SIXTEEN,
                   lambda x, y: (x * 2 + y) % len(SIXTEEN))
    mono = Image.new("1", (10, 6))
    mono.putdata([255 * ((x // 2 + y) % 2) for y in range(6) for x in range(10)])
    mono.save(os.path.join(folder, "m1.bmp"))


def fitted(sizes, vertical, fit):
    if fit == "none":
        return sizes
    across = [w if vertical else h for w, h in sizes]
    target = max(across) if fit == "largest" else min(across) if fit == "smallest" else int(fit)
    out = []
    for w, h in sizes:
        if vertical:
            out.append((target, max(1, round(Fraction(h * target, w)))))
        else:
            out.append((max(1, round(Fraction(w * target, h))), target))
    return out


def plan(sizes, c):
    """Parts as lists of lines, each line a list of item indices."""
    vertical, gap, margin, wrap = c["vertical"], c["gap"], c["margin"], c["wrap"]
    grows_right = vertical == (wrap > 0)
    limit = c["max_size"] or (16383 if grows_right else 0)
    along = [h if vertical else w for w, h in sizes]
    across = [w if vertical else h for w, h in sizes]
    parts = []
    if wrap == 0:
        for i in range(len(sizes)):
            if parts:
                line = parts[-1][0]
                length = sum(along[j] for j in line) + gap * len(line)
                full = c["per_file"] and len(line) >= c["per_file"]
                if not full and not (limit and 2 * margin + length + along[i] > limit):
                    line.append(i)
                    continue
            parts.append([[i]])
    else:
        lines = [list(range(k, min(k + wrap, len(sizes)))) for k in range(0, len(sizes), wrap)]
        for line in lines:
            if parts:
                height = sum(max(across[j] for j in l) for l in parts[-1]) + gap * len(parts[-1])
                full = c["per_file"] and len(parts[-1]) >= c["per_file"]
                if not full and not (limit and 2 * margin + height + max(across[j] for j in line) > limit):
                    parts[-1].append(line)
                    continue
            parts.append([line])
    return parts


def draw(pictures, sizes, part, c):
    vertical, gap, margin = c["vertical"], c["gap"], c["margin"]
    along = [h if vertical else w for w, h in sizes]
    across = [w if vertical else h for w, h in sizes]
    lengths = [sum(along[j] for j in l) + gap * (len(l) - 1) for l in part]
    thickness = [max(across[j] for j in l) for l in part]
    total_along = max(lengths) + 2 * margin
    total_across = sum(thickness) + gap * (len(part) - 1) + 2 * margin
    size = (total_across, total_along) if vertical else (total_along, total_across)
    transparent = c["background"][3] < 255
    canvas = Image.new("RGBA" if transparent else "RGB", size, tuple(c["background"][:3 + transparent]))
    b = margin
    for line, thick in zip(part, thickness):
        a = margin
        for j in line:
            room = thick - across[j]
            shift = {"start": 0, "centre": room // 2, "center": room // 2, "end": room}[c["align"]]
            pic = pictures[j]
            if not transparent and pic.mode == "RGBA":
                under = Image.new("RGBA", pic.size, tuple(c["background"][:3]) + (255,))
                pic = Image.alpha_composite(under, pic).convert("RGB")
            where = (b + shift, a) if vertical else (a, b + shift)
            canvas.paste(pic, where)
            a += along[j] + gap
        b += thick + gap
    return canvas


def check(folder, spec):
    c = json.loads(spec)
    pictures = [Image.open(os.path.join(folder, f)) for f in c["files"]]
    pictures = [p.convert("RGBA") if p.mode == "RGBA" else p.convert("RGB") for p in pictures]
    sizes = fitted([p.size for p in pictures], c["vertical"], str(c["fit"]))
    pictures = [p if p.size == s else p.resize(s, Image.NEAREST) for p, s in zip(pictures, sizes)]
    parts = plan(sizes, c)
    base, ext = os.path.splitext(c["output"])
    names = [c["output"]] if len(parts) == 1 else [f"{base}-{n + 1}{ext}" for n in range(len(parts))]
    written = sorted(f for f in os.listdir(folder) if f.startswith(base))
    if written != sorted(names):
        print("parts written:", written, "expected:", sorted(names))
        return 1
    for name, part in zip(names, parts):
        want = draw(pictures, sizes, part, c)
        opened = Image.open(os.path.join(folder, name))
        if ext == ".gif" and want.mode == "RGBA":
            # One entry transparent, the rest opaque: what the reference should then show.
            want.putalpha(want.getchannel("A").point(lambda a: 255 if a >= 128 else 0))
            if "transparency" not in opened.info:
                print(name, "has no transparent entry")
                return 1
        got = opened.convert(want.mode)
        if got.size != want.size:
            print(name, "is", got.size, "expected", want.size)
            return 1
        if "lossy" in c:
            return lossy_check(name, got, want, *c["lossy"])
        # Colours may differ by one where a picture is partly transparent (compositing rounds,
        # and 8 bits of colour times alpha is what the output can recover); alpha is exact, and
        # where a pixel is fully transparent its colour does not matter.
        def near(g, w):
            if len(w) == 4 and (g[3] != w[3] or w[3] == 0):
                return g[3] == w[3]
            return all(abs(a - b) <= 1 for a, b in zip(g, w))
        same = all(near(g, w) for g, w in zip(got.getdata(), want.getdata()))
        if not same:
            for i, (g, w) in enumerate(zip(got.getdata(), want.getdata())):
                if not near(g, w):
                    print(name, "differs first at", (i % want.size[0], i // want.size[0]), g, "expected", w)
                    break
            return 1
    print("OK")
    return 0


def lossy_check(name, got, want, largest, mean):
    """Alpha exact; the colours of pixels that show within `largest`, and within `mean` on
    average."""
    pairs = list(zip(got.getdata(), want.getdata()))
    if any(g[3] != w[3] for g, w in pairs):
        print(name, "alpha differs")
        return 1
    diffs = [max(abs(a - b) for a, b in zip(g[:3], w[:3])) for g, w in pairs if w[3] > 0]
    average = sum(diffs) / max(1, len(diffs))
    if max(diffs, default=0) > largest or average > mean:
        print(name, "colours differ by up to", max(diffs), "and", average, "on average")
        return 1
    print("OK", max(diffs, default=0), average)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
