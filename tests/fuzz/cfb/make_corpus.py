#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_cfb: small compound files made by LibreOffice (the committed
fixtures), a version 4 file, and damaged variants (truncated, a looping FAT chain, a looping
directory tree) that start the fuzzer next to the reader's error paths."""
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "fixtures", "formats")
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)

def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

for name in ("budget.xls", "cyrillic.doc"):
    shutil.copy(os.path.join(fixtures, name), os.path.join(out, name))

xls = open(os.path.join(fixtures, "budget.xls"), "rb").read()
write("budget-truncated.xls", xls[: len(xls) // 2])
write("header-only", xls[:512])

def fat_sector(data):
    return struct.unpack_from("<I", data, 76)[0]

def put_fat(data, sector, value):
    data = bytearray(data)
    struct.pack_into("<I", data, 512 * (fat_sector(data) + 1) + 4 * sector, value)
    return bytes(data)

first_dir = struct.unpack_from("<I", xls, 48)[0]
write("dir-chain-loop.xls", put_fat(xls, first_dir, first_dir))
tree = bytearray(xls)
struct.pack_into("<I", tree, 512 * (first_dir + 1) + 128 + 68, 1)  # entry 1's left sibling is itself
write("dir-tree-loop.xls", bytes(tree))

def v4_file(stream_name, payload):
    """One stream of 4096 bytes or more in a version 4 file: header, data, directory, FAT."""
    ss = 4096
    data_sectors = (len(payload) + ss - 1) // ss
    dir_sector = data_sectors
    fat_sec = data_sectors + 1
    fat = []
    for i in range(data_sectors):
        fat.append(i + 1 if i + 1 < data_sectors else 0xFFFFFFFE)
    fat += [0xFFFFFFFE, 0xFFFFFFFD]
    fat += [0xFFFFFFFF] * (ss // 4 - len(fat))
    header = bytearray(ss)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 4, 0xFFFE, 12, 6)
    struct.pack_into("<IIIIIIIII", header, 40, 1, 1, dir_sector, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    struct.pack_into("<I", header, 76, fat_sec)
    for i in range(1, 109):
        struct.pack_into("<I", header, 76 + 4 * i, 0xFFFFFFFF)
    body = bytearray(payload + b"\0" * (data_sectors * ss - len(payload)))
    directory = bytearray(ss)
    def entry(i, name, typ, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0"
        directory[128 * i : 128 * i + len(raw)] = raw
        struct.pack_into("<HBB", directory, 128 * i + 64, len(raw), typ, 1)
        struct.pack_into("<III", directory, 128 * i + 68, 0xFFFFFFFF, 0xFFFFFFFF, child)
        struct.pack_into("<IQ", directory, 128 * i + 116, start, size)
    entry(0, "Root Entry", 5, 1, 0xFFFFFFFE, 0)
    entry(1, stream_name, 2, 0xFFFFFFFF, 0, len(payload))
    for i in range(2, ss // 128):
        struct.pack_into("<III", directory, 128 * i + 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    return bytes(header) + bytes(body) + bytes(directory) + fat_bytes

write("v4-workbook", v4_file("Workbook", bytes(range(256)) * 20))
