#!/usr/bin/env bash
# The sheet, slide and number-format benchmark: ROUNDS (default 5) rounds of each mode in a
# fresh process; medians of the in-process figures, of the wall time and of the peak memory
# (maximum resident set, /usr/bin/time). There is no reference program: the targets are
# absolute (the 100,000-cell sheet written in under 150 ms, 5 million General and fixed
# format_number calls per second).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_sheets_bench >/dev/null
bin=$root/build/bench/bench/render_sheets/render_sheets_bench
log=$(mktemp)
trap 'rm -f "$log" "$log.time"' EXIT
for ((i = 0; i < rounds; i++)); do
  for mode in sheet slides formats; do
    out=$(/usr/bin/time -f "TIME %e %M" "$bin" "$mode" 2>"$log.time")
    echo "$mode $(grep '^TIME' "$log.time" | cut -d' ' -f2-3) $out" >>"$log"
  done
done
python3 - "$log" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    rows.setdefault(parts[0], []).append(parts[1:])
for name, runs in rows.items():
    wall = statistics.median(float(r[0]) for r in runs) * 1000
    rss = statistics.median(int(r[1]) for r in runs) / 1024
    keys = runs[0][2::2]
    extra = " ".join(f"{k}={statistics.median(float(r[2 + 2 * i + 1]) for r in runs):.1f}"
                     for i, k in enumerate(keys))
    print(f"{name:8} runs={len(runs)} wall={wall:.0f} ms peak_rss={rss:.1f} MB {extra}")
PY
