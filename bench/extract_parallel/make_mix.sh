#!/usr/bin/env bash
# Makes the extraction benchmark's library in OUT/docs: 4,000 documents of every kind the readers
# know (about 370 MB), from the documents the Office and PDF benchmarks generate, converted with
# LibreOffice, plus plain text and damaged files (make_mix.py). Needs libreoffice-writer, -calc
# and -impress. Usage: make_mix.sh OUT
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rm -rf "$1"
mkdir -p "$1"
# LibreOffice wants its profile as an absolute file URL.
out=$(cd "$1" && pwd)
mkdir -p "$out/src/small" "$out/src/large" "$out/src/pdf" "$out/converted" "$out/profile"

convert() { # extension, filter, sources...
  local ext=$1 filter=$2
  shift 2
  soffice -env:UserInstallation=file://"$out/profile" --headless --convert-to "$ext:$filter" \
    --outdir "$out/converted" "$@" >/dev/null 2>&1
}
python3 "$root/bench/office/make_documents.py" "$out/src/small" 12 small
python3 "$root/bench/office/make_documents.py" "$out/src/large" 4 large
# Distinct names per set, since both sets land in one folder.
for f in "$out/src/large"/*; do mv "$f" "$out/src/large/large-$(basename "$f")"; done
python3 "$root/bench/pdf/make_corpus.py" "$out/src/pdf"
for set in small large; do
  convert rtf "Rich Text Format" "$out/src/$set"/*.fodt
  convert doc "MS Word 97" "$out/src/$set"/*.fodt
  convert docx "MS Word 2007 XML" "$out/src/$set"/*.fodt
  convert odt writer8 "$out/src/$set"/*.fodt
  convert xls "MS Excel 97" "$out/src/$set"/*.fods
  convert xlsx "Calc MS Excel 2007 XML" "$out/src/$set"/*.fods
  convert ods calc8 "$out/src/$set"/*.fods
  convert ppt "MS PowerPoint 97" "$out/src/$set"/*.fodp
  convert pptx "Impress MS PowerPoint 2007 XML" "$out/src/$set"/*.fodp
  convert odp impress8 "$out/src/$set"/*.fodp
  convert pdf writer_pdf_Export "$out/src/$set"/*.fodt
done
convert pdf writer_pdf_Export "$out/src/pdf"/*.fodt
convert pdf impress_pdf_Export "$out/src/pdf"/*.fodp
python3 "$root/bench/extract_parallel/make_mix.py" "$out/converted" "$out/docs"
touch "$out/done"
