#!/usr/bin/env python3
"""Writes the seed corpus of the .doc preview fuzz target: each .doc fixture (text, tables,
pictures, text boxes) whole (a first byte of 1), and its "/WordDocument" and table streams in
the split form of the target (a first byte of 0, the 32-bit length of the first stream, both
streams), plus small Word 6 and fast-saved files built byte by byte."""
import glob
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = [os.path.join(HERE, "..", "..", "fixtures", d) for d in ("doc", "doc_drawings")]


def streams(data):
    """The root storage's streams of a version 3 compound file, by name."""
    shift = struct.unpack_from("<H", data, 30)[0]
    size = 1 << shift
    mini_cutoff = struct.unpack_from("<I", data, 56)[0]
    first_dir, first_mini_fat = struct.unpack_from("<II", data, 48)[0], struct.unpack_from("<I", data, 60)[0]
    difat = [d for d in struct.unpack_from("<109I", data, 76) if d < 0xFFFFFFFA]

    def sector(n):
        return data[(n + 1) * size:(n + 2) * size]

    fat = []
    for s in difat:
        fat += struct.unpack(f"<{size // 4}I", sector(s))

    def chain(start):
        out = b""
        while start < 0xFFFFFFFA:
            out += sector(start)
            start = fat[start]
        return out

    directory = chain(first_dir)
    entries = [directory[i:i + 128] for i in range(0, len(directory), 128)]
    root = entries[0]
    mini_stream = chain(struct.unpack_from("<I", root, 116)[0])
    mini_fat_bytes = chain(first_mini_fat) if first_mini_fat < 0xFFFFFFFA else b""
    mini_fat = list(struct.unpack(f"<{len(mini_fat_bytes) // 4}I", mini_fat_bytes))
    out = {}
    for e in entries:
        name_len = struct.unpack_from("<H", e, 64)[0]
        if e[66] != 2 or name_len < 2:
            continue
        name = e[:name_len - 2].decode("utf-16-le")
        start, length = struct.unpack_from("<IQ", e, 116)
        length &= 0xFFFFFFFF
        if length < mini_cutoff:
            body = b""
            while start < 0xFFFFFFFA and len(body) < length:
                body += mini_stream[start * 64:(start + 1) * 64]
                start = mini_fat[start]
        else:
            body = chain(start)
        out[name] = body[:length]
    return out


def word6(text, complex_text=False):
    v = bytearray(0x200)
    struct.pack_into("<HH", v, 0, 0xA5DC, 101)
    if complex_text:
        struct.pack_into("<H", v, 10, 0x0004)
        clx = b"\x02" + struct.pack("<IIIHIH", 16, 0, len(text), 0, 0x40000000 | 0x200, 0)
        struct.pack_into("<II", v, 352, 0x180, len(clx))
        v[0x180:0x180 + len(clx)] = clx
    else:
        struct.pack_into("<II", v, 24, 0x200, 0x200 + len(text))
    return bytes(v) + text


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for path in sorted(p for d in FIXTURES for p in glob.glob(os.path.join(d, "*.doc"))):
        name = os.path.splitext(os.path.basename(path))[0]
        data = open(path, "rb").read()
        open(os.path.join(CORPUS, name + "_whole"), "wb").write(b"\x01" + data)
        s = streams(data)
        word = s["WordDocument"]
        table = s.get("1Table", s.get("0Table", b""))
        open(os.path.join(CORPUS, name + "_split"), "wb").write(
            b"\x00" + struct.pack("<I", len(word)) + word + table)
    for name, data in {"word6": word6(b"Word 6 text\rsecond\x0cpage\r"),
                       "word6_fast_saved": word6(b"fast saved\r\x13 PAGE \x141\x15\r", True)}.items():
        open(os.path.join(CORPUS, name), "wb").write(
            b"\x00" + struct.pack("<I", len(data)) + data)


if __name__ == "__main__":
    main()
