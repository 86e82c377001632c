#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora and dictionaries: tests/fuzz/corpus for the render fuzzer (the worked example
and the edge cases, in the input layout that RenderFuzzer.cpp decodes), corpus-pam and corpus-png (small files of
every layout the readers take, and damaged ones), corpus-options (command lines, as OptionsFuzzer.cpp splits
them), and a dictionary beside each of the last three. Run it again after changing a layout or a seed.

    make_corpus.py                  every corpus, in tests/fuzz
    make_corpus.py TARGET [OUT]     one of render, pam, png, options; OUT defaults to its folder in tests/fuzz
"""
import os
import struct
import sys
import zlib

ONE = 65536  # 1.0 in 16.16
I32_MIN, I32_MAX = -(2**31), 2**31 - 1


def fixed(value):
    return max(I32_MIN, min(I32_MAX, int(round(value * ONE))))


def seed(width, height, *, deep=False, high=False, pad=0, threads=1, extent=None, ds=(1, 1), aspect=(1, 1),
         a=(0, 0), b=(0, 0), slider=0, pixels=1, raw=False, premultiplied=False):
    """Points are world pixels (or raw 16.16 when raw), the slider its value; ds are the downsample denominators,
    aspect the pixel aspect ratio (num, den)."""
    left, top, right, bottom = extent if extent is not None else (0, 0, width, height)
    flags = int(deep) | int(high) << 1 | pad << 2 | (threads - 1) << 5 | int(premultiplied) << 7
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
    "premultiplied-8-high": seed(40, 40, high=True, a=(5, 20), b=(35, 20), slider=150, premultiplied=True),
    "premultiplied-16-draft": seed(40, 40, deep=True, a=(5, 20), b=(35, 20), slider=150, premultiplied=True),
}


# --- PAM ---------------------------------------------------------------------------------------------------

def pam(width, height, depth, maxval, tuple_type, samples=None, extra_lines=(), tail=b""):
    """A P7 file; samples default to a ramp that stays within maxval."""
    lines = [b"P7", b"WIDTH %d" % width, b"HEIGHT %d" % height, b"DEPTH %d" % depth, b"MAXVAL %d" % maxval]
    if tuple_type is not None:
        lines.append(b"TUPLTYPE " + tuple_type)
    lines += list(extra_lines)
    lines.append(b"ENDHDR")
    count = width * height * depth
    if samples is None:
        samples = [(i * 37) % (maxval + 1) for i in range(count)]
    wide = maxval > 255
    data = b"".join(struct.pack(">H", v) if wide else bytes([v]) for v in samples)
    return b"\n".join(lines) + b"\n" + data + tail


PAM_TYPES = [(b"GRAYSCALE", 1), (b"GRAYSCALE_ALPHA", 2), (b"RGB", 3), (b"RGB_ALPHA", 4)]

PAM_SEEDS = {}
for _name, _depth in PAM_TYPES:
    for _maxval in (255, 65535):
        PAM_SEEDS[f"{_name.decode().lower()}-{_maxval}"] = pam(3, 2, _depth, _maxval, _name)
PAM_SEEDS.update({
    "maxval-1": pam(4, 1, 1, 1, b"GRAYSCALE"),
    "maxval-256": pam(2, 2, 4, 256, b"RGB_ALPHA"),
    "maxval-32768-as-written": pam(2, 1, 4, 32768, b"RGB_ALPHA"),
    "no-tuple-type": pam(2, 2, 3, 255, None),
    "comments-and-blank-lines": pam(2, 1, 2, 255, b"GRAYSCALE_ALPHA", extra_lines=[b"# a comment", b"", b"  "]),
    "crlf-lines": pam(1, 1, 3, 255, b"RGB").replace(b"\n", b"\r\n", 7).replace(b"P7\r\n", b"P7\n"),
    "keys-in-another-order": b"P7\nTUPLTYPE RGB\nMAXVAL 255\nDEPTH 3\nHEIGHT 1\nWIDTH 1\nENDHDR\n\x01\x02\x03",
    "repeated-width": pam(2, 1, 1, 255, b"GRAYSCALE", extra_lines=[b"WIDTH 2"]),
    "data-after-the-rows": pam(1, 1, 1, 255, b"GRAYSCALE", tail=b"trailing"),
    "one-pixel": pam(1, 1, 4, 255, b"RGB_ALPHA", samples=[255, 0, 128, 7]),
    "truncated-rows": pam(4, 4, 4, 255, b"RGB_ALPHA")[:-9],
    "header-only": b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n",
    "sample-above-maxval": pam(1, 1, 1, 100, b"GRAYSCALE", samples=[101]),
    "depth-mismatch": pam(1, 1, 3, 255, b"RGB_ALPHA", samples=[1, 2, 3]),
    "unsupported-tuple-type": pam(1, 1, 4, 255, b"CMYK", samples=[1, 2, 3, 4]),
    "control-byte-in-a-key": b"P7\n\x03IDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x00",
    "escape-in-the-tuple-type": pam(1, 1, 1, 255, b"GRAY\x1b[31m\xff", samples=[0]),
    "too-large": pam(40000, 1, 1, 255, b"GRAYSCALE", samples=[]),
    "too-many-pixels": pam(20000, 20000, 1, 255, b"GRAYSCALE", samples=[]),
    "endhdr-with-words": pam(1, 1, 1, 255, b"GRAYSCALE", samples=[9]).replace(b"ENDHDR", b"ENDHDR now"),
    # Found by the fuzzer: a header alone made the tool allocate its 10000 x 20000 world before reading a row.
    "found-short-file-claiming-10000x20000": pam(10000, 20000, 1, 255, b"GRAYSCALE", samples=[]),
    # Found by the fuzzer: a header line with a return before ENDHDR ended the parse but not the scan for the end,
    # so the samples were read from after a later ENDHDR line.
    "found-return-before-endhdr": b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n#TU$PYP\xb4G" + b"\xde" * 7 +
                                  b"\x9a\x9aGRAYSCALE_A\n# aCALE_A\n# a\x1fcomment\n\rENDHDR\n\x00nt\n\nENDHDR\n\x00%",
})

PAM_DICT = [b"P7\n", b"WIDTH ", b"HEIGHT ", b"DEPTH ", b"MAXVAL ", b"TUPLTYPE ", b"ENDHDR\n", b"GRAYSCALE",
            b"GRAYSCALE_ALPHA", b"RGB", b"RGB_ALPHA", b"65535", b"32768", b"#"]


# --- PNG ---------------------------------------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(values, bits):
    """Samples of one row at the file's bit depth, padded to whole bytes."""
    if bits == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if bits == 8:
        return bytes(values)
    out, acc, used = bytearray(), 0, 0
    for v in values:
        acc = acc << bits | v
        used += bits
        if used == 8:
            out.append(acc)
            acc, used = 0, 0
    if used:
        out.append(acc << (8 - used))
    return bytes(out)


