#!/usr/bin/env bash
# The .docx preview benchmark: makes ten .docx files of about 2 to 300 pages (tables, pictures,
# lists, header and footer), then in alternating rounds (ROUNDS, default 3) renders each with
# render_docx_bench and converts it with LibreOffice's --convert-to html. LibreOffice's start-up
# (about 4 s) would drown its work on the small files, so its conversion work on a file is
# measured as one invocation converting COPIES copies of it (default 5) less one invocation
# converting one copy, divided by COPIES - 1.
# Reports per file the unpacked size, the medians of our wall time and peak memory
# (/usr/bin/time) against the memory target (3 x unpacked + 20 MB), LibreOffice's conversion
# work per copy and its peak memory (one-copy run), and the ratio. Needs libreoffice-writer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
copies=${COPIES:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_docx_bench >/dev/null
bin=$root/build/bench/bench/render_docx/render_docx_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-docx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_docx/make_inputs.py" "$work"
mkdir -p "$work/copies"
for f in "$work"/doc*.docx; do
  for ((k = 1; k <= copies; k++)); do
    cp "$f" "$work/copies/$(basename "$f" .docx)-$k.docx"
  done
done
log=$work/log
: >"$log"
# measure NAME FILE COMMAND...: one run; appends "NAME FILE wall_s maxrss_kb [in-process ms]".
measure() {
  local name=$1 file=$2
  shift 2
  local out
  out=$(/usr/bin/time -f "TIME %e %M" "$@" 2>"$work/time" || true)
  local inner
  inner=$(echo "$out" | awk '/read_ms/ {print $2 + $4}')
  echo "$name $file $(grep '^TIME' "$work/time" | cut -d' ' -f2-3) ${inner:--1}" >>"$log"
}
lo=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to html
  --outdir "$work/lo")
copies_of() { # copies_of FILE N: the paths of the first N copies of FILE
  local stem
  stem=$(basename "$1" .docx)
  for ((k = 1; k <= $2; k++)); do echo "$work/copies/$stem-$k.docx"; done
}
first=$(ls "$work"/doc*.docx | head -1)
"${lo[@]}" "$first" >/dev/null 2>&1 # warm-up: builds the profile
for ((i = 0; i < rounds; i++)); do
  for f in "$work"/doc*.docx; do
    name=$(basename "$f")
    measure ours "$name" "$bin" "$f"
    mapfile -t one < <(copies_of "$f" 1)
    measure lo1 "$name" "${lo[@]}" "${one[@]}"
    measure ours "$name" "$bin" "$f"
    mapfile -t many < <(copies_of "$f" "$copies")
    measure lok "$name" "${lo[@]}" "${many[@]}"
  done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$log" "$work" "$copies" <<'PY'
import os, statistics, sys, zipfile
rows = {}
for line in open(sys.argv[1]):
    name, f, wall, rss, inner = line.split()
    rows.setdefault((name, f), []).append((float(wall), int(rss) / 1024, float(inner)))
copies = int(sys.argv[3])
med = lambda name, f, i: statistics.median(r[i] for r in rows[(name, f)])
print(f"LibreOffice work per file = (wall of {copies} copies - wall of 1 copy) / {copies - 1}")
print("| file | size KB | unpacked KB | ours wall ms | ours render+write ms | ours peak MB | memory target MB | LO 1-copy wall ms | LO work ms | LO peak MB | ratio (LO work / ours wall) |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for (name, f) in sorted(k for k in rows if k[0] == "ours"):
    path = os.path.join(sys.argv[2], f)
    unpacked = sum(i.file_size for i in zipfile.ZipFile(path).infolist()) / 1024
    ours, ours_rss, inner = med("ours", f, 0), med("ours", f, 1), med("ours", f, 2)
    one, lo_rss = med("lo1", f, 0), med("lo1", f, 1)
    work = (med("lok", f, 0) - one) / (copies - 1)
    size = os.path.getsize(path) / 1024
    target = 3 * unpacked / 1024 + 20
    print(f"| {f} | {size:.0f} | {unpacked:.0f} | {ours * 1000:.0f} | {inner:.1f} | {ours_rss:.1f} | {target:.1f} | {one * 1000:.0f} | {work * 1000:.0f} | {lo_rss:.0f} | {work / max(ours, 0.001):.0f}x |")
PY
