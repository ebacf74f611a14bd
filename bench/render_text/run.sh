#!/usr/bin/env bash
# The text-preview benchmark: makes a 5 MB plain-text file and a 1 MB Markdown file with
# headings, lists and tables, then in alternating rounds (ROUNDS, default 5) runs
#   - render_text_bench on the text file, beside LibreOffice's --convert-to html of the same file;
#   - render_text_bench on the Markdown file, beside md_html_bench (md4c's bare md_html);
#   - render_text_bench on a generated document of 2,000 paragraphs, 100 tables, 50 pictures.
# It reports medians of the in-process times (the first read and write of a fresh process, and
# the warm median of REPEAT more rounds in the same process), of the whole process (wall) and of
# the peak memory (maximum resident set, /usr/bin/time, measured in separate runs with no
# repeats, as a preview renders a file once), the page sizes, and the ratios.
# LibreOffice runs LO_ROUNDS (default 3) rounds after one warm-up that builds its profile.
# Needs libreoffice-writer and libmd4c-html0-dev.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-5}
lo_rounds=${LO_ROUNDS:-3}

cmake --preset bench >/dev/null
cmake --build --preset bench --target render_text_bench md_html_bench >/dev/null
bin=$root/build/bench/bench/render_text
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-text-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_text/make_inputs.py" "$work"
log=$work/log
: >"$log"

# measure NAME COMMAND...: one run; appends "NAME wall_s maxrss_kb <program output>" to the log.
measure() {
  local name=$1
  shift
  local out
  out=$(/usr/bin/time -f "TIME %e %M" "$@" 2>"$work/time" || true)
  echo "$name $(grep '^TIME' "$work/time" | cut -d' ' -f2-3) $out" >>"$log"
}
lo() {
  soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to html \
    --outdir "$work/lo" "$work/text.txt" >/dev/null 2>&1
}
lo # warm-up: builds the profile
for ((i = 0; i < rounds; i++)); do
  measure ours_text "$bin/render_text_bench" text "$work/text.txt" 0
  if ((i < lo_rounds)); then
    measure libreoffice_text bash -c "$(declare -f lo); work=$work; lo; stat -c 'output_bytes %s' $work/lo/text.html"
  fi
  measure ours_markdown "$bin/render_text_bench" markdown "$work/doc.md" 0
  measure md_html "$bin/md_html_bench" "$work/doc.md" 0
  measure ours_model "$bin/render_text_bench" model 0
  measure ours_text_warm "$bin/render_text_bench" text "$work/text.txt" 5
  measure ours_markdown_warm "$bin/render_text_bench" markdown "$work/doc.md" 5
  measure md_html_warm "$bin/md_html_bench" "$work/doc.md" 5
  measure ours_model_warm "$bin/render_text_bench" model 5
done
echo "inputs: text.txt $(stat -c %s "$work/text.txt") bytes, doc.md $(stat -c %s "$work/doc.md") bytes"
python3 - "$log" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    name, wall, rss = parts[0], float(parts[1]), int(parts[2])
    fields = dict(zip(parts[3::2], parts[4::2]))
    rows.setdefault(name, []).append((wall, rss, fields))
def med(name, key):
    values = [float(f[key]) for _, _, f in rows[name] if key in f]
    return statistics.median(values) if values else float("nan")
summary = {}
for name, runs in rows.items():
    wall = statistics.median(r[0] for r in runs)
    rss = statistics.median(r[1] for r in runs) / 1024
    summary[name] = wall
    extra = " ".join(f"{k}={med(name, k):.1f}" for k in ("read_ms", "write_ms", "convert_ms",
                                                          "warm_total_ms", "warm_convert_ms",
                                                          "output_bytes")
                     if any(k in f for _, _, f in runs))
    print(f"{name:18} runs={len(runs)} wall={wall * 1000:.0f} ms peak_rss={rss:.1f} MB {extra}")
if "libreoffice_text" in summary:
    print(f"LibreOffice / ours (text, wall): {summary['libreoffice_text'] / summary['ours_text']:.1f}x")
ours_md = med("ours_markdown", "read_ms") + med("ours_markdown", "write_ms")
print(f"ours / md_html (Markdown, first conversion in a fresh process): "
      f"{ours_md / med('md_html', 'convert_ms'):.2f}x; (warm, same process): "
      f"{med('ours_markdown_warm', 'warm_total_ms') / med('md_html_warm', 'warm_convert_ms'):.2f}x; "
      f"(whole process, wall): {summary['ours_markdown'] / summary['md_html']:.2f}x")
PY
