#!/usr/bin/env bash
# The Word 97-2003 preview benchmark: makes ten .doc files of about 2 to 300 pages, then in
# alternating rounds (ROUNDS, default 3) renders each with render_doc_bench (our reader and page
# writer), converts it with LibreOffice's --convert-to html (bench/lo_work.py: how LibreOffice's
# start-up is taken out of its work) and extracts its text with antiword, whose start-up on a
# one-line document is subtracted. Reports per file our wall time, conversion work and peak
# memory, LibreOffice's work per copy with its spread, antiword's time, and the ratios.
# Needs libreoffice-writer and antiword.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target render_doc_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-doc-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/render_doc/make_inputs.py "$work" # also builds LibreOffice's profile in $work
printf '<?xml version="1.0"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text><text:p>x</text:p></office:text></office:body></office:document>' >"$work/empty.fodt"
soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to "doc:MS Word 97" \
  --outdir "$work" "$work/empty.fodt" >/dev/null 2>&1
python3 bench/lo_work.py --ours build/bench/bench/render_doc/render_doc_bench --work "$work" \
  --rounds "${ROUNDS:-3}" --tool antiword --tool-empty "$work/empty.doc" "$work"/doc*.doc
