#!/usr/bin/env python3
"""Writes the bundle tests' pictures into a folder: PAM files of 322 x 181 pixels, 8-bit (maxval 255) and 16-bit
(maxval 65535), colour changing with position and alpha in bands of full, a fifth and none. A fifth of full alpha
and colours in steps of 5 make premultiplication exact both ways, so a premultiplied render can be compared with the
straight one; colour is 0 where alpha is."""
import sys

W, H = 322, 181


def write(path, maxval, pixel):
    wide = maxval > 255
    out = bytearray(f"P7\nWIDTH {W}\nHEIGHT {H}\nDEPTH 4\nMAXVAL {maxval}\nTUPLTYPE RGB_ALPHA\nENDHDR\n".encode())
    for y in range(H):
        for x in range(W):
            for v in pixel(x, y):
                out += v.to_bytes(2, "big") if wide else bytes([v])
    with open(path, "wb") as f:
        f.write(out)


def picture(maxval):
    steps = maxval // 5 + 1

    def pixel(x, y):
        band = x % 40
        if band < 8:
            return (0, 0, 0, 0)
        alpha = maxval // 5 if band < 18 else maxval
        return (5 * ((x * 97 + y * 13) % steps), 5 * ((y * 211 + x * 7) % steps), 5 * ((x * y + 3 * x) % steps), alpha)

    return pixel


folder = sys.argv[1]
write(f"{folder}/picture8.pam", 255, picture(255))
write(f"{folder}/picture16.pam", 65535, picture(65535))
