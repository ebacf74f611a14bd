#!/usr/bin/env bash
# The PowerPoint 97-2003 preview benchmark: makes ten .ppt files of 2 to 2000 slides (text, a
# table, pictures, a shaded shape) and one of 2000 slides sharing a master logo, then in
# alternating rounds (ROUNDS, default 3) renders each with render_ppt_bench (our reader and the
# page writer, every slide) and converts it with LibreOffice's --convert-to html (bench/lo_work.py:
# how LibreOffice's start-up is taken out of its work). Reports per file our wall time,
# conversion work and peak memory against 3 x the file size + 20 MB, LibreOffice's work per copy
# with its spread, and the ratios. Needs libreoffice-impress. LibreOffice takes minutes on each
# copy of the 1000- and 2000-slide files, so their four copies alone run for an hour;
# ONLY_SHORT=1 leaves them out, for lo_two_copies.sh to measure with two copies.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_ppt_bench -j3 >/dev/null
work=${VEMRA_BENCH_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/vemra-ppt-bench-XXXXXX")}
[ -n "${VEMRA_BENCH_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
ls "$work"/ppt2000.ppt >/dev/null 2>&1 || python3 bench/render_ppt/make_inputs.py "$work"
files=("$work"/ppt*.ppt "$work"/logo2000.ppt)
[ -z "${ONLY_SHORT:-}" ] || files=("$work"/ppt0[0-5]*.ppt)
python3 bench/lo_work.py --ours build/bench/bench/render_ppt/render_ppt_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --limit size "${files[@]}"
