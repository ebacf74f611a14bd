#!/usr/bin/env python3
"""Writes the benchmark's metafiles into the folder given: 100 generated pictures, EMF and WMF in
turn, from a few kilobytes up to 5 MB and 500,000 records, drawn with the records real pictures
are made of (polygons, polylines, rectangles, ellipses, paths, objects selected and deleted,
text, saves and restores). The same seed always gives the same files."""
import os
import random
import struct
import sys

MAX_BYTES = 5 * 1024 * 1024
MAX_RECORDS = 500_000

def emf_rec(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload

def emf(rng, target_records):
    out = [None]
    size, n = 88, 0
    while n < target_records - 1 and size < MAX_BYTES - 4096:
        k = rng.random()
        if k < 0.3:
            pts = [rng.randrange(0, 10000) for _ in range(2 * rng.randrange(3, 12))]
            r = emf_rec(86 if k < 0.2 else 87, b"\0" * 16 + struct.pack("<I", len(pts) // 2) + struct.pack(f"<{len(pts)}h", *pts))
        elif k < 0.4:
            x, y = rng.randrange(0, 9000), rng.randrange(0, 9000)
            r = emf_rec(43 if k < 0.35 else 42, struct.pack("<iiii", x, y, x + rng.randrange(10, 900), y + rng.randrange(10, 900)))
        elif k < 0.5:
            r = emf_rec(38, struct.pack("<IIiiI", rng.randrange(0, 16), 0, rng.randrange(0, 30), 0, rng.randrange(0, 1 << 24)))
        elif k < 0.6:
            r = emf_rec(39, struct.pack("<IIII", rng.randrange(0, 16), 0, rng.randrange(0, 1 << 24), 0))
        elif k < 0.72:
            r = emf_rec(37, struct.pack("<I", rng.randrange(0, 16)))
        elif k < 0.8:
            s = "Sample text %d" % rng.randrange(0, 1000)
            units = s.encode("utf-16-le")
            body = b"\0" * 16 + struct.pack("<Iff", 1, 1, 1) + struct.pack("<iiIII", rng.randrange(0, 9000), rng.randrange(0, 9000), len(s), 76, 0)
            r = emf_rec(84, body + b"\0" * 16 + struct.pack("<I", 0) + units + (b"\0\0" if len(s) % 2 else b""))
        elif k < 0.86:
            face = "Liberation Sans".encode("utf-16-le").ljust(64, b"\0")
            r = emf_rec(82, struct.pack("<Iiiiii", 16, -rng.randrange(80, 300), 0, rng.choice([0, 0, 900]), 0, 400) + b"\0" * 8 + face)
            r += emf_rec(37, struct.pack("<I", 16))
            n += 1
        elif k < 0.92:
            r = emf_rec(59) + emf_rec(27, struct.pack("<ii", rng.randrange(0, 9000), rng.randrange(0, 9000)))
            pts = [rng.randrange(0, 10000) for _ in range(6)]
            r += emf_rec(88, b"\0" * 16 + struct.pack("<I", 3) + struct.pack("<6h", *pts))
            r += emf_rec(61) + emf_rec(60) + emf_rec(63, b"\0" * 16)
            n += 5
        else:
            r = emf_rec(33) + emf_rec(34, struct.pack("<i", -1))
            n += 1
        out.append(r)
        size += len(r)
        n += 1
    out.append(emf_rec(14, struct.pack("<III", 0, 0, 20)))
    body = b"".join(out[1:])
    # The header as a reader of the whole format expects it: 10000 device pixels at 96 dpi.
    out[0] = (struct.pack("<IIiiii", 1, 88, 0, 0, 9999, 9999) + struct.pack("<iiii", 0, 0, 264583, 264583)
              + struct.pack("<IIIIHHIIIiiii", 0x464D4520, 0x10000, 88 + len(body), n + 2, 17, 0, 0, 0, 0,
                            1920, 1080, 508, 286))
    return out[0] + body

def wmf_rec(function, params=b""):
    if len(params) % 2:
        params += b"\0"
    return struct.pack("<IH", 3 + len(params) // 2, function) + params

def wmf(rng, target_records):
    out = [struct.pack("<I", 0x9AC6CDD7) + b"\0" * 18, struct.pack("<HHH", 1, 9, 0x300) + b"\0" * 12,
           wmf_rec(0x020B, struct.pack("<hh", 0, 0)), wmf_rec(0x020C, struct.pack("<hh", 10000, 10000))]
    size, n, objects = 40, 2, 0
    while n < target_records - 1 and size < MAX_BYTES - 4096:
        k = rng.random()
        if k < 0.3:
            pts = [rng.randrange(0, 10000) for _ in range(2 * rng.randrange(3, 12))]
            r = wmf_rec(0x0324 if k < 0.2 else 0x0325, struct.pack("<H", len(pts) // 2) + struct.pack(f"<{len(pts)}h", *pts))
        elif k < 0.4:
            x, y = rng.randrange(0, 9000), rng.randrange(0, 9000)
            r = wmf_rec(0x041B if k < 0.35 else 0x0418, struct.pack("<hhhh", y + rng.randrange(10, 900), x + rng.randrange(10, 900), y, x))
        elif k < 0.5:
            if objects >= 16:
                objects -= 1
                r = wmf_rec(0x01F0, struct.pack("<H", objects))
            else:
                r = wmf_rec(0x02FA, struct.pack("<HhhI", rng.randrange(0, 5), rng.randrange(1, 30), 0, rng.randrange(0, 1 << 24)))
                objects += 1
        elif k < 0.6:
            if objects >= 16:
                objects -= 1
                r = wmf_rec(0x01F0, struct.pack("<H", objects))
            else:
                r = wmf_rec(0x02FC, struct.pack("<HIH", 0, rng.randrange(0, 1 << 24), 0))
                objects += 1
        elif k < 0.72:
            r = wmf_rec(0x012D, struct.pack("<H", rng.randrange(0, max(objects, 1))))
        elif k < 0.82:
            s = ("Sample text %d" % rng.randrange(0, 1000)).encode()
            r = wmf_rec(0x0521, struct.pack("<H", len(s)) + s + (b"\0" if len(s) % 2 else b"") + struct.pack("<hh", rng.randrange(0, 9000), rng.randrange(0, 9000)))
        elif k < 0.88:
            pts = [rng.randrange(0, 10000) for _ in range(12)]
            r = wmf_rec(0x0538, struct.pack("<HHH", 2, 3, 3) + struct.pack("<12h", *pts))
        else:
            r = wmf_rec(0x001E) + wmf_rec(0x0127, struct.pack("<h", -1))
            n += 1
        out.append(r)
        size += len(r)
        n += 1
    out.append(wmf_rec(0))
    return b"".join(out)

def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(26)
    for i in range(100):
        # Record counts spread over four orders of magnitude, the last files at the limits.
        records = int(100 * (MAX_RECORDS / 100) ** (i / 99))
        data = emf(rng, records) if i % 2 == 0 else wmf(rng, records)
        with open(os.path.join(folder, "pic%03d.%s" % (i, "emf" if i % 2 == 0 else "wmf")), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main()
