#!/usr/bin/env bash
# The RTF-preview benchmark: makes ten RTF files of 0.1 to 40 MB with pictures and tables, then
# in alternating rounds (ROUNDS, default 3) renders each with render_rtf_bench (our reader and
# page writer), converts it with LibreOffice's --convert-to html (bench/lo_work.py: how
# LibreOffice's start-up is taken out of its work) and with unrtf --html, whose start-up on an
# empty file is subtracted. Reports per file our wall time, conversion work and peak memory
# against the target (3 x the file size + 20 MB), LibreOffice's work per copy with its spread,
# unrtf's time, and the ratios. Needs libreoffice-writer and unrtf. BENCH_BIN=<program> runs
# another build of our side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_rtf_bench >/dev/null
bin=${BENCH_BIN:-$root/build/bench/bench/render_rtf/render_rtf_bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-rtf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_rtf/make_inputs.py "$work"
python3 bench/lo_work.py --ours "$bin" --work "$work" --rounds "${ROUNDS:-3}" --limit size \
  --tool "unrtf --html" --tool-empty "$work/empty.rtf" "$work"/doc_*.rtf
