#!/usr/bin/env bash
# The .pptx preview benchmark: makes ten decks of 2 to 1000 slides (titles and bullets from the
# master's placeholders, tables, pictures, a slide-number field) and one of 1000 slides sharing
# a 2 MiB master logo, then in alternating rounds (ROUNDS, default 3) reads each with
# render_pptx_bench, writing every slide's page, and converts it with LibreOffice's
# --convert-to html (bench/lo_work.py: how LibreOffice's start-up is taken out of its work).
# Reports per file the unpacked size, our wall time, conversion work and peak memory against the
# memory target (3 x unpacked + 20 MB), LibreOffice's work per copy with its spread, and the
# ratios. Needs libreoffice-impress.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_pptx_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-pptx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_pptx/make_inputs.py "$work"
python3 bench/lo_work.py --ours build/bench/bench/render_pptx/render_pptx_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --limit unpacked "$work"/*.pptx
