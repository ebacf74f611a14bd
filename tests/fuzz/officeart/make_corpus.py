#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_officeart: blips of every decoded kind (PNG, JPEG, DIB, stored and
deflated EMF and WMF) behind the four bytes that name their type, a Word drawing group with a blip
store (embedded and delayed entries) and shapes, a picture descriptor stream, a shape-anchor table,
and damaged variants (truncated, lying lengths, deep nesting)."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "fixtures", "metafiles")
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def record(ver, inst, kind, body, declared=None):
    return struct.pack("<HHI", (inst << 4) | ver, kind, len(body) if declared is None else declared) + body


def container(kind, *children):
    return record(0xF, 0, kind, b"".join(children))


def raster(kind, inst, picture, uids=1):
    return record(0, inst, kind, b"\xab" * (16 * uids) + b"\xff" + picture)


def metafile(kind, inst, data, deflate, uids=1):
    stored = zlib.compress(data) if deflate else data
    header = struct.pack("<I", len(data)) + b"\0" * 24 + struct.pack("<IBB", len(stored), 0 if deflate else 0xFE, 0xFE)
    return record(0, inst, kind, b"\0" * (16 * uids) + header + stored)


def fbse(size, delay, embedded=b"", name=b""):
    body = bytes([6, 4]) + b"\0" * 16 + struct.pack("<HIIIBBH", 0xFF, size, 1, delay, 0, len(name), 0)
    return record(2, 6, 0xF007, body + name + embedded)


def fopt(*props):
    return record(3, len(props), 0xF00B, b"".join(struct.pack("<HI", i, v) for i, v in props))


def shape(spid, *props):
    return container(0xF004, record(2, 1, 0xF00A, struct.pack("<II", spid, 0xA00)), fopt(*props))


def typed(blip):
    """The four bytes naming the blip's type and instance, then its body."""
    ver_inst, kind = struct.unpack_from("<HH", blip)
    return struct.pack("<HH", kind & 0x3F, ver_inst >> 4) + blip[8:]


png = open(os.path.join(fixtures, "bitmap.png"), "rb").read()
emf = open(os.path.join(fixtures, "shapes.emf"), "rb").read()
wmf = open(os.path.join(fixtures, "shapes.wmf"), "rb").read()
dib = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + b"\x00\x00\xff\x00" * 4

blips = {
    "png": raster(0xF01E, 0x6E0, png),
    "png-two-uids": raster(0xF01E, 0x6E1, png, 2),
    "jpeg": raster(0xF01D, 0x46A, b"\xff\xd8\xff\xe0" + b"\0" * 20),
    "dib": raster(0xF01F, 0x7A8, dib),
    "emf-stored": metafile(0xF01A, 0x3D4, emf, False),
    "emf-deflated": metafile(0xF01A, 0x3D5, emf, True, 2),
    "wmf-deflated": metafile(0xF01B, 0x216, wmf, True),
}
for name, blip in blips.items():
    write(name + ".blip", typed(blip))

# A drawing group: DggContainer with a blip store of an embedded, a delayed and an empty entry,
# then one drawing with a picture shape, a filled shape and a group.
delayed = blips["png"]
store = [fbse(0, 0, blips["dib"], b"ab"), fbse(len(delayed), 0, name=b""), fbse(0, 0xFFFFFFFF)]
dgg = container(0xF000, record(0, 0, 0xF006, b"\0" * 16), record(0xF, 3, 0xF001, b"".join(store)))
drawing = record(0xF, 0, 0xF002, shape(1025, (0x4104, 1)) + shape(1026, (0x181, 0xFF)) +
                 container(0xF003, shape(1027, (0x104, 2))))
group = dgg + b"\0" + drawing
# The delayed entry's blip lies at offset 0 of the delay stream, which is the input itself: put the
# PNG record first so both views find it.
write("drawing-group", group)
write("delayed-first", delayed + group)

# A picture descriptor at 0 holding a blip, as in a "/Data" stream.
picf = struct.pack("<IHH", 68 + len(blips["png"]), 68, 0x64) + b"\0" * 20 + struct.pack("<hhHH", 1440, 720, 1000, 1000)
write("picf", picf + b"\0" * 32 + blips["png"])
write("picf-shape", picf + b"\0" * 32 + shape(9, (0x4104, 1)) + group)

# A shape-anchor table over the whole input: two CPs, one FSPA.
fspa = struct.pack("<iiiiiHi", 1025, 0, 0, 1440, 720, 0x14, 0)
write("anchors", struct.pack("<II", 0, 1) + fspa + group)

# Damage: a truncated group, a lying container length, nesting past the depth limit.
write("truncated", group[: len(group) // 2])
write("lying-length", record(0xF, 0, 0xF000, dgg[8:], declared=0xFFFFFFF0))
nested = blips["png"]
for _ in range(12):
    nested = container(0xF003, nested)
write("deep", nested)
