#!/usr/bin/env bash
# The .doc pictures-and-tables preview benchmark: makes three .doc files of 200 pictures and 50
# tables (pictures of 16, 96 and 320 pixels a side), then in alternating rounds (ROUNDS, default
# 3) renders each with render_doc_pictures_bench and converts it with LibreOffice's --convert-to
# html, through the shared LibreOffice measure (bench/lo_work.py: K copies in one run less one
# copy). Reports per file our wall time, conversion work and peak memory against the memory
# target (2x the file size plus 30 MB), LibreOffice's work per copy with its spread, and the
# ratios; then the drawing layer's own time, apart. Needs libreoffice-writer and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_doc_pictures_bench >/dev/null
bin=$root/build/bench/bench/render_doc_pictures/render_doc_pictures_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-doc-pictures-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_doc_pictures/make_inputs.py "$work"
python3 bench/lo_work.py --ours "$bin" --work "$work" --rounds "${ROUNDS:-3}" --limit pictures \
  "$work"/pictures*.doc
# The drawing layer alone (records, blip store, anchors), which the render above includes.
for f in "$work"/pictures*.doc; do
  printf '%s drawing layer: %s\n' "$(basename "$f")" "$("$bin" --drawing "$f" | tr '\n' ' ')"
done
