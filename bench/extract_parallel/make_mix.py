#!/usr/bin/env python3
"""Assembles the extraction benchmark's library: COUNT documents (default 4,000) of about TARGET
MB (default 371) in 200 folders, with a fixed seed. 80 % are copies of the converted documents in
SOURCES (every Office, OpenDocument, RTF and PDF kind, small and large ones mixed to meet the
size), 14 % plain text and Markdown notes of their own, and 6 % damaged files: random bytes under
a document's name, sized as the scan benchmark sizes its files.
Usage: make_mix.py SOURCES OUT [COUNT] [TARGET_MB]"""
import importlib.util
import os
import random
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
module_spec = importlib.util.spec_from_file_location("make_tree", os.path.join(here, "../scan/make_tree.py"))
make_tree = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(make_tree)

WORDS = ("library document search index folder scan text title page report letter invoice "
         "contract budget quarter result review meeting summary Отчёт квартал Καλημέρα 売上").split()
# A converted document under this size counts as small.
SMALL = 100 * 1024


def note(rng, size):
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 14)))
        lines.append(line)
        total += len(line.encode()) + 1
    return "\n".join(lines) + "\n"


def main():
    sources, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    target = (float(sys.argv[4]) if len(sys.argv) > 4 else 371) * 1e6
    rng = random.Random(32)
    files = sorted(os.path.join(sources, f) for f in os.listdir(sources))
    small = [f for f in files if os.path.getsize(f) < SMALL]
    large = [f for f in files if os.path.getsize(f) >= SMALL]
    mean = lambda fs: sum(os.path.getsize(f) for f in fs) / max(len(fs), 1)
    # The notes and damaged files average about 30 KB and 100 KB; the copies make up the rest.
    rest = (target - count * (0.14 * 30e3 + 0.06 * 100e3)) / (0.80 * count)
    p_large = min(1.0, max(0.0, (rest - mean(small)) / max(mean(large) - mean(small), 1)))
    total = 0
    for i in range(count):
        folder = os.path.join(out, f"group{i % 20:02d}", f"part{(i // 20) % 10:02d}")
        os.makedirs(folder, exist_ok=True)
        r = rng.random()
        if r < 0.06:
            path = os.path.join(folder, f"damaged{i:05d}.{make_tree.KINDS[i % len(make_tree.KINDS)]}")
            with open(path, "wb") as f:
                f.write(rng.randbytes(min(make_tree.size_of(rng), 400 * 1024)))
        elif r < 0.20:
            path = os.path.join(folder, f"note{i:05d}.{'md' if i % 3 == 0 else 'txt'}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(note(rng, rng.randint(2, 58) * 1024))
        else:
            pool = large if large and rng.random() < p_large else small
            source = pool[rng.randrange(len(pool))]
            name, ext = os.path.splitext(os.path.basename(source))
            path = os.path.join(folder, f"{name}-{i:05d}{ext}")
            shutil.copyfile(source, path)
        total += os.path.getsize(path)
    print(f"{count} documents, {total / 1e6:.0f} MB, from {len(small)} small and {len(large)} "
          f"large sources")


if __name__ == "__main__":
    main()
