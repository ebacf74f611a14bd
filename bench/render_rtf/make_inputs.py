#!/usr/bin/env python3
"""Writes the inputs of the RTF-preview benchmark into the folder given: ten RTF files of 0.1 to
40 MB, as word processors write them (font and colour tables, styled paragraphs with \\u
characters, tables, and PNG pictures of 50 to 600 KB in hex), plus an empty RTF file for the
start-up time of the converters."""
import os
import random
import sys

sys.dont_write_bytecode = True  # leaves no __pycache__ in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from flat_odf import encode_png  # noqa: E402

SIZES_MB = [0.1, 0.5, 1, 2, 4, 8, 12, 20, 30, 40]
WORDS = ("preview library document search invoice the quarterly numbers and of report total "
         "caf\\'e9 na\\'efve \\u1055?\\u1088?\\u1080? \\u8364?").split()


def png(rng, size):
    width = 256
    height = max(1, size // (width * 3))
    return encode_png(width, height, (rng.randbytes(width * 3) for _ in range(height)), 1)


def document(rng, target):
    out = [r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}}"
           r"{\colortbl;\red0\green0\blue0;\red201\green33\blue30;\red31\green78\blue121;}"
           r"{\info{\title Benchmark report}}" "\n"]
    size = sum(map(len, out))
    n = 0
    while size < target:
        n += 1
        if n % 40 == 0:
            data = png(rng, rng.randint(50_000, 600_000)).hex()
            lines = "\n".join(data[i:i + 128] for i in range(0, len(data), 128))
            piece = (r"\pard\qc{\*\shppict{\pict\pngblip\picwgoal4000\pichgoal3000" "\n" + lines +
                     "}}\\par\n")
        elif n % 25 == 0:
            rows = []
            for r in range(6):
                cells = "".join(rf"\pard\intbl {{\b cell}} {r}.{c}\cell " for c in range(5))
                rows.append(r"\trowd\cellx1800\cellx3600\cellx5400\cellx7200\cellx9000 " + cells +
                            r"\row" "\n")
            piece = "".join(rows) + r"\pard" "\n"
        else:
            runs = []
            for r in range(4):
                text = " ".join(rng.choice(WORDS) for _ in range(12))
                fmt = [r"\f0\fs24", r"{\b\f1\fs22 ", r"{\i\cf2 ", r"{\ul\cf3\fs28 "][r]
                runs.append(fmt + text + (" " if r == 0 else "} "))
            piece = r"\pard\plain\sa120 " + "".join(runs) + r"\par" "\n"
        out.append(piece)
        size += len(piece)
    out.append("}")
    return "".join(out).encode("ascii")


def main():
    folder = sys.argv[1]
    rng = random.Random(7)
    for index, mb in enumerate(SIZES_MB):
        with open(os.path.join(folder, f"doc_{index:02d}.rtf"), "wb") as f:
            f.write(document(rng, int(mb * 1_000_000)))
    with open(os.path.join(folder, "empty.rtf"), "wb") as f:
        f.write(b"{\\rtf1\\ansi x\\par}")


main()
