#!/usr/bin/env bash
# The .xls preview benchmark: makes .xls files of 100 to 100,000 cells (and the large cases of
# make_inputs.py), then in alternating rounds (ROUNDS, default 3) renders each with
# render_xls_bench and converts it with LibreOffice's --convert-to html (bench/lo_work.py: how
# LibreOffice's start-up is taken out of its work). Reports per file our wall time, conversion
# work and peak memory against the memory target, LibreOffice's work per copy with its spread,
# and the ratios. Needs libreoffice-calc.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_xls_bench -j3 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-xls-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_xls/make_inputs.py "$work"
python3 bench/lo_work.py --ours build/bench/bench/render_xls/render_xls_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --limit size "$work"/*.xls
