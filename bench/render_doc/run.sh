#!/usr/bin/env bash
# The Word 97-2003 preview benchmark: makes ten .doc files of about 2 to 300 pages, then in
# alternating rounds (ROUNDS, default 3) renders each with render_doc_bench (our reader and page
# writer), converts it with LibreOffice's --convert-to html, and extracts its text with antiword.
# LibreOffice's start-up (seconds) would drown its work on small files, so its work on one file
# is measured as one invocation converting COPIES copies of it (default 5) less one invocation
# converting one copy, divided by COPIES - 1. antiword's start-up, measured on a one-line
# document in the same rounds, is subtracted from its times. Reports per file the medians of wall
# time and peak memory (/usr/bin/time) and the ratios. Needs libreoffice-writer and antiword.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
copies=${COPIES:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_doc_bench >/dev/null
bin=$root/build/bench/bench/render_doc/render_doc_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-doc-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_doc/make_inputs.py" "$work"
printf '<?xml version="1.0"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text><text:p>x</text:p></office:text></office:body></office:document>' >"$work/empty.fodt"
soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to "doc:MS Word 97" \
  --outdir "$work" "$work/empty.fodt" >/dev/null 2>&1 # also the warm-up that builds the profile
log=$work/log
: >"$log"
# measure NAME FILE COMMAND...: one run; appends "NAME FILE wall_s maxrss_kb" to the log.
measure() {
  local name=$1 file=$2
  shift 2
  /usr/bin/time -f "TIME %e %M" "$@" >/dev/null 2>"$work/time" || true
  echo "$name $(basename "$file") $(grep '^TIME' "$work/time" | cut -d' ' -f2-3)" >>"$log"
}
lo=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to html
  --outdir "$work/lo")
# The copies of each file that one LibreOffice invocation converts together.
for f in "$work"/doc*.doc; do
  mkdir -p "$work/copies/$(basename "$f" .doc)"
  for ((k = 1; k <= copies; k++)); do
    cp "$f" "$work/copies/$(basename "$f" .doc)/copy$k.doc"
  done
done
for ((i = 0; i < rounds; i++)); do
  measure antiword empty.doc antiword "$work/empty.doc"
  for f in "$work"/doc*.doc; do
    name=$(basename "$f" .doc)
    measure ours "$f" "$bin" "$f"
    measure lo_one "$f" "${lo[@]}" "$work/copies/$name/copy1.doc"
    measure lo_many "$f" "${lo[@]}" "$work/copies/$name"/copy*.doc
    measure antiword "$f" antiword "$f"
  done
done
python3 - "$log" "$work" "$copies" <<'PY'
import os, statistics, sys
copies = int(sys.argv[3])
runs = {}
for line in open(sys.argv[1]):
    name, f, wall, rss = line.split()
    runs.setdefault((name, f), []).append((float(wall), int(rss) / 1024))
def med(name, f, i):
    values = [r[i] for r in runs.get((name, f), [])]
    return statistics.median(values) if values else float("nan")
aw_start = med("antiword", "empty.doc", 0)
print(f"LibreOffice: ({copies} copies in one run - 1 copy) / {copies - 1}; "
      f"antiword start-up subtracted: {aw_start * 1000:.0f} ms")
print("| file | KB | ours ms | ours MB | LibreOffice ms | LO MB | LO/ours | antiword ms | antiword/ours |")
print("|---|---|---|---|---|---|---|---|---|")
for f in sorted(f for (n, f) in runs if n == "ours"):
    kb = os.path.getsize(os.path.join(sys.argv[2], f)) / 1024
    ours = med("ours", f, 0)
    # The per-file work of each round's pair of invocations, then its median.
    pairs = zip(runs[("lo_many", f)], runs[("lo_one", f)])
    lo = statistics.median((many[0] - one[0]) / (copies - 1) for many, one in pairs)
    aw = med("antiword", f, 0) - aw_start
    print(f"| {f} | {kb:.0f} | {ours * 1000:.0f} | {med('ours', f, 1):.1f} | {lo * 1000:.0f} | "
          f"{med('lo_one', f, 1):.0f} | {lo / max(ours, 0.001):.0f}x | {aw * 1000:.0f} | "
          f"{aw / max(ours, 0.001):.1f}x |")
PY
