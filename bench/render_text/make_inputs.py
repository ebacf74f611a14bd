#!/usr/bin/env python3
"""Writes the benchmark's inputs into DIR: text.txt (5 MB of plain text lines) and doc.md
(1 MB of Markdown with headings, paragraphs with emphasis and code, lists and tables)."""
import random
import sys

out = sys.argv[1]
rng = random.Random(11)
words = ("preview library document search invoice the quarterly numbers and of report total "
         "Vemra keeps every folder current while cloud files come and go").split()


def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n))


with open(f"{out}/text.txt", "w", encoding="utf-8") as f:
    size = 0
    while size < 5_000_000:
        line = sentence(rng.randint(4, 16)) + "\n"
        f.write(line)
        size += len(line)

parts = []
size = 0
section = 0
while size < 1_000_000:
    section += 1
    block = [f"## Section {section}", ""]
    block.append(f"{sentence(20)} **{sentence(3)}** and *{sentence(2)}* with `{rng.choice(words)}`"
                 f" and [a link](https://example.org/{section}).")
    block.append("")
    for i in range(5):
        block.append(f"- {sentence(8)}")
        if i % 2:
            block.append(f"  - {sentence(5)}")
    block.append("")
    for i in range(3):
        block.append(f"{i + 1}. {sentence(6)}")
    block.append("")
    block.append("| Kind | Count | Note |")
    block.append("|------|------:|:----:|")
    for _ in range(6):
        block.append(f"| {rng.choice(words)} | {rng.randint(1, 999)} | {sentence(3)} |")
    block.append("")
    text = "\n".join(block) + "\n"
    parts.append(text)
    size += len(text)
with open(f"{out}/doc.md", "w", encoding="utf-8") as f:
    f.write("# Benchmark document\n\n" + "".join(parts))
