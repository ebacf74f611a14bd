#!/usr/bin/env bash
# The .docx preview benchmark: makes ten .docx files of about 2 to 300 pages (tables, pictures,
# lists, header and footer), then in alternating rounds (ROUNDS, default 3) renders each with
# render_docx_bench and converts it with LibreOffice's --convert-to html (bench/lo_work.py: how
# LibreOffice's start-up is taken out of its work). Reports per file the unpacked size, our wall
# time, conversion work and peak memory against the memory target (3 x unpacked + 20 MB),
# LibreOffice's work per copy with its spread, and the ratios. Needs libreoffice-writer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_docx_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-docx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_docx/make_inputs.py "$work"
python3 bench/lo_work.py --ours build/bench/bench/render_docx/render_docx_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --limit unpacked "$work"/doc*.docx
