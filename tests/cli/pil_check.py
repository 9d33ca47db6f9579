#!/usr/bin/env python3
"""Makes test pictures and checks joined outputs with PIL, a codec independent of ours.

  pil_check.py make DIR                      writes a.jpg b.png c.gif d.bmp e.webp f.tif into DIR
  pil_check.py check OUTPUT h|v NAME...      checks OUTPUT joins NAME... in that layout
"""
import os
import sys

from PIL import Image

# name: (size, colour, format); plain colours that survive JPEG and a GIF palette.
PICTURES = {
    "a.jpg": ((40, 30), (200, 40, 40), "JPEG"),
    "b.png": ((24, 50), (40, 180, 60), "PNG"),
    "c.gif": ((31, 17), (0, 0, 255), "GIF"),
    "d.bmp": ((18, 22), (250, 250, 0), "BMP"),
    "e.webp": ((26, 14), (90, 20, 160), "WEBP"),
    "f.tif": ((15, 35), (20, 120, 130), "TIFF"),
}
BACKGROUND = (240, 240, 240)


def make(folder):
    for name, (size, colour, fmt) in PICTURES.items():
        options = {"lossless": True} if fmt == "WEBP" else {}
        Image.new("RGB", size, colour).save(os.path.join(folder, name), fmt, **options)


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check(output, layout, names):
    image = Image.open(output)
    expected_format = {"jpg": "JPEG", "png": "PNG", "gif": "GIF", "webp": "WEBP", "tif": "TIFF",
                       "tiff": "TIFF"}.get(
        output.rsplit(".", 1)[1], "BMP")
    if image.format != expected_format:
        print(f"{output}: {image.format}, expected {expected_format}")
        return 1
    image = image.convert("RGB")
    lossless_webp = expected_format == "WEBP" and "VP8L" in open(output, "rb").read(16).decode("latin-1")
    tolerance = 12 if expected_format == "JPEG" or (expected_format == "WEBP" and not lossless_webp) else 0
    along = 0
    across = 0
    for name in names:
        (w, h), colour, _ = PICTURES[name]
        x, y = (along, 0) if layout == "h" else (0, along)
        centre = image.getpixel((x + w // 2, y + h // 2))
        if not close(centre, colour, tolerance):
            print(f"{output}: {name} at {x},{y} shows {centre}, expected {colour}")
            return 1
        along += w if layout == "h" else h
        across = max(across, h if layout == "h" else w)
    size = (along, across) if layout == "h" else (across, along)
    if image.size != size:
        print(f"{output}: size {image.size}, expected {size}")
        return 1
    # The corner no picture covers shows the background.
    corner = image.getpixel((size[0] - 1, size[1] - 1))
    last = PICTURES[names[-1]][0]
    covered = last[1] == size[1] if layout == "h" else last[0] == size[0]
    if not covered and not close(corner, BACKGROUND, tolerance):
        print(f"{output}: corner shows {corner}, expected the background")
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4:]))
