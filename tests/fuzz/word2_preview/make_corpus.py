#!/usr/bin/env python3
"""Writes the seed corpus of the Word for Windows 2 preview fuzz target: small files built byte
by byte (a 384-byte header, the text, a character formatting page, a piece table)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
START = 0x180


def word2(text, nfib=45, runs=(), pieces=()):
    v = bytearray(START)
    struct.pack_into("<HH", v, 0, 0xA59B, nfib)
    struct.pack_into("<II", v, 24, START, START + len(text))
    v += text
    if runs:
        v += bytes(-len(v) % 512)
        page = bytearray(512)
        n = len(runs)
        for k, (start, _end, _chp) in enumerate(runs):
            struct.pack_into("<I", page, 4 * k, START + start)
        struct.pack_into("<I", page, 4 * n, START + runs[-1][1])
        at = (4 * (n + 1) + n + 1) & ~1
        for k, (_s, _e, chp) in enumerate(runs):
            page[4 * (n + 1) + k] = at // 2
            page[at] = len(chp)
            page[at + 1:at + 1 + len(chp)] = chp
            at = (at + 1 + len(chp) + 1) & ~1
        page[511] = n
        pn = len(v) // 512
        v += page
        struct.pack_into("<IH", v, 160, len(v), 10)
        v += struct.pack("<IIH", START, START + len(text), pn)
    if pieces:
        clx = bytearray([2]) + struct.pack("<H", 4 + 12 * len(pieces))
        for cp, _e, _fc in pieces:
            clx += struct.pack("<I", cp)
        clx += struct.pack("<I", pieces[-1][1])
        for _c, _e, fc in pieces:
            clx += struct.pack("<HIH", 0, START + fc, 0)
        struct.pack_into("<H", v, 10, 0x0004)
        struct.pack_into("<IH", v, 286, len(v), len(clx))
        v += clx
    return bytes(v)


SEEDS = {
    "paragraphs": word2(b"one\r\ntwo\r"),
    "table": word2(b"x\ay\a\r\az\r\x0c"),
    "fields": word2(b"p \x13PAGE\x143\x15 \x01\x1e\x1f\t\x0b\r"),
    "formatting": word2(b"Bold small hidden\r",
                        runs=[(0, 4, b"\x01\0\0\0\0\0\x18"), (4, 10, b"\x20"), (10, 18, b"\x80")]),
    "word1": word2(b"old text\r", nfib=33),
    "pieces": word2(b"...world hello ", pieces=[(0, 6, 9), (6, 11, 3)]),
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
