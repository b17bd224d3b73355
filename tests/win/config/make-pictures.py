#!/usr/bin/env python3
"""Writes the pictures the desktop page's tests convert, with tools independent of ours:
a PNG written here with the standard library's zlib, and a JPEG that ImageMagick makes from
the same pixels. The picture is four flat quadrants of known colours (see QUADRANTS), sized
in whole 8x8 blocks so that the JPEG keeps the colours nearly exact.

    make-pictures.py OUTPUT_FOLDER
"""
import os
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 64, 48
# Top-left, top-right, bottom-left, bottom-right, as (red, green, blue).
QUADRANTS = [(200, 30, 40), (20, 180, 60), (30, 60, 210), (240, 220, 40)]


def pixel(x, y):
    return QUADRANTS[(2 if y >= HEIGHT // 2 else 0) + (1 if x >= WIDTH // 2 else 0)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(WIDTH)) for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_ppm(path):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        f.write(b"".join(bytes(pixel(x, y)) for y in range(HEIGHT) for x in range(WIDTH)))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "Quadrants.png"))
    ppm = os.path.join(out, "quadrants.ppm")
    write_ppm(ppm)
    subprocess.run(["convert", ppm, "-quality", "100", "-sampling-factor", "1x1",
                    os.path.join(out, "Quadrants.jpg")], check=True)
    os.remove(ppm)


if __name__ == "__main__":
    main()
