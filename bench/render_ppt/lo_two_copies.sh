#!/usr/bin/env bash
# LibreOffice's work on one long presentation when bench/lo_work.py's K copies (at least four)
# would take too long: LibreOffice spends some four minutes on each copy of a 2000-slide .ppt,
# so here its work is one invocation converting two copies less one converting one copy, beside
# our reader and page writer on the same file: lo_two_copies.sh FILE.ppt SCRATCH_DIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
file=$1
work=$2
mkdir -p "$work/copies" "$work/out"
name=$(basename "$file" .ppt)
cp "$file" "$work/copies/$name-1.ppt"
cp "$file" "$work/copies/$name-2.ppt"
lo() { soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to html \
  --outdir "$work/out" "$@" >/dev/null 2>&1; rm -rf "$work/out"; mkdir -p "$work/out"; }
lo "$root/tests/fixtures/ppt/text_slides.ppt" # builds the profile, not measured
now() { date +%s.%N; }
t0=$(now); /usr/bin/time -f %M -o "$work/peak" bash -c "$(declare -f lo); work='$work'; lo '$work/copies/$name-1.ppt'"; t1=$(now)
lo "$work/copies/$name-1.ppt" "$work/copies/$name-2.ppt"; t2=$(now)
ours=$(/usr/bin/time -f "peak_kb %M" "$root/build/bench/bench/render_ppt/render_ppt_bench" "$file" 2>&1 | tr '\n' ' ')
echo "$name bytes $(stat -c %s "$file") lo_one_s $(echo "$t1 - $t0" | bc)" \
  "lo_work_s $(echo "($t2 - $t1) - ($t1 - $t0)" | bc) lo_peak_kb $(cat "$work/peak") ours: $ours" \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
