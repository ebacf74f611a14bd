#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_emf: the LibreOffice fixtures, a picture with one record of every
interpreted type (paths, clip paths, fonts, text, bitmaps, save and restore, transforms), and
damaged variants (truncated, a lying record size) next to the converter's error paths."""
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

def rec(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload

def header(l=0, t=0, r=199, b=99):
    h = struct.pack("<IIiiii", 1, 88, l, t, r, b) + b"\0" * 16 + struct.pack("<I", 0x464D4520)
    return h + b"\0" * (88 - len(h))

def poly16(kind, pts):
    return rec(kind, b"\0" * 16 + struct.pack("<I", len(pts) // 2) + struct.pack(f"<{len(pts)}h", *pts))

def text_w(x, y, s, options=0):
    units = s.encode("utf-16-le")
    body = b"\0" * 16 + struct.pack("<Iff", 1, 1, 1) + struct.pack("<iiIII", x, y, len(s), 76, options)
    body += b"\0" * 16 + struct.pack("<I", 76 + len(units))
    return rec(84, body + units + struct.pack(f"<{len(s)}I", *([10] * len(s))))

def font(index, height, esc, weight, face):
    body = struct.pack("<Iiiiii", index, height, 0, esc, 0, weight) + bytes([1, 1, 0, 0, 0, 0, 0, 0])
    return rec(82, body + face.encode("utf-16-le").ljust(64, b"\0"))

def dibits(x, y, w, h):
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 8, 0, 0, 0, 0, 2, 0) + b"\x00\x00\xff\x00\xff\x00\x00\x00"
    bits = b"\x00\x01\x00\x00\x01\x00\x00\x00"
    fixed = b"\0" * 16 + struct.pack("<iiiiiiIIIIIIii", x, y, 0, 0, 2, 2, 80, len(info), 80 + len(info),
                                     len(bits), 0, 0xCC0020, w, h)
    return rec(81, fixed + info + bits)

records = [
    rec(9, struct.pack("<ii", 200, 100)), rec(11, struct.pack("<ii", 200, 100)),
    rec(10, struct.pack("<ii", 0, 0)), rec(12, struct.pack("<ii", 0, 0)),
    rec(38, struct.pack("<IIiiI", 1, 0, 3, 0, 0x0000FF)), rec(37, struct.pack("<I", 1)),
    rec(39, struct.pack("<IIII", 2, 0, 0x00FF00, 0)), rec(37, struct.pack("<I", 2)),
    poly16(86, [10, 10, 50, 10, 30, 40]), poly16(87, [60, 10, 70, 40, 80, 10]),
    poly16(85, [90, 10, 100, 0, 110, 20, 120, 10]), rec(27, struct.pack("<ii", 5, 5)),
    poly16(88, [10, 60, 20, 70, 30, 60]), poly16(89, [40, 60, 50, 70]),
    rec(43, struct.pack("<iiii", 130, 10, 190, 40)), rec(42, struct.pack("<iiii", 130, 50, 190, 90)),
    rec(33), rec(59), rec(43, struct.pack("<iiii", 0, 0, 100, 50)), rec(60), rec(67, struct.pack("<I", 5)),
    rec(36, struct.pack("<ffffffI", 1, 0.2, -0.2, 1, 5, 5, 2)),
    font(3, -16, 300, 700, "Liberation Sans"), rec(37, struct.pack("<I", 3)),
    rec(24, struct.pack("<I", 0x800000)), rec(22, struct.pack("<I", 0x18 | 6)),
    text_w(60, 80, "Tekst <&>"), rec(34, struct.pack("<i", -1)),
    rec(19, struct.pack("<I", 2)), rec(59), rec(54, struct.pack("<ii", 20, 20)), rec(61), rec(60),
    rec(63, b"\0" * 16), rec(95, struct.pack("<I", 4) + b"\0" * 16 + struct.pack("<IIII", 1, 2, 0, 0xFF)),
    rec(37, struct.pack("<I", 0x80000005)), dibits(150, 60, 40, -30), rec(40, struct.pack("<I", 1)),
    rec(35, struct.pack("<ffffff", 1, 0, 0, 1, 0, 0)),
]
picture = header() + b"".join(records) + rec(14, struct.pack("<III", 0, 0, 20))
write("every-record.emf", picture)
write("truncated.emf", picture[: len(picture) * 2 // 3])
lying = bytearray(picture)
struct.pack_into("<I", lying, 88 + 4, 0xFFFFFFF0)
write("lying-size.emf", bytes(lying))
for name in ("shapes.emf", "text.emf", "bitmap.emf"):
    shutil.copy(os.path.join(fixtures, name), os.path.join(out, name))
