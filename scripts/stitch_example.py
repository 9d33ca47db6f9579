#!/usr/bin/python3
"""Draws four screenshots of a documentation page scrolled in a browser, with a sticky header
that casts a shadow on the text passing under it and a scrollbar whose thumb follows the scroll
position, and joins them with the real juxtaplex-join: plainly (the repeated bar and rows stay)
and with --stitch. Writes the captures and both results to docs/stitch/ for the README.

    scripts/stitch_example.py [build/bin/juxtaplex-join]
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "docs", "stitch")
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "juxtaplex-join")
FONTS = "/usr/share/fonts/truetype/liberation/"

WIDTH, VIEW, HEADER, SHADOW, SCROLLBAR = 300, 260, 36, 8, 12
POSITIONS = [0, 150, 285, 430]
WORDS = ("the page scrolls while each capture shows a part of it and the sticky header stays "
         "on top with its shadow over the text that passes under it so rows repeat").split()


def text(random_words, count):
    return " ".join(random_words.choice(WORDS) for _ in range(count))


def page():
    """The page below the header: headings, paragraphs and a code block."""
    sans = ImageFont.truetype(FONTS + "LiberationSans-Regular.ttf", 12)
    bold = ImageFont.truetype(FONTS + "LiberationSans-Bold.ttf", 16)
    mono = ImageFont.truetype(FONTS + "LiberationMono-Regular.ttf", 11)
    words = random.Random(4)
    img = Image.new("RGB", (WIDTH - SCROLLBAR, 720), (255, 255, 255))
    d = ImageDraw.Draw(img)
    y = 12
    for section in ("Installing", "Joining captures", "Options"):
        d.text((14, y), section, font=bold, fill=(24, 60, 140))
        y += 28
        for _ in range(2):
            for _ in range(words.randint(3, 5)):
                d.text((14, y), text(words, 7), font=sans, fill=(34, 34, 44))
                y += 16
            y += 8
        d.rounded_rectangle([14, y, WIDTH - SCROLLBAR - 14, y + 58], 4, fill=(240, 242, 246))
        for line in ("$ juxtaplex-join --stitch \\", "    shot-*.png", "Done."):
            d.text((22, y + 6), line, font=mono, fill=(120, 40, 90))
            y += 16
        y += 30
    return img


def header():
    bar = Image.new("RGB", (WIDTH - SCROLLBAR, HEADER), (32, 44, 72))
    d = ImageDraw.Draw(bar)
    d.text((12, 10), "Juxtaplex manual", font=ImageFont.truetype(FONTS + "LiberationSans-Bold.ttf", 14),
           fill=(255, 255, 255))
    d.text((WIDTH - SCROLLBAR - 70, 11), "Search", font=ImageFont.truetype(
        FONTS + "LiberationSans-Regular.ttf", 12), fill=(190, 200, 220))
    return bar


def capture(content, bar, top):
    """The window scrolled to `top`: the header over the page, its shadow darkening what passes
    under it, and the scrollbar at the right."""
    shot = Image.new("RGB", (WIDTH, VIEW), (255, 255, 255))
    shot.paste(content.crop((0, top, WIDTH - SCROLLBAR, top + VIEW - HEADER)), (0, HEADER))
    shot.paste(bar, (0, 0))
    pixels = shot.load()
    for j in range(SHADOW):
        keep = 1.0 - 0.3 * (SHADOW - j) / SHADOW
        for x in range(WIDTH - SCROLLBAR):
            r, g, b = pixels[x, HEADER + j]
            pixels[x, HEADER + j] = (int(r * keep), int(g * keep), int(b * keep))
    d = ImageDraw.Draw(shot)
    d.rectangle([WIDTH - SCROLLBAR, 0, WIDTH - 1, VIEW - 1], fill=(241, 241, 241))
    scrolled = VIEW - HEADER
    length = VIEW * scrolled // content.height
    at = top * (VIEW - length) // (content.height - scrolled)
    d.rounded_rectangle([WIDTH - SCROLLBAR + 3, at, WIDTH - 4, at + length], 3, fill=(190, 190, 190))
    return shot


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.startswith("shot-"):
            os.remove(os.path.join(OUT, old))
    content, bar = page(), header()
    names = []
    for i, top in enumerate(POSITIONS):
        names.append(os.path.join(OUT, "shot-%d.png" % (i + 1)))
        capture(content, bar, top).save(names[-1], optimize=True)
    with tempfile.TemporaryDirectory() as tmp:
        for flags, result in (([], "plain.png"), (["--stitch"], "stitched.png")):
            subprocess.run([TOOL, "-v", "-q", "-o", tmp] + flags + names, check=True,
                           stdout=subprocess.DEVNULL)
            Image.open(os.path.join(tmp, "joined.png")).save(os.path.join(OUT, result), optimize=True)


if __name__ == "__main__":
    main()
