#!/usr/bin/env bash
# The RTF-preview benchmark: makes ten RTF files of 0.1 to 40 MB with pictures and tables, then
# in alternating rounds (ROUNDS, default 3) runs on each file render_rtf_bench (our reader and
# page writer), unrtf --html and LibreOffice's --convert-to html (LO_ROUNDS, default 2, after a
# warm-up that builds its profile). LibreOffice's and unrtf's start-up, measured on an empty RTF
# file in the same rounds, is subtracted from their times. Reports per file the median wall time
# and peak memory (maximum resident set, /usr/bin/time) of each, and the ratios.
# Needs libreoffice-writer and unrtf.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
lo_rounds=${LO_ROUNDS:-2}

cmake --preset bench >/dev/null
cmake --build --preset bench --target render_rtf_bench >/dev/null
bin=$root/build/bench/bench/render_rtf/render_rtf_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-rtf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_rtf/make_inputs.py" "$work"
log=$work/log
: >"$log"

# measure NAME FILE COMMAND...: one run; appends "NAME FILE wall_s maxrss_kb" to the log.
measure() {
  local name=$1 file=$2
  shift 2
  /usr/bin/time -f "TIME %e %M" "$@" >/dev/null 2>"$work/time" || true
  echo "$name $(basename "$file") $(grep '^TIME' "$work/time" | cut -d' ' -f2-3)" >>"$log"
}
lo=(soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to html
  --outdir "$work/lo")
"${lo[@]}" "$work/empty.rtf" >/dev/null 2>&1 # warm-up: builds the profile
# unrtf writes the pictures it finds into the current folder.
mkdir -p "$work/cwd"
cd "$work/cwd"
for ((i = 0; i < rounds; i++)); do
  measure unrtf empty.rtf unrtf --html "$work/empty.rtf"
  if ((i < lo_rounds)); then measure libreoffice empty.rtf "${lo[@]}" "$work/empty.rtf"; fi
  for file in "$work"/doc_*.rtf; do
    measure ours "$file" "$bin" "$file"
    measure unrtf "$file" unrtf --html "$file"
    if ((i < lo_rounds)); then measure libreoffice "$file" "${lo[@]}" "$file"; fi
  done
done
python3 - "$log" "$work" <<'PY'
import os, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, file, wall, rss = line.split()
    runs.setdefault((name, file), []).append((float(wall), int(rss)))
def med(name, file, i):
    values = [r[i] for r in runs.get((name, file), [])]
    return statistics.median(values) if values else float("nan")
start = {n: med(n, "empty.rtf", 0) for n in ("unrtf", "libreoffice")}
print(f"start-up subtracted: unrtf {start['unrtf'] * 1000:.0f} ms, "
      f"LibreOffice {start['libreoffice'] * 1000:.0f} ms")
print(f"{'file':12} {'MB':>6} {'ours ms':>8} {'unrtf ms':>9} {'LO ms':>8} {'LO/ours':>8} "
      f"{'unrtf/ours':>10} {'ours MB':>8} {'limit MB':>8} {'unrtf MB':>8} {'LO MB':>7}")
files = sorted(f for (n, f) in runs if n == "ours")
for f in files:
    mb = os.path.getsize(os.path.join(sys.argv[2], f)) / 1e6
    ours = med("ours", f, 0)
    un = med("unrtf", f, 0) - start["unrtf"]
    lo = med("libreoffice", f, 0) - start["libreoffice"]
    print(f"{f:12} {mb:6.1f} {ours * 1000:8.0f} {un * 1000:9.0f} {lo * 1000:8.0f} "
          f"{lo / ours:8.1f} {un / ours:10.1f} {med('ours', f, 1) / 1024:8.1f} "
          f"{3 * mb + 20:8.1f} {med('unrtf', f, 1) / 1024:8.1f} "
          f"{med('libreoffice', f, 1) / 1024:7.1f}")
PY
