#!/usr/bin/env bash
# The OpenDocument presentation preview benchmark: makes ten presentations of 2 to 2000 pages
# (pictures, tables, text, master-page shapes) and one of 2000 pages sharing a master-page logo,
# then in alternating rounds (ROUNDS, default 3) reads each once and writes every slide's page
# with render_odp_bench, and converts it with LibreOffice's --convert-to html (bench/lo_work.py:
# how LibreOffice's start-up is taken out of its work). Needs libreoffice-impress.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_odp_bench -j3 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-odp-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_odp/make_inputs.py "$work"
python3 bench/lo_work.py --ours build/bench/bench/render_odp/render_odp_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --limit unpacked "$work"/*.odp
