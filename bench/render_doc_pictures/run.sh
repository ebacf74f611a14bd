#!/usr/bin/env bash
# The .doc pictures-and-tables preview benchmark: makes three .doc files of 200 pictures and 50
# tables (pictures of 16, 96 and 320 pixels a side), then in alternating rounds (ROUNDS, default
# 3) renders each with render_doc_pictures_bench and converts it with LibreOffice's --convert-to
# html. LibreOffice's start-up is the median wall time of converting an empty document and is
# subtracted from its times. Reports per file the medians of our wall time and peak memory
# (/usr/bin/time) of a run that renders the file and writes its page, the in-process time of
# both, the drawing layer's time in a run of its own, LibreOffice's wall time less start-up and
# its peak memory, the ratio, and the memory target (2x the file size plus 30 MB). Needs
# libreoffice-writer and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_doc_pictures_bench >/dev/null
bin=$root/build/bench/bench/render_doc_pictures/render_doc_pictures_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-doc-pictures-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_doc_pictures/make_inputs.py" "$work"
printf '<?xml version="1.0"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text/></office:body></office:document>' >"$work/empty.fodt"
log=$work/log
: >"$log"
# measure NAME FILE COMMAND...: one run; appends "NAME FILE wall_s maxrss_kb [in-process ms]".
measure() {
  local name=$1 file=$2
  shift 2
  local out
  out=$(/usr/bin/time -f "TIME %e %M" "$@" 2>"$work/time" || true)
  local inner
  inner=$(echo "$out" | awk '/read_ms/ {print $2 + $4} /drawing_ms/ {print $2}')
  echo "$name $file $(grep '^TIME' "$work/time" | cut -d' ' -f2-3) ${inner:--1}" >>"$log"
}
lo=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to html
  --outdir "$work/lo")
"${lo[@]}" "$work/empty.fodt" >/dev/null 2>&1 # warm-up: builds the profile
for ((i = 0; i < rounds; i++)); do
  measure startup empty "${lo[@]}" "$work/empty.fodt"
  for f in "$work"/pictures*.doc; do
    measure ours "$(basename "$f")" "$bin" "$f"
    measure drawing "$(basename "$f")" "$bin" --drawing "$f"
    measure libreoffice "$(basename "$f")" "${lo[@]}" "$f"
  done
done
python3 - "$log" "$work" <<'PY'
import os, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, f, wall, rss, inner = line.split()
    rows.setdefault((name, f), []).append((float(wall), int(rss) / 1024, float(inner)))
start = statistics.median(w for w, _, _ in rows[("startup", "empty")])
print(f"LibreOffice start-up (empty document): {start * 1000:.0f} ms")
print("| file | size KB | ours wall ms | ours in-process ms | drawing layer ms | ours peak MB | target MB | LibreOffice ms (less start-up) | LO peak MB | ratio (wall) |")
print("|---|---|---|---|---|---|---|---|---|---|")
for (name, f) in sorted(k for k in rows if k[0] == "ours"):
    ours = statistics.median(w for w, _, _ in rows[("ours", f)])
    inner = statistics.median(i for _, _, i in rows[("ours", f)])
    drawing = statistics.median(i for _, _, i in rows[("drawing", f)])
    ours_rss = statistics.median(r for _, r, _ in rows[("ours", f)])
    lo = statistics.median(w for w, _, _ in rows[("libreoffice", f)]) - start
    lo_rss = statistics.median(r for _, r, _ in rows[("libreoffice", f)])
    size = os.path.getsize(os.path.join(sys.argv[2], f)) / 1024
    print(f"| {f} | {size:.0f} | {ours * 1000:.0f} | {inner:.1f} | {drawing:.1f} | {ours_rss:.1f} | {2 * size / 1024 + 30:.0f} | {lo * 1000:.0f} | {lo_rss:.0f} | {lo / max(ours, 0.001):.0f}x |")
PY
