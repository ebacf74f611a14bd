#!/usr/bin/env python3
"""Writes the seed corpus of the .ppt preview fuzz target: each .ppt fixture whole (a first byte
of 1), its "/PowerPoint Document" and "/Pictures" streams in the split form of the target (a
first byte of 0, the 32-bit length of the first stream, the 32-bit offset of the current edit,
both streams), and the split form of each cut short and with its edit chain pointing at itself."""
import glob
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = os.path.join(HERE, "..", "..", "fixtures", "ppt")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "doc_preview"))
from make_corpus import streams  # noqa: E402


def split(main, edit, pictures):
    return b"\x00" + struct.pack("<II", len(main), edit) + main + pictures


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for path in sorted(glob.glob(os.path.join(FIXTURES, "*.ppt"))):
        name = os.path.splitext(os.path.basename(path))[0]
        data = open(path, "rb").read()
        found = streams(data)
        main_stream = found["PowerPoint Document"]
        edit = struct.unpack_from("<I", found["Current User"], 16)[0]
        pictures = found.get("Pictures", b"")
        outputs = {
            "whole": b"\x01" + data,
            "split": split(main_stream, edit, pictures),
            "cut": split(main_stream[: len(main_stream) * 2 // 3], edit, pictures[:100]),
        }
        # The newest edit's offsetLastEdit rewritten to name the edit itself.
        looped = bytearray(main_stream)
        struct.pack_into("<I", looped, edit + 16, edit)
        outputs["self_edit"] = split(bytes(looped), edit, pictures)
        for kind, blob in outputs.items():
            with open(os.path.join(CORPUS, f"{name}_{kind}"), "wb") as f:
                f.write(blob)


if __name__ == "__main__":
    main()