def png(width, height, color_type, bits, *, interlace=False, palette=None, trns=None, extra=(), level=9,
        idat_parts=1, cut=None, ihdr=None):
    """A PNG of varied samples, filter 0 on every row; extra chunks go between IHDR and IDAT."""
    channels = CHANNELS[color_type]
    top = (1 << bits) - 1
    if color_type == 3:
        top = len(palette) // 3 - 1

    def sample(x, y, c):
        return (x * 7 + y * 13 + c * 5) % (top + 1)

    def rows(xs, ys):
        return b"".join(b"\x00" + pack_row([sample(x, y, c) for x in xs for c in range(channels)], bits) for y in ys)

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += rows(xs, ys)
    else:
        raw = rows(range(width), range(height))
    data = zlib.compress(raw, level)
    ihdr = ihdr or struct.pack(">IIBBBBB", width, height, bits, color_type, 0, 0, 1 if interlace else 0)
    body = chunk(b"IHDR", ihdr)
    if palette is not None:
        body += chunk(b"PLTE", palette)
    if trns is not None:
        body += chunk(b"tRNS", trns)
    for kind, content in extra:
        body += chunk(kind, content)
    step = max(1, -(-len(data) // idat_parts))
    for i in range(0, len(data), step):
        body += chunk(b"IDAT", data[i:i + step])
    body += chunk(b"IEND", b"")
    out = b"\x89PNG\r\n\x1a\n" + body
    return out if cut is None else out[:cut]


PALETTE4 = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 250, 250, 250])

