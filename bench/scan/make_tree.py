#!/usr/bin/env python3
"""Builds the scan benchmark's folder: 10,000 documents of mixed kinds, 1 KB to 2 MB each, about
1 GB in all, in 100 folders two levels deep. A fixed seed makes every run build the same tree."""
import os
import random
import sys

KINDS = ["pdf", "docx", "doc", "xlsx", "xls", "pptx", "ppt", "txt", "md", "rtf", "odt", "ods", "odp"]
FILES = 10_000
KB = 1024
MB = 1024 * KB


def size_of(rng):
    # Most documents are small, a few are large: 92 % from 1 to 40 KB, 8 % from 40 KB to 2 MB.
    if rng.random() < 0.92:
        return rng.randint(1 * KB, 40 * KB)
    return rng.randint(40 * KB, 2 * MB)


def main():
    root = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20240101
    rng = random.Random(seed)
    total = 0
    for i in range(FILES):
        folder = os.path.join(root, f"group{i % 10:02d}", f"part{(i // 10) % 10:02d}")
        os.makedirs(folder, exist_ok=True)
        size = size_of(rng)
        name = f"doc{i:05d}.{KINDS[i % len(KINDS)]}"
        with open(os.path.join(folder, name), "wb") as out:
            out.write(rng.randbytes(size))
        total += size
    print(f"{FILES} files, {total} bytes ({total / 1e9:.2f} GB)")


if __name__ == "__main__":
    main()
