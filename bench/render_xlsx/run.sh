#!/usr/bin/env bash
# The .xlsx preview benchmark: makes workbooks of 100 to 100,000 cells and one of 500,000 shared
# strings, then in alternating rounds (ROUNDS, default 3) renders each with render_xlsx_bench and
# converts it with LibreOffice's --convert-to html (bench/lo_work.py: how LibreOffice's start-up
# is taken out of its work), with the memory target 3 x unpacked + 20 MB. Then, ours alone: the
# largest grid the cell budget allows, a 256 MiB worksheet running past column 100, and one
# workbook per limit that keeps a hostile file bounded, each with its time, page size and peak
# memory (the target there: under 512 MB). Needs libreoffice-calc.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_xlsx_bench >/dev/null
bench=build/bench/bench/render_xlsx/render_xlsx_bench
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/vemra-xlsx-bench-XXXXXX")}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
[ -f "$work/fault6.xlsx" ] || python3 bench/render_xlsx/make_inputs.py "$work"
python3 bench/lo_work.py --ours "$bench" --work "$work" --rounds "${ROUNDS:-3}" \
  --limit unpacked "$work"/cells*.xlsx "$work"/strings500k.xlsx
printf '%-18s %10s %10s %12s %10s\n' file read_ms write_ms page_bytes peak_MB
for f in maxgrid huge256 fault1 fault2 fault3 fault4 fault5 fault6; do
  out=$(/usr/bin/time -f 'rss %M' "$bench" "$work/$f.xlsx" 2>&1)
  read -r _ read_ms _ write_ms _ bytes <<<"$(grep read_ms <<<"$out")"
  rss=$(grep -o 'rss [0-9]*' <<<"$out" | cut -d' ' -f2)
  printf '%-18s %10s %10s %12s %10d\n' "$f" "$read_ms" "$write_ms" "$bytes" $((rss / 1024))
done
uptime