PNG_SEEDS = {}
for _bits in (1, 2, 4, 8, 16):
    PNG_SEEDS[f"gray-{_bits}"] = png(5, 3, 0, _bits)
for _bits in (8, 16):
    PNG_SEEDS[f"gray-alpha-{_bits}"] = png(4, 3, 4, _bits)
    PNG_SEEDS[f"rgb-{_bits}"] = png(3, 2, 2, _bits)
    PNG_SEEDS[f"rgba-{_bits}"] = png(3, 3, 6, _bits)
for _bits in (1, 2, 4, 8):
    PNG_SEEDS[f"palette-{_bits}"] = png(6, 2, 3, _bits, palette=PALETTE4[:6] if _bits == 1 else PALETTE4)
PNG_SEEDS.update({
    "palette-with-transparency": png(4, 4, 3, 8, palette=PALETTE4, trns=bytes([0, 128])),
    "gray-with-transparency": png(3, 3, 0, 8, trns=struct.pack(">H", 7)),
    "gray-16-with-transparency": png(3, 3, 0, 16, trns=struct.pack(">H", 7)),
    "rgb-16-with-transparency": png(3, 2, 2, 16, trns=struct.pack(">HHH", 1, 2, 3)),
    "interlaced-rgba-8": png(9, 7, 6, 8, interlace=True),
    "interlaced-gray-2": png(10, 9, 0, 2, interlace=True),
    "interlaced-rgb-16": png(5, 5, 2, 16, interlace=True),
    "interlaced-one-pixel": png(1, 1, 0, 8, interlace=True),
    "one-pixel": png(1, 1, 6, 8),
    "idat-in-three-parts": png(6, 5, 2, 8, idat_parts=3),
    "stored-deflate": png(4, 2, 6, 8, level=0),
    "ancillary-chunks": png(2, 2, 2, 8, extra=[(b"gAMA", struct.pack(">I", 45455)),
                                               (b"tEXt", b"Comment\x00a \x1b[31m line"),
                                               (b"zzZz", b"an unknown chunk")]),
    "cut-after-the-header": png(8, 8, 6, 8)[:33],
    "cut-inside-the-rows": png(16, 16, 6, 16, level=0, cut=300),
    "zero-width": png(1, 1, 0, 8, ihdr=struct.pack(">IIBBBBB", 0, 1, 8, 0, 0, 0, 0)),
    "bad-colour-type": png(2, 2, 0, 8, ihdr=struct.pack(">IIBBBBB", 2, 2, 8, 5, 0, 0, 0)),
    "claims-16384-squared": png(1, 1, 0, 8, ihdr=struct.pack(">IIBBBBB", 16384, 16384, 8, 0, 0, 0, 0)),
    # Found by the fuzzer: a text chunk claiming 1.1 GB in a 300-byte file, which libpng allocated before reading.
    "found-text-chunk-claiming-1.1-GB": png(2, 2, 2, 8, extra=[(b"gAMA", struct.pack(">I", 45455))], cut=49) +
                                        struct.pack(">I", 0x44415414) + b"tEXtComment\x00a \x1b[31m line" +
                                        png(2, 2, 2, 8)[33:],
    # Found by the fuzzer: an unknown chunk before IHDR, which libpng skips, so the image is read from the IHDR after.
    "found-unknown-chunk-before-ihdr": png(2, 3, 0, 16)[:8] + struct.pack(">I", 13) + b"vvvv" + b"v" * 13 +
                                       b"\x00" * 4 + png(2, 3, 0, 16)[8:],
})

PNG_DICT = [b"IHDR", b"PLTE", b"tRNS", b"IDAT", b"IEND", b"gAMA", b"tEXt", b"\x00\x00\x00\x0d",
            b"\x00\x00\x40\x00", b"\x00\x00\x80\x00", b"\x08\x06\x00\x00\x01", b"\x10\x02\x00\x00\x00"]


# --- the command line --------------------------------------------------------------------------------------

def command(which, *args):
    """The target's input: a byte choosing render (0), compare (1) or info (2), then the arguments, 0-separated."""
    return bytes([which]) + b"\x00".join(a.encode("utf-8") if isinstance(a, str) else a for a in args)


