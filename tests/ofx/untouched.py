#!/usr/bin/env python3
"""untouched.py PICTURE RENDER [FIRST LAST]: every sample of RENDER outside columns FIRST..LAST (all of it without
them) equals PICTURE's, both PAM files of one size; else names the first that differs and exits 1."""
import sys


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"ENDHDR\n") + 7
    header = dict(line.split(" ", 1) for line in data[:end].decode().splitlines()[1:-1])
    width, height, depth = int(header["WIDTH"]), int(header["HEIGHT"]), int(header["DEPTH"])
    size = 2 if int(header["MAXVAL"]) > 255 else 1
    return width, height, depth, size, data[end:]


pw, ph, pd, ps, picture = read(sys.argv[1])
rw, rh, rd, rs, render = read(sys.argv[2])
if (pw, ph, pd, ps) != (rw, rh, rd, rs):
    sys.exit(f"untouched: {sys.argv[1]} and {sys.argv[2]} differ in size or depth")
first, last = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (pw, -1)
pixel = pd * ps
for y in range(ph):
    for x in range(pw):
        if first <= x <= last:
            continue
        at = (y * pw + x) * pixel
        if picture[at:at + pixel] != render[at:at + pixel]:
            sys.exit(f"untouched: pixel ({x}, {y}) is {render[at:at + pixel].hex()}, not {picture[at:at + pixel].hex()}")
