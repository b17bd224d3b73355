#!/usr/bin/env python3
"""Writes the pictures the desktop page's tests convert, with tools independent of ours:
PNGs written here with the standard library's zlib (8 and 16 bits a sample), a JPEG,
a GIF, an animated GIF and a two-page TIFF that ImageMagick makes from the same pixels,
and a JPEG of 20000x20000 pixels written here block by block (ImageMagick's policy
refuses a side over 16384). Every picture is four flat quadrants of known colours (see
QUADRANTS), sized in whole 8x8 blocks so that a JPEG keeps the colours nearly exact; the
second frame or page of the animated GIF and the TIFF is SECOND_FRAME all over.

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
SECOND_FRAME = (250, 250, 250)
HUGE_SIDE = 20000


def pixel(x, y, width=WIDTH, height=HEIGHT):
    return QUADRANTS[(2 if y >= height // 2 else 0) + (1 if x >= width // 2 else 0)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, depth=8):
    def sample(value):
        return bytes([value]) if depth == 8 else struct.pack(">H", value * 257)

    rows = b"".join(
        b"\0" + b"".join(b"".join(sample(c) for c in pixel(x, y)) for x in range(WIDTH)) for y in range(HEIGHT)
    )
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_ppm(path, colour_of):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        f.write(b"".join(bytes(colour_of(x, y)) for y in range(HEIGHT) for x in range(WIDTH)))


# A baseline JPEG of flat 8x8 blocks: every block carries its DC coefficient only (a
# quantiser of 1, so the colours come back within a step of rounding), one restart
# interval per row of blocks, so that every row of a quadrant half is the same bytes.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]  # the usual luminance DC table
DC_VALUES = list(range(12))


def canonical_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = format(code, "0%db" % length)
            code += 1
            k += 1
        code <<= 1
    return codes


def ycbcr(rgb):
    r, g, b = rgb
    return [
        round(0.299 * r + 0.587 * g + 0.114 * b),
        round(-0.168736 * r - 0.331264 * g + 0.5 * b + 128),
        round(0.5 * r - 0.418688 * g - 0.081312 * b + 128),
    ]


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def write_flat_jpeg(path, width, height):
    dc_codes = canonical_codes(DC_BITS, DC_VALUES)
    blocks_x = width // 8

    def dc_bits(diff):
        size = abs(diff).bit_length()
        extra = diff if diff >= 0 else diff + (1 << size) - 1
        return dc_codes[size] + (format(extra, "0%db" % size) if size else "")

    def row_bytes(left, right):
        # One restart interval: the predictors start at 0; the AC table's only code "0" is EOB.
        dcs = [[8 * (v - 128) for v in ycbcr(c)] for c in (left, right)]
        previous = [0, 0, 0]
        bits = []
        for bx in range(blocks_x):
            values = dcs[1 if bx >= blocks_x // 2 else 0]
            for c in range(3):
                bits.append(dc_bits(values[c] - previous[c]) + "0")
                previous[c] = values[c]
        text = "".join(bits)
        text += "1" * (-len(text) % 8)
        data = int(text, 2).to_bytes(len(text) // 8, "big")
        return data.replace(b"\xff", b"\xff\x00")

    top, bottom = row_bytes(QUADRANTS[0], QUADRANTS[1]), row_bytes(QUADRANTS[2], QUADRANTS[3])
    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    out += segment(0xDB, b"\0" + b"\x01" * 64)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\0\x02\x11\0\x03\x11\0")
    out += segment(0xC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALUES) + b"\x10" + bytes([1] + [0] * 15) + b"\0")
    out += segment(0xDD, struct.pack(">H", blocks_x))
    out += segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00")
    rows = height // 8
    for by in range(rows):
        out += top if by < rows // 2 else bottom
        if by + 1 < rows:
            out += bytes([0xFF, 0xD0 + by % 8])
    out += b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "Quadrants.png"))
    write_png(os.path.join(out, "Quadrants16.png"), depth=16)
    ppm = os.path.join(out, "quadrants.ppm")
    second = os.path.join(out, "second.ppm")
    write_ppm(ppm, pixel)
    write_ppm(second, lambda x, y: SECOND_FRAME)
    convert = lambda *args: subprocess.run(["convert", *args], check=True)
    convert(ppm, "-quality", "100", "-sampling-factor", "1x1", os.path.join(out, "Quadrants.jpg"))
    convert(ppm, os.path.join(out, "Quadrants.gif"))
    convert("-delay", "50", ppm, second, "-loop", "0", os.path.join(out, "Animated.gif"))
    convert(ppm, second, "-compress", "none", os.path.join(out, "Pages.tif"))
    os.remove(ppm)
    os.remove(second)
    write_flat_jpeg(os.path.join(out, "Huge.jpg"), HUGE_SIDE, HUGE_SIDE)
    write_flat_jpeg(os.path.join(out, "Large.jpg"), 4096, 3072)


if __name__ == "__main__":
    main()
