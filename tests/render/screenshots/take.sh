#!/usr/bin/env bash
# Screenshots of the preview pages of the text, .odt, .odp, .docx, .doc, .rtf, .ppt, .pptx and .xlsx fixtures and the slide and sheet showcases, in
# Chromium (headless) and in WebKitGTK
# under a virtual X server, for a look by eye: bash tests/render/screenshots/take.sh OUT_DIR.
# The pages are written by the render tests (VEMRA_PAGES_DIR), so build render_tests first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
out=$(realpath -m "${1:?usage: take.sh OUT_DIR}")
mkdir -p "$out"
VEMRA_PAGES_DIR="$out" "$root/build/dev/tests/render/render_tests" \
  --gtest_filter='TextFixtures.*:OdfFixtures.*:DocxFixtures.*:DocFixtures.*:RtfFixtures.*:ShowcasePages.*:Word97DrawingFixtures.*:XlsxFixtures.*:OdfDrawFixtures.*:PptxFixtures.*:PptFixtures.*' >/dev/null
cc -O1 -o "$out/webkit_snapshot" "$root/tests/render/screenshots/webkit_snapshot.c" \
  $(pkg-config --cflags --libs webkit2gtk-4.1)
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
for page in "$out"/*.html; do
  name=$(basename "$page" .html)
  chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --screenshot="$out/$name.chromium.png" --window-size=1000,1300 "file://$page" >/dev/null 2>&1
  DISPLAY=":$(cat "$out/display")" NO_AT_BRIDGE=1 "$out/webkit_snapshot" "$page" \
    "$out/$name.webkit.png" 1000
done
# LibreOffice's own rendering of the .docx fixtures, first pages, to set beside ours.
profile=$(mktemp -d "${TMPDIR:-/tmp}/lo-shots-XXXXXX")
for docx in "$root"/tests/fixtures/docx/*.docx; do
  name=$(basename "$docx")
  soffice "-env:UserInstallation=file://$profile" --headless --convert-to pdf --outdir "$out" \
    "$docx" >/dev/null 2>&1 || continue
  pdftoppm -png -r 60 -f 1 -l 3 "$out/${name%.docx}.pdf" "$out/$name.libreoffice"
done
rm -rf "$profile"
# LibreOffice's own rendering of the .xlsx fixtures, to set beside ours.
soffice "-env:UserInstallation=file://$out/lo-profile" --headless --convert-to pdf \
  --outdir "$out/lo-xlsx" "$root"/tests/fixtures/xlsx/*.xlsx >/dev/null 2>&1
for pdf in "$out"/lo-xlsx/*.pdf; do
  pdftoppm -png -r 60 -f 1 -l 2 "$pdf" "$out/$(basename "$pdf" .pdf).xlsx.libreoffice"
done
# LibreOffice's own rendering of the .doc and .rtf fixtures, page by page, to look at beside ours.
soffice "-env:UserInstallation=file://$out/lo-profile" --headless --convert-to pdf \
  --outdir "$out/lo" "$root"/tests/fixtures/doc/*.doc "$root"/tests/fixtures/doc_drawings/*.doc \
  "$root"/tests/fixtures/rtf/*.rtf >/dev/null 2>&1
for pdf in "$out"/lo/*.pdf; do
  pdftoppm -png -r 60 "$pdf" "$out/$(basename "$pdf" .pdf).libreoffice"
done
# LibreOffice's own rendering of the .odp fixtures, slide by slide.
soffice "-env:UserInstallation=file://$out/lo-profile" --headless --convert-to pdf \
  --outdir "$out/lo-odp" "$root"/tests/fixtures/odp/*.odp >/dev/null 2>&1
for pdf in "$out"/lo-odp/*.pdf; do
  pdftoppm -png -r 60 "$pdf" "$out/$(basename "$pdf" .pdf).odp.libreoffice"
done
# LibreOffice's own rendering of the .pptx fixtures, slide by slide.
soffice "-env:UserInstallation=file://$out/lo-profile" --headless --convert-to pdf \
  --outdir "$out/lo-pptx" "$root"/tests/fixtures/pptx/*.pptx >/dev/null 2>&1
for pdf in "$out"/lo-pptx/*.pdf; do
  pdftoppm -png -r 60 "$pdf" "$out/$(basename "$pdf" .pdf).pptx.libreoffice"
done
# LibreOffice's own rendering of the .ppt fixtures, slide by slide.
soffice "-env:UserInstallation=file://$out/lo-profile" --headless --convert-to pdf \
  --outdir "$out/lo-ppt" "$root"/tests/fixtures/ppt/*.ppt >/dev/null 2>&1
for pdf in "$out"/lo-ppt/*.pdf; do
  pdftoppm -png -r 60 "$pdf" "$out/$(basename "$pdf" .pdf).ppt.libreoffice"
done
ls "$out"/*.png
