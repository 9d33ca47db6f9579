#!/usr/bin/python3
"""Draws four screenshots of a scrolled chat, with a fixed title bar and input bar, and joins
them with the real juxtaplex-join: plainly (the repeated bars and rows stay) and with --stitch.
Writes the captures and both results to docs/stitch/ for the README.

    scripts/stitch_example.py [build/bin/juxtaplex-join]
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "docs", "stitch")
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "juxtaplex-join")
FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"

WIDTH, VIEW, HEADER, FOOTER = 260, 240, 34, 30
MESSAGES = [
    ("Ana", "Are the slides ready?"), ("Ben", "Almost, two charts left."),
    ("Ana", "Can you send the draft?"), ("Ben", "Sent it a minute ago."),
    ("Cy", "The numbers on page 4 look off."), ("Ben", "Fixed, thanks Cy."),
    ("Ana", "Great. Meeting at 3?"), ("Cy", "Works for me."),
    ("Ben", "Booked room 2B."), ("Ana", "I'll bring coffee."),
    ("Cy", "Two sugars please!"), ("Ben", "See you all there."),
]


def page():
    font = ImageFont.truetype(FONT, 13)
    height = 16 + 44 * len(MESSAGES)
    img = Image.new("RGB", (WIDTH, height), (250, 250, 252))
    d = ImageDraw.Draw(img)
    colours = {"Ana": (214, 234, 255), "Ben": (226, 246, 220), "Cy": (255, 236, 214)}
    y = 10
    for i, (who, text) in enumerate(MESSAGES):
        right = who == "Ben"
        w = int(d.textlength(text, font=font)) + 20
        x = WIDTH - w - 10 if right else 10
        d.rounded_rectangle([x, y, x + w, y + 34], 8, fill=colours[who])
        d.text((x + 10, y + 3), who, font=font, fill=(90, 90, 110))
        d.text((x + 10, y + 17), text, font=font, fill=(20, 20, 30))
        y += 44
    return img


def bars():
    font = ImageFont.truetype(FONT, 14)
    header = Image.new("RGB", (WIDTH, HEADER), (48, 63, 159))
    ImageDraw.Draw(header).text((12, 8), "Team chat", font=font, fill=(255, 255, 255))
    footer = Image.new("RGB", (WIDTH, FOOTER), (236, 236, 240))
    d = ImageDraw.Draw(footer)
    d.rounded_rectangle([8, 5, WIDTH - 50, FOOTER - 5], 6, fill=(255, 255, 255), outline=(200, 200, 210))
    d.text((16, 8), "Message...", font=ImageFont.truetype(FONT, 12), fill=(150, 150, 160))
    d.ellipse([WIDTH - 40, 4, WIDTH - 18, FOOTER - 4], fill=(48, 63, 159))
    return header, footer


def main():
    os.makedirs(OUT, exist_ok=True)
    content, (header, footer) = page(), bars()
    scrolled = VIEW - HEADER - FOOTER
    names = []
    for i, top in enumerate([0, 130, 250, content.height - scrolled]):
        shot = Image.new("RGB", (WIDTH, VIEW))
        shot.paste(header, (0, 0))
        shot.paste(content.crop((0, top, WIDTH, top + scrolled)), (0, HEADER))
        shot.paste(footer, (0, VIEW - FOOTER))
        names.append(os.path.join(OUT, "shot-%d.png" % (i + 1)))
        shot.save(names[-1], optimize=True)
    with tempfile.TemporaryDirectory() as tmp:
        for flags, result in (([], "plain.png"), (["--stitch"], "stitched.png")):
            subprocess.run([TOOL, "-v", "-q", "-o", tmp] + flags + names, check=True,
                           stdout=subprocess.DEVNULL)
            Image.open(os.path.join(tmp, "joined.png")).save(os.path.join(OUT, result), optimize=True)


if __name__ == "__main__":
    main()
