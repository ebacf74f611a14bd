#!/usr/bin/env bash
# The OpenDocument text preview benchmark: makes ten .odt files of about 2 to 300 pages, then in
# alternating rounds (ROUNDS, default 3) renders each with render_odt_bench and converts it with
# LibreOffice's --convert-to html (bench/lo_work.py: how LibreOffice's start-up is taken out of
# its work). Reports per file our wall time, conversion work and peak memory, LibreOffice's work
# per copy with its spread, and the ratios. Needs libreoffice-writer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_odt_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-odt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_odt/make_inputs.py "$work" # also builds LibreOffice's profile in $work
python3 bench/lo_work.py --ours build/bench/bench/render_odt/render_odt_bench --work "$work" \
  --rounds "${ROUNDS:-3}" "$work"/doc*.odt
