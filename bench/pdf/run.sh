#!/usr/bin/env bash
# PDF text benchmark: our reader (one thread) against pdftotext on the same PDFs in the same run,
# pages per second and peak memory of each. Needs LibreOffice (libreoffice-writer, -impress),
# fonts-dejavu-core, fonts-noto-cjk, poppler-utils and GNU time; the PDFs are made once and kept
# in build/bench/pdf-corpus. Run from anywhere: bash bench/pdf/run.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target pdf_text_bench >/dev/null
tool=build/bench/bench/pdf/pdf_text_bench
corpus=build/bench/pdf-corpus
if [ ! -f "$corpus/done" ]; then
  rm -rf "$corpus" && mkdir -p "$corpus/src"
  python3 bench/pdf/make_corpus.py "$corpus/src"
  (cd "$corpus" && soffice --headless --norestore --convert-to pdf src/*.fod? >/dev/null 2>&1)
  touch "$corpus/done"
fi
mapfile -t files < <(ls "$corpus"/*.pdf)
pages=0
for f in "${files[@]}"; do
  pages=$((pages + $(pdfinfo "$f" | awk '/^Pages:/ {print $2}')))
done
echo "corpus: ${#files[@]} PDFs, $pages pages"

# Warm the page cache so both readers see the files in memory.
cat "${files[@]}" >/dev/null

now() { date +%s.%N; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

start=$(now)
"$tool" "${files[@]}" >/dev/null
ours=$(echo "$(now) - $start" | bc)
ours_peak_all=$(peak "$tool" "${files[@]}")
ours_peak=0
for f in "${files[@]}"; do
  k=$(peak "$tool" "$f"); [ "$k" -gt "$ours_peak" ] && ours_peak=$k
done

start=$(now)
for f in "${files[@]}"; do pdftotext -q "$f" /dev/null; done
theirs=$(echo "$(now) - $start" | bc)
theirs_peak=0
for f in "${files[@]}"; do
  k=$(peak pdftotext -q "$f" /dev/null); [ "$k" -gt "$theirs_peak" ] && theirs_peak=$k
done

printf 'vemra-pdf: %.3f s, %.0f pages/s, peak %s KiB per file (%s KiB for all files in one process)\n' \
  "$ours" "$(echo "$pages / $ours" | bc -l)" "$ours_peak" "$ours_peak_all"
printf 'pdftotext: %.3f s, %.0f pages/s, peak %s KiB per file\n' \
  "$theirs" "$(echo "$pages / $theirs" | bc -l)" "$theirs_peak"
