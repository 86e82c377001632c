#!/usr/bin/env python3
"""Writes the render fuzzer's seed corpus (tests/fuzz/corpus): the worked example and the edge cases, in the
input layout that RenderFuzzer.cpp decodes. Run it again after changing that layout."""
import os
import struct
import sys

ONE = 65536  # 1.0 in 16.16
I32_MIN, I32_MAX = -(2**31), 2**31 - 1


def fixed(value):
    return max(I32_MIN, min(I32_MAX, int(round(value * ONE))))


def seed(width, height, *, deep=False, high=False, pad=0, threads=1, extent=None, ds=(1, 1), aspect=(1, 1),
         a=(0, 0), b=(0, 0), slider=0, pixels=1, raw=False):
    """Points are world pixels (or raw 16.16 when raw), the slider its value; ds are the downsample denominators,
    aspect the pixel aspect ratio (num, den)."""
    left, top, right, bottom = extent if extent is not None else (0, 0, width, height)
    flags = int(deep) | int(high) << 1 | pad << 2 | (threads - 1) << 5
    # The decoder reduces: left % (w + 1), then right = left + byte % (w - left + 1).
    head = bytes([width - 1, height - 1, flags, left, right - left, top, bottom - top, ds[0] - 1, ds[1] - 1,
                  (aspect[0] - 1) | (aspect[1] - 1) << 2])
    points = a + b if raw else tuple(fixed(v) for v in a + b)
    return head + struct.pack("<5iI", *points, fixed(slider), pixels)


# The worked example at 1/16 resolution: A (250, 250) and B (750, 250) in frame units are world pixels
# (15.625, 15.625) and (46.875, 15.625); the world's 64 x 32 pixels cover 1024 x 512 frame units.
WORKED = dict(ds=(16, 16), a=(15.625, 15.625), b=(46.875, 15.625), slider=100)

SEEDS = {
    "worked-example-8-draft": seed(64, 32, **WORKED),
    "worked-example-16-high": seed(64, 32, deep=True, high=True, threads=3, **WORKED),
    "slider-0": seed(24, 16, a=(4, 8), b=(20, 8), slider=0, extent=(3, 2, 20, 12)),
    "coinciding-points": seed(24, 16, a=(9, 9), b=(9, 9), slider=100),
    # 66/65536 world pixels apart is just over 0.001 frame units, 65/65536 just under.
    "points-just-over-a-thousandth": seed(8, 8, a=(4 * ONE, 4 * ONE), b=(4 * ONE + 66, 4 * ONE), slider=100, raw=True),
    "points-just-under-a-thousandth": seed(8, 8, a=(4 * ONE, 4 * ONE), b=(4 * ONE + 65, 4 * ONE), slider=100, raw=True),
    "points-at-the-ends-of-16.16": seed(32, 32, high=True, a=(I32_MIN, I32_MIN), b=(I32_MAX, I32_MAX), slider=250,
                                        raw=True),
    "slider-250-high": seed(40, 40, deep=True, high=True, a=(5, 20), b=(35, 20), slider=250),
    "slider-past-the-range": seed(40, 40, high=True, a=(5, 20), b=(35, 20), slider=32767),
    "slider-negative": seed(40, 40, a=(5, 20), b=(35, 20), slider=-100),
    "one-pixel-world": seed(1, 1, high=True, a=(-1, 0), b=(1, 0), slider=100),
    "largest-world-padded-16-high": seed(64, 64, deep=True, high=True, pad=7, threads=4, a=(8, 8), b=(56, 56),
                                         slider=180, extent=(5, 7, 60, 63)),
    "empty-extent": seed(16, 16, a=(2, 8), b=(14, 8), slider=100, extent=(5, 5, 5, 9)),
    "single-pixel-extent": seed(16, 16, high=True, a=(2, 8), b=(14, 8), slider=100, extent=(8, 10, 9, 11)),
    "pixel-ratio-1-4-downsample-16-across": seed(48, 32, high=True, ds=(16, 1), aspect=(1, 4), a=(3, 16), b=(45, 16),
                                            slider=120),
    "pixel-ratio-4-1": seed(48, 32, deep=True, aspect=(4, 1), a=(3, 16), b=(45, 16), slider=120),
    "vertical-axis": seed(32, 48, high=True, a=(16, 2), b=(16, 46), slider=140),
    "diagonal-axis-reversed": seed(48, 48, deep=True, a=(44, 44), b=(4, 4), slider=90, threads=2),
    "points-off-the-layer": seed(32, 32, high=True, a=(-500, 16), b=(600, 16), slider=200),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {out}")


if __name__ == "__main__":
    main()
