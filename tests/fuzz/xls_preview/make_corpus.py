#!/usr/bin/env python3
"""Writes the seed corpus of the .xls preview fuzz target: each .xls fixture (LibreOffice's,
Gnumeric's BIFF8 and BIFF7, and the fault files) whole (a first byte of 1), and its workbook
stream in the target's own form (a first byte of 0 for "/Workbook", 2 for "/Book"), plus a few
streams built byte by byte for records no writer here produces."""
import glob
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = os.path.join(HERE, "..", "..", "fixtures", "xls")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "doc_preview"))
from make_corpus import streams  # noqa: E402


def record(kind, body=b""):
    return struct.pack("<HH", kind, len(body)) + body


def small_streams():
    bof8 = record(0x0809, struct.pack("<HHIII", 0x0600, 5, 0, 0, 0))
    bof5 = record(0x0809, struct.pack("<HHI", 0x0500, 5, 0))
    sheet = record(0x0085, struct.pack("<IBBBB", 0, 0, 0, 1, 0) + b"S")
    cells = (record(0x0006, struct.pack("<HHHBBBBBBHHI", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0))
             + record(0x0221, b"\0" * 4) + record(0x0207, struct.pack("<HB", 2, 0) + b"ok")
             + record(0x00BD, struct.pack("<HHHIHIH", 1, 65534, 0, 14, 0, 3, 65535))
             + record(0x00E5, struct.pack("<HHHHH", 1, 0, 1, 0, 1))
             + record(0x0205, struct.pack("<HHHBB", 2, 0, 0, 7, 1)))

    def book(bof, globals_, body):
        head = bof + globals_ + sheet + record(0x000A)
        out = bytearray(head + bof + body + record(0x000A))
        struct.pack_into("<I", out, len(bof) + len(globals_) + 4, len(head))
        return bytes(out)

    return {
        "formula_string_mulrk_merge": b"\0" + book(bof8, b"", cells),
        "biff5_codepage": b"\2" + book(bof5, record(0x0042, struct.pack("<H", 1251)),
                                       record(0x0204, struct.pack("<HHHH", 0, 0, 0, 2) + b"\xcf\xf0")),
        "filepass": b"\0" + book(bof8, record(0x002F, b"\0" * 6), b""),
        "palette_xf_font": b"\0" + book(
            bof8, record(0x0092, struct.pack("<H", 1) + b"\x10\x20\x30\0")
            + record(0x0031, struct.pack("<HHHH", 200, 2, 10, 700))
            + record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 1, 2, 0, 0, 0, 0, 1 << 26, 8)),
            record(0x0203, struct.pack("<HHHd", 0, 0, 0, 1.0))),
    }


def main():
    os.makedirs(CORPUS, exist_ok=True)
    paths = sorted(glob.glob(os.path.join(FIXTURES, "*.xls")) + glob.glob(os.path.join(FIXTURES, "faults", "*.xls")))
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        data = open(path, "rb").read()
        if len(data) < 60_000:
            open(os.path.join(CORPUS, name + "_whole"), "wb").write(b"\x01" + data)
        s = streams(data)
        if max(len(v) for v in s.values()) > 60_000:
            continue  # the fault files' long streams are read whole by the normal suite
        if "Workbook" in s:
            open(os.path.join(CORPUS, name + "_stream"), "wb").write(b"\x00" + s["Workbook"])
        elif "Book" in s:
            open(os.path.join(CORPUS, name + "_stream"), "wb").write(b"\x02" + s["Book"])
    for name, data in small_streams().items():
        open(os.path.join(CORPUS, name), "wb").write(data)


if __name__ == "__main__":
    main()
