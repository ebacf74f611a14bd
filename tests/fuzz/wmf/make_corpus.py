#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_wmf: the LibreOffice fixtures, a picture with one record of every
interpreted function (objects, shapes, text, bitmaps, save and restore, a flipped window), and
damaged variants (truncated, a lying record size, no placeable header)."""
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "fixtures", "metafiles")
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

def rec(function, params=b""):
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params

def words(*values):
    return struct.pack(f"<{len(values)}h", *values)

def textout(x, y, s):
    b = s.encode("latin-1")
    return rec(0x0521, struct.pack("<H", len(b)) + b + (b"\0" if len(b) % 2 else b"") + words(y, x))

def dib():
    return struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0) + b"\x10\x20\x30" * 2 + b"\0\0" + b"\x40\x50\x60" * 2 + b"\0\0"

placeable = struct.pack("<I", 0x9AC6CDD7) + b"\0" * 18
header = struct.pack("<HHH", 1, 9, 0x300) + b"\0" * 12
records = [
    rec(0x020B, words(0, 0)), rec(0x020C, words(-600, 1000)),
    rec(0x02FA, struct.pack("<HhhI", 1, 20, 0, 0x0000FF)), rec(0x012D, struct.pack("<H", 0)),
    rec(0x02FC, struct.pack("<HIH", 0, 0x00FF00, 0)), rec(0x012D, struct.pack("<H", 1)),
    rec(0x041B, words(200, 300, 100, 100)), rec(0x0418, words(400, 600, 250, 350)),
    rec(0x061C, words(40, 40, 550, 900, 450, 700)),
    rec(0x0324, struct.pack("<H", 3) + words(10, 10, 90, 10, 50, 80)),
    rec(0x0325, struct.pack("<H", 3) + words(10, 100, 90, 150, 50, 180)),
    rec(0x0538, struct.pack("<HHH", 2, 3, 3) + words(0, 0, 9, 0, 9, 9, 20, 20, 29, 20, 29, 29)),
    rec(0x0214, words(5, 5)), rec(0x0213, words(100, 100)),
    rec(0x001E), rec(0x0106, struct.pack("<H", 2)), rec(0x012E, struct.pack("<H", 0x18)),
    rec(0x0209, struct.pack("<I", 0x800000)),
    rec(0x02FB, words(-40, 0, 450, 0, 700) + bytes([1, 1, 0, 0, 0, 0, 0, 0]) + b"Liberation Sans\0"),
    rec(0x012D, struct.pack("<H", 2)), textout(300, 500, "Tekst <&> \xe9"),
    rec(0x0A32, words(600, 300, 5, 4, 0, 0, 100, 100) + b"Hello\0"), rec(0x0127, words(-1)),
    rec(0x01F0, struct.pack("<H", 0)), rec(0x00F7, struct.pack("<HH", 0x300, 0)),
    rec(0x0940, struct.pack("<I", 0xCC0020) + words(0, 0, 50, 50, 700, 800) + dib()),
    rec(0x0B41, struct.pack("<I", 0xCC0020) + words(2, 2, 0, 0, 50, 50, 750, 850) + dib()),
    rec(0x0F43, struct.pack("<IH", 0xCC0020, 0) + words(2, 2, 0, 0, 50, 50, 800, 900) + dib()),
]
picture = placeable + header + b"".join(records) + rec(0)
write("every-record.wmf", picture)
write("bare-header.wmf", header + b"".join(records) + rec(0))
write("truncated.wmf", picture[: len(picture) * 2 // 3])
lying = bytearray(picture)
struct.pack_into("<I", lying, 40, 0x7FFFFFFF)
write("lying-size.wmf", bytes(lying))
for name in ("shapes.wmf", "text.wmf", "bitmap.wmf"):
    shutil.copy(os.path.join(fixtures, name), os.path.join(out, name))
