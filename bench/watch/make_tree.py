#!/usr/bin/env python3
"""Builds the watch benchmark's folder: 10,000 small text and Markdown documents of ordinary
words, in 100 sub-folders two levels deep. A fixed seed makes every run build the same tree."""
import os
import random
import sys

FILES = 10_000
WORDS = ("account answer budget contract delivery estimate invoice ledger meeting minutes "
         "notice order payment policy quarter receipt report review salary schedule summary "
         "supplier survey tax travel update warranty agenda audit balance").split()


def main():
    root = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20240101)
    for i in range(FILES):
        folder = os.path.join(root, f"group{i % 10:02d}", f"part{(i // 10) % 10:02d}")
        os.makedirs(folder, exist_ok=True)
        ext = "md" if i % 4 == 0 else "txt"
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(50, 400)))
        with open(os.path.join(folder, f"doc{i:05d}.{ext}"), "w") as out:
            out.write(f"Document {i}\n\n{words}\n")
    print(f"{FILES} files")


if __name__ == "__main__":
    main()
