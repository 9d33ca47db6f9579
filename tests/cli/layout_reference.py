#!/usr/bin/env python3
"""Draws what a layout should give, with PIL and the rules as a user reads them, and compares it
with the parts juxtaplex-join wrote.

  layout_reference.py make DIR          writes the test pictures into DIR
  layout_reference.py check DIR JSON    compares DIR's parts with the layout JSON describes

JSON: {"files": [...], "vertical": bool, "align": "start"|"centre"|"end", "gap": N,
       "margin": N, "background": [r, g, b, a], "fit": "none"|"largest"|"smallest"|N,
       "wrap": N, "max_size": N, "per_file": N, "output": "joined.png"}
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
        got = Image.open(os.path.join(folder, name)).convert(want.mode)
        if got.size != want.size:
            print(name, "is", got.size, "expected", want.size)
            return 1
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


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