OPTIONS_SEEDS = {
    "worked-example": command(0, "--out", "opening.png", "--amount", "100"),
    "every-setting": command(0, "--in", "photo.png", "--point-a", "120,340", "--point-b", "610,300", "--amount", "80",
                             "--quality", "draft", "--alpha", "channels", "--depth", "16", "--downsample", "2,3",
                             "--par", "2/1",
                             "--extent", "0,0,400,300", "--threads", "4", "--stats", "--module", "x.so",
                             "--out=half.pam"),
    "pattern-and-size": command(0, "--pattern", "ramp", "--size", "640x360", "--out", "ramp.pam"),
    "sequence": command(0, "--frames", "0-47", "--amount", "0@0", "--amount", "230@46", "--point-b", "750,250@0",
                        "--point-b", "750,480@46", "--fps", "29.97", "--out", "seq/f_%04d.png"),
    "sequence-fields": command(0, "--frames", "7-999999", "--out", "f_%012d.pam", "--point-a", "-32767,32767@999999"),
    "one-frame-plain-field": command(0, "--frames", "3", "--out", "%d.png"),
    "help": command(0, "-h"),
    "refused-second-field": command(0, "--frames", "0-2", "--out", "a%d%d.png"),
    "refused-percent": command(0, "--out", "100%.png"),
    "refused-space-padded-field": command(0, "--frames", "0-2", "--out", "a_%4d.png"),
    "refused-field-without-frames": command(0, "--out", "a_%04d.png", "--amount", "0@0"),
    "refused-control-bytes": command(0, "--amount", "1\x1b[31m", "--out", "\x07.png"),
    "refused-invalid-utf8": command(0, b"--\xff\xfe", b"--out", b"caf\xc3\xa9\xc3.png"),
    "refused-constant-among-keys": command(0, "--amount", "5@1", "--amount", "7", "--out", "x.png"),
    "compare": command(1, "a.png", "b.pam", "--tolerance", "1"),
    "compare-one-file": command(1, "a.png"),
    "info": command(2, "--module", "build/linux/bin/Skarvel.so"),
    # Found by the fuzzer: a frame rate with more than three decimals overflowed while it was being refused.
    "found-fps-with-many-decimals": command(0, "--point-b", "750,480@46", "--fps", "29.9" + "V" * 27 + "7", "--out",
                                            "s\neq/f_%0,d.png"),
}

OPTIONS_DICT = ["--help", "--in", "--out", "--pattern", "--size", "--point-a", "--point-b", "--amount", "--quality",
                "--alpha", "--depth", "--downsample", "--par", "--extent", "--threads", "--module", "--frames", "--fps",
                "--stats", "--tolerance", "=", "@", "%04d", "%d", "%012d", "%4d", ".png", ".pam", "draft", "high",
                "weighted", "channels", "grid", "ramp", "999999", "32767", "250", "1000.999", "/", ","]
OPTIONS_DICT = [w.encode() for w in OPTIONS_DICT] + [b"\x00"]


CORPORA = {
    "render": ("corpus", SEEDS, None),
    "pam": ("corpus-pam", PAM_SEEDS, PAM_DICT),
    "png": ("corpus-png", PNG_SEEDS, PNG_DICT),
    "options": ("corpus-options", OPTIONS_SEEDS, OPTIONS_DICT),
}


def dict_entry(word):
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else "\\x%02x" % b for b in word) + '"'


def write(target, out=None):
    here = os.path.dirname(os.path.abspath(__file__))
    folder, seeds, words = CORPORA[target]
    out = out or os.path.join(here, folder)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    if words is not None:
        with open(os.path.join(here, target + ".dict"), "w") as f:
            f.writelines(dict_entry(w) + "\n" for w in words)
    print(f"{len(seeds)} seeds in {out}")


def main():
    if len(sys.argv) > 1:
        if sys.argv[1] not in CORPORA:
            sys.exit(f"make_corpus.py: no target '{sys.argv[1]}' (render, pam, png or options)")
        write(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    else:
        for target in CORPORA:
            write(target)


if __name__ == "__main__":
    main()
