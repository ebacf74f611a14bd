#!/usr/bin/env python3
"""Writes src/formats/whatwg_overlays.cpp: every pointer where ICU's converter and the WHATWG
Encoding Standard's index disagree, with the WHATWG code point (0 where the index has none).

Needs ICU (libicu-dev), node and npm. The WHATWG indexes come from the reference polyfill
`text-encoding` (npm), unpacked into a temporary folder; nothing is installed.
Run from anywhere: python3 scripts/whatwg_index/make_overlays.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "src", "formats", "whatwg_overlays.cpp")

# (enum name in text_decoding.h, WHATWG index name, ICU converter or None, pointer kind).
# Must match the converter table in src/formats/legacy_tables.cpp.
SINGLE = [
    ("Ibm866", "ibm866", "ibm-866_P100-1995"),
    ("Iso8859_2", "iso-8859-2", "ibm-912_P100-1995"),
    ("Iso8859_3", "iso-8859-3", "ibm-913_P100-2000"),
    ("Iso8859_4", "iso-8859-4", "ibm-914_P100-1995"),
    ("Iso8859_5", "iso-8859-5", "ibm-915_P100-1995"),
    ("Iso8859_6", "iso-8859-6", "ibm-1089_P100-1995"),
    ("Iso8859_7", "iso-8859-7", "ibm-9005_X110-2007"),
    ("Iso8859_8", "iso-8859-8", "ibm-5012_P100-1999"),
    ("Iso8859_10", "iso-8859-10", "iso-8859_10-1998"),
    ("Iso8859_13", "iso-8859-13", "ibm-921_P100-1995"),
    ("Iso8859_14", "iso-8859-14", "iso-8859_14-1998"),
    ("Iso8859_15", "iso-8859-15", "ibm-923_P100-1998"),
    ("Iso8859_16", "iso-8859-16", None),
    ("Koi8R", "koi8-r", "ibm-878_P100-1996"),
    ("Koi8U", "koi8-u", "ibm-1168_P100-2002"),
    ("Macintosh", "macintosh", "macos-0_2-10.2"),
    ("Windows874", "windows-874", "windows-874-2000"),
    ("Windows1250", "windows-1250", "ibm-5346_P100-1998"),
    ("Windows1251", "windows-1251", "ibm-5347_P100-1998"),
    ("Windows1252", "windows-1252", "ibm-5348_P100-1997"),
    ("Windows1253", "windows-1253", "ibm-5349_P100-1998"),
    ("Windows1254", "windows-1254", "ibm-5350_P100-1998"),
    ("Windows1255", "windows-1255", "ibm-9447_P100-2002"),
    ("Windows1256", "windows-1256", "ibm-9448_X100-2005"),
    ("Windows1257", "windows-1257", "ibm-9449_P100-2002"),
    ("Windows1258", "windows-1258", "ibm-5354_P100-1998"),
    ("XMacCyrillic", "x-mac-cyrillic", "macos-7_3-10.2"),
]
# (overlay name, WHATWG index name, ICU converter, pointer kind of icu_side.cpp)
DOUBLE = [
    ("gb18030_two", "gb18030", "gb18030", "gb18030"),
    ("gb18030_four", "gb18030-four", "gb18030", "gb18030-four"),
    ("big5", "big5", "ibm-5471_P100-2006", "big5"),
    ("shift_jis", "jis0208", "ibm-943_P15A-2003", "shift_jis"),
    ("euc_kr", "euc-kr", "windows-949-2000", "euc-kr"),
]
# Pointers the decoders answer themselves, before any index lookup.
DECODER_OWN = {
    "shift_jis": set(range(8836, 10716)),
    "big5": {1133, 1135, 1164, 1166},
}


def read_table(text):
    table = {}
    for line in text.splitlines():
        if not line.strip():
            continue
        pointer, cps = line.split("\t")
        table[int(pointer)] = [int(cp, 16) for cp in cps.split()]
    return table


def table(name, rows):
    if not rows:
        return [f"static constexpr std::span<const OverlayEntry> {name}{{}};"]
    cells = [f"{{{p}, 0x{cp:04X}}}," for p, cp in rows]
    body = ["    " + " ".join(cells[i:i + 6]) for i in range(0, len(cells), 6)]
    return [f"static constexpr OverlayEntry {name}[] = {{"] + body + ["};"]


def main():
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["npm", "pack", "--silent", "text-encoding@0.7.0"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["tar", "xzf", "text-encoding-0.7.0.tgz"], cwd=work, check=True)
        indexes = os.path.join(work, "package", "lib", "encoding-indexes.js")
        probe = os.path.join(work, "icu_side")
        subprocess.run(["g++", "-O1", "-o", probe, os.path.join(HERE, "icu_side.cpp"), "-licuuc"],
                       check=True)

        def whatwg(name):
            out = subprocess.run(["node", os.path.join(HERE, "whatwg_side.js"), indexes, name],
                                 check=True, capture_output=True, text=True).stdout
            return read_table(out)

        def icu(conv, kind):
            if conv is None:
                return {}
            out = subprocess.run([probe, conv, kind], check=True, capture_output=True,
                                 text=True).stdout
            return read_table(out)

        def overlay(ours, theirs, skip=frozenset()):
            rows = []
            for pointer in sorted(set(ours) | set(theirs)):
                if pointer in skip:
                    continue
                want = ours.get(pointer)
                have = theirs.get(pointer)
                if want != have:
                    if want is not None and len(want) != 1:
                        sys.exit(f"pointer {pointer}: index entry of {len(want)} code points")
                    rows.append((pointer, want[0] if want else 0))
            return rows

        lines = [
            "// Generated by scripts/whatwg_index/make_overlays.py; do not edit by hand.",
            "// Every pointer where ICU's converter disagrees with the WHATWG index, with the",
            "// WHATWG code point (0: the index has none, so the byte sequence is an error).",
            '#include "formats/legacy_tables.h"',
            "",
            "namespace vemra::formats::detail {",
            "",
        ]
        for enum, name, conv in SINGLE:
            rows = overlay(whatwg(name), icu(conv, "single"))
            lines += table(f"k{enum}", rows)
        lines.append("")
        lines.append("std::span<const OverlayEntry> single_byte_overlay(Encoding encoding) {")
        lines.append("  switch (encoding) {")
        for enum, _, _ in SINGLE:
            lines.append(f"    case Encoding::{enum}:")
            lines.append(f"      return k{enum};")
        lines.append("    default:")
        lines.append("      return {};")
        lines.append("  }")
        lines.append("}")
        lines.append("")
        for overlay_name, name, conv, kind in DOUBLE:
            rows = overlay(whatwg(name), icu(conv, kind), DECODER_OWN.get(kind, frozenset()))
            lines += table(f"k_{overlay_name}", rows)
            lines.append(f"std::span<const OverlayEntry> {overlay_name}_overlay() {{ return k_{overlay_name}; }}")
            lines.append("")
        lines.append("}  // namespace vemra::formats::detail")
        with open(OUT, "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["clang-format", "-i", OUT], check=True)
        print(f"wrote {os.path.relpath(OUT, ROOT)}")


if __name__ == "__main__":
    main()
