#!/usr/bin/env python3
# Runs juxtaplex-join (best built with AddressSanitizer: build-asan) over a few made-up pictures
# with random combinations of layout, caption and frame options, and checks each run: no crash
# or sanitizer report, an accepted run writes the files its dry run plans, each readable (by
# vips) at its planned size (the chosen size with --size), and a refusal is a one-line message.
#   scripts/random_layouts.py [BINARY] [RUNS] [SEED]
# Defaults: build-asan/bin/juxtaplex-join, 300 runs, seed 1. A failing run is printed with its
# command line, and the work folder is kept and named.
import concurrent.futures
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BINARY = sys.argv[1] if len(sys.argv) > 1 else "build-asan/bin/juxtaplex-join"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 300
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 1
FORMATS = ["png", "jpg", "bmp", "webp", "gif", "tif"]


def png(path, w, h, alpha, seed):
    """A PNG with detail in every row, written by hand so nothing but Python is needed."""
    rows = b""
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            px = [(x * 7 + seed) & 255, (y * 3 + x) & 255, (seed * 40 + y) & 255]
            if alpha:
                px.append(((x // 5 + y // 7) % 3) * 120)
            row += bytes(px)
        rows += bytes(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make_pictures(folder):
    sizes = [(200, 140, "png"), (120, 200, "jpg"), (160, 160, "png"), (90, 60, "tif"),
             (300, 100, "webp"), (64, 300, "gif"), (250, 40, "png"), (40, 40, "webp")]
    paths = []
    for i, (w, h, kind) in enumerate(sizes):
        base = os.path.join(folder, f"in{i}")
        png(base + ".png", w, h, kind in ("webp", "png") and i % 2 == 0, i)
        if kind != "png":
            subprocess.run(["vips", "copy", base + ".png", f"{base}.{kind}"], check=True)
            os.remove(base + ".png")
        paths.append(f"{base}.{kind}")
    return paths


def options(r):
    a = []

    def pick(p):
        return r.random() < p

    if pick(0.3):
        a += ["-v"]
    layout = r.choice(["cell", "cellauto", "size", "justify", "plain", "cellsize"])
    if layout in ("cell", "cellsize"):
        a += ["--cell", f"{r.randint(1, 260)}x{r.randint(1, 260)}"]
    if layout == "cellauto":
        a += ["--cell", "auto"]
    if layout in ("size", "cellsize"):
        a += ["--size", f"{r.randint(1, 900)}x{r.randint(1, 900)}"]
    if layout == "justify":
        a += ["--justify", str(r.randint(1, 1500))]
    if pick(0.3):
        a += ["--cell-fill"]
    if pick(0.5):
        a += ["--wrap", str(r.randint(1, 5))]
    if pick(0.4):
        a += ["--gap", r.choice([str(r.randint(0, 40)), f"{r.randint(0, 30)},{r.randint(0, 30)}"])]
    if pick(0.4):
        a += ["--margin", str(r.randint(0, 40))]
    if pick(0.5):
        a += ["--caption", r.choice(["{name}", "{stem}\\n{width}x{height}", "{date}", "{index}",
                                     "\u0645\u0631\u062d\u0628\u0627 {index}", "x" * 200])]
    if pick(0.2):
        a += ["--caption-place", "above"]
    if pick(0.3):
        a += ["--caption-size", str(r.randint(4, 80))]
    if pick(0.3):
        a += ["--title", r.choice(["{part}/{parts}", "T\\nU\\nV", "{name}"])]
    if pick(0.3):
        a += ["--footer", r.choice(["{stem}", "footer {part}", "{date}"])]
    if pick(0.3):
        a += ["--number"]
    if pick(0.5):
        a += ["--border", r.choice([str(r.randint(0, 30)), f"{r.randint(1, 12)}:#ff000080",
                                    f"{r.randint(1, 5)}:navy"])]
    if pick(0.4):
        a += ["--radius", str(r.randint(0, 120))]
    if pick(0.4):
        a += [r.choice(["--shadow",
                        f"--shadow={r.randint(-20, 20)},{r.randint(-20, 20)},{r.randint(0, 30)}",
                        f"--shadow={r.randint(-5, 5)},{r.randint(-5, 5)},{r.randint(0, 10)},#00ff0080"])]
    if pick(0.15):
        a += ["--slice", str(r.randint(20, 400))]
    if pick(0.25):
        a += ["--max-size", str(r.randint(1, 1200))]
    if pick(0.2):
        a += ["--per-file", str(r.randint(1, 3))]
    if pick(0.3):
        a += ["--fit", r.choice(["largest", "smallest", str(r.randint(1, 300)),
                                 f"{r.randint(1, 300)}x{r.randint(1, 300)}"])]
    if pick(0.3):
        a += ["--background", r.choice(["transparent", "#10203080", "#ffffff00", "red", "#000000"])]
    for option in ("--align", "--valign", "--align-rows"):
        if pick(0.25):
            a += [option, r.choice(["start", "centre", "end"])]
    if pick(0.15):
        a += ["--reduce", str(r.randint(1, 100))]
    return a


def check(i, work, pictures):
    r = random.Random(SEED * 1000003 + i)
    a = options(r)
    files = r.sample(pictures, r.randint(1, len(pictures)))
    out = os.path.join(work, str(i))
    os.makedirs(out)
    cmd = [BINARY, "-q", "-o", out, "-f", r.choice(FORMATS)] + a + ["--"] + files
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1", UBSAN_OPTIONS="halt_on_error=1")
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=300, env=env)
    except subprocess.TimeoutExpired:
        return "timeout", cmd, ""
    if "Sanitizer" in p.stderr or "runtime error" in p.stderr or not 0 <= p.returncode <= 2:
        return f"crash (status {p.returncode})", cmd, p.stderr[-3000:]
    written = sorted(os.listdir(out))
    if p.returncode != 0:
        lines = [line for line in p.stderr.splitlines() if line.strip()]
        if not any(line.startswith("juxtaplex-join: ") for line in lines):
            return f"an unclear failure (status {p.returncode})", cmd, p.stderr
        if p.returncode == 2 and written:
            return "a refusal that wrote files", cmd, " ".join(written)
        return "refused", cmd, lines[-1]
    dry = subprocess.run(cmd[:1] + ["--dry-run=json"] + cmd[1:], capture_output=True, text=True,
                         env=env)
    try:
        planned = {os.path.basename(f["name"]): (f["width"], f["height"])
                   for f in json.loads(dry.stdout)["files"]}
    except (ValueError, KeyError) as e:
        return "no plan", cmd, dry.stderr + str(e)
    sliced = "--slice" in a
    if not sliced and sorted(planned) != written:
        return "other files than planned", cmd, f"{sorted(planned)} {written}"
    size = a[a.index("--size") + 1] if "--size" in a and not sliced else None
    for name in written:
        path = os.path.join(out, name)
        if subprocess.run(["vips", "avg", path], capture_output=True).returncode != 0:
            return "an unreadable file " + name, cmd, ""
        head = subprocess.run(["vipsheader", "-f", "width", path], capture_output=True, text=True)
        high = subprocess.run(["vipsheader", "-f", "height", path], capture_output=True, text=True)
        dims = (int(head.stdout), int(high.stdout))
        if name in planned and planned[name] != dims:
            return "a file not as planned " + name, cmd, f"{planned[name]} {dims}"
        if size and dims != tuple(int(v) for v in size.split("x")):
            return "a file not of the chosen size " + name, cmd, f"{size} {dims}"
    return "written", cmd, ""


def main():
    work = tempfile.mkdtemp(prefix="random-layouts-")
    pictures = make_pictures(work)
    counts, bad = {}, 0
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for verdict, cmd, detail in pool.map(lambda i: check(i, work, pictures), range(RUNS)):
            counts[verdict] = counts.get(verdict, 0) + 1
            if verdict not in ("written", "refused"):
                bad += 1
                print(f"{verdict}: {' '.join(cmd)}\n{detail}", flush=True)
    print(", ".join(f"{v}: {n}" for v, n in sorted(counts.items())))
    if bad:
        print("the runs are in", work)
        sys.exit(1)
    shutil.rmtree(work)


main()
