#!/usr/bin/env bash
# The .docx preview benchmark: makes ten .docx files of about 2 to 300 pages (tables, pictures,
# lists, header and footer), then in alternating rounds (ROUNDS, default 3) renders each with
# render_docx_bench and converts it with LibreOffice's --convert-to html. LibreOffice's start-up
# is the median wall time of converting an empty document and is subtracted from its times.
# Reports per file the unpacked size, the medians of our wall time and peak memory
# (/usr/bin/time) against the memory target (3 x unpacked + 20 MB), LibreOffice's wall time less
# start-up and its peak memory, and the ratio. Needs libreoffice-writer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_docx_bench >/dev/null
bin=$root/build/bench/bench/render_docx/render_docx_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-docx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_docx/make_inputs.py" "$work"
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
  inner=$(echo "$out" | awk '/read_ms/ {print $2 + $4}')
  echo "$name $file $(grep '^TIME' "$work/time" | cut -d' ' -f2-3) ${inner:--1}" >>"$log"
}
lo=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to html
  --outdir "$work/lo")
"${lo[@]}" "$work/empty.fodt" >/dev/null 2>&1 # warm-up: builds the profile
for ((i = 0; i < rounds; i++)); do
  measure startup empty "${lo[@]}" "$work/empty.fodt"
  for f in "$work"/doc*.docx; do
    measure ours "$(basename "$f")" "$bin" "$f"
    measure libreoffice "$(basename "$f")" "${lo[@]}" "$f"
  done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$log" "$work" <<'PY'
import os, statistics, sys, zipfile
rows = {}
for line in open(sys.argv[1]):
    name, f, wall, rss, inner = line.split()
    rows.setdefault((name, f), []).append((float(wall), int(rss) / 1024, float(inner)))
start = statistics.median(w for w, _, _ in rows[("startup", "empty")])
print(f"LibreOffice start-up (empty document): {start * 1000:.0f} ms")
print("| file | size KB | unpacked KB | ours wall ms | ours render+write ms | ours peak MB | memory target MB | LibreOffice ms (less start-up) | LO peak MB | ratio (wall) |")
print("|---|---|---|---|---|---|---|---|---|---|")
for (name, f) in sorted(k for k in rows if k[0] == "ours"):
    path = os.path.join(sys.argv[2], f)
    unpacked = sum(i.file_size for i in zipfile.ZipFile(path).infolist()) / 1024
    ours = statistics.median(w for w, _, _ in rows[("ours", f)])
    inner = statistics.median(i for _, _, i in rows[("ours", f)])
    ours_rss = statistics.median(r for _, r, _ in rows[("ours", f)])
    lo = statistics.median(w for w, _, _ in rows[("libreoffice", f)]) - start
    lo_rss = statistics.median(r for _, r, _ in rows[("libreoffice", f)])
    size = os.path.getsize(path) / 1024
    target = 3 * unpacked / 1024 + 20
    print(f"| {f} | {size:.0f} | {unpacked:.0f} | {ours * 1000:.0f} | {inner:.1f} | {ours_rss:.1f} | {target:.1f} | {lo * 1000:.0f} | {lo_rss:.0f} | {lo / max(ours, 0.001):.0f}x |")
PY
