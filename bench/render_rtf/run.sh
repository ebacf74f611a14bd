#!/usr/bin/env bash
# The RTF-preview benchmark: makes ten RTF files of 0.1 to 40 MB with pictures and tables, then
# in alternating rounds (ROUNDS, default 3) runs on each file render_rtf_bench (our reader and
# page writer), unrtf --html and LibreOffice's --convert-to html (LO_ROUNDS, default 2, after a
# warm-up that builds its profile). Each program's start-up, measured on an empty RTF file in
# the same rounds, is subtracted from its times. Reports per file the median wall time,
# processor time and peak memory (maximum resident set) of each, and the ratios (measure.py).
# Needs libreoffice-writer and unrtf. BENCH_BIN=<program> runs another build of our side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}
lo_rounds=${LO_ROUNDS:-2}

cmake --preset bench >/dev/null
cmake --build --preset bench --target render_rtf_bench >/dev/null
bin=${BENCH_BIN:-$root/build/bench/bench/render_rtf/render_rtf_bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-rtf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/render_rtf/make_inputs.py" "$work"
python3 "$root/bench/render_rtf/measure.py" "$work" "$bin" "$rounds" "$lo_rounds"
