#!/usr/bin/env bash
# The Office text benchmark: makes COUNT (default 10) documents per format with LibreOffice
# headless (.rtf .doc .docx .odt .ott from text, .xls .xlsx .ods .ots from spreadsheets, .ppt .pptx
# .odp .otp from presentations), then reads every format's files, one process per file, with our
# reader (office_text_bench) and with the usual command-line tool for that format, in the same
# run: files per second, MB per second (of input) and peak memory (largest maximum resident set
# of one process, /usr/bin/time). Needs libreoffice-writer, -calc, -impress and the tools
# (antiword, catdoc, unrtf, odt2txt, docx2txt).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
count=${COUNT:-10}

cmake --preset bench >/dev/null
cmake --build --preset bench --target office_text_bench >/dev/null
ours=$root/build/bench/bench/office/office_text_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-office-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out" "$work/profile"
python3 "$root/bench/office/make_documents.py" "$work/src" "$count"
convert() {  # extension, filter, sources...
  local ext=$1 filter=$2
  shift 2
  soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to "$ext:$filter" \
    --outdir "$work/out" "$@" >/dev/null 2>&1
}
convert rtf "Rich Text Format" "$work"/src/*.fodt
convert doc "MS Word 97" "$work"/src/*.fodt
convert docx "MS Word 2007 XML" "$work"/src/*.fodt
convert odt writer8 "$work"/src/*.fodt
convert ott writer8_template "$work"/src/*.fodt
convert xls "MS Excel 97" "$work"/src/*.fods
convert xlsx "Calc MS Excel 2007 XML" "$work"/src/*.fods
convert ods calc8 "$work"/src/*.fods
convert ots calc8_template "$work"/src/*.fods
convert ppt "MS PowerPoint 97" "$work"/src/*.fodp
convert pptx "Impress MS PowerPoint 2007 XML" "$work"/src/*.fodp
convert odp impress8 "$work"/src/*.fodp
convert otp impress8_template "$work"/src/*.fodp

# Warm the page cache.
cat "$work"/out/* >/dev/null

# Runs "$@ FILE" for every file of an extension, one process each; prints seconds and peak KiB.
measure() {
  local ext=$1
  shift
  local peak=0 start end
  start=$(date +%s.%N)
  for f in "$work"/out/*."$ext"; do
    /usr/bin/time -f %M -o "$work/rss" "$@" "$f" >/dev/null 2>&1 || true
    local rss
    rss=$(tail -n 1 "$work/rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $peak"
}

tool_for() {
  case $1 in
    doc) echo "antiword" ;;
    ppt) echo "catppt" ;;
    xls) echo "xls2csv" ;;
    rtf) echo "unrtf --text" ;;
    odt | ott | ods | ots | odp | otp) echo "odt2txt" ;;
    docx) echo "docx2txt" ;;
    *) echo "" ;;
  esac
}

printf '| format | files | MB | ours files/s | ours MB/s | ours peak MB | tool | tool files/s | tool MB/s | tool peak MB |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for ext in rtf doc docx odt ott xls xlsx ods ots ppt pptx odp otp; do
  n=$(ls "$work"/out/*."$ext" | wc -l)
  bytes=$(cat "$work"/out/*."$ext" | wc -c)
  mb=$(echo "$bytes / 1048576" | bc -l)
  read -r secs peak < <(measure "$ext" "$ours" --quiet)
  ours_line=$(printf '%.1f | %.2f | %.1f' "$(echo "$n / $secs" | bc -l)" \
    "$(echo "$mb / $secs" | bc -l)" "$(echo "$peak / 1024" | bc -l)")
  tool=$(tool_for "$ext")
  if [ -n "$tool" ]; then
    if [ "$tool" = "docx2txt" ]; then
      read -r tsecs tpeak < <(measure "$ext" sh -c 'docx2txt < "$0"')
    else
      # shellcheck disable=SC2086
      read -r tsecs tpeak < <(measure "$ext" $tool)
    fi
    tool_line=$(printf '%s | %.1f | %.2f | %.1f' "$tool" "$(echo "$n / $tsecs" | bc -l)" \
      "$(echo "$mb / $tsecs" | bc -l)" "$(echo "$tpeak / 1024" | bc -l)")
  else
    tool_line="(none) | | |"
  fi
  printf '| %s | %d | %.2f | %s | %s |\n' "$ext" "$n" "$mb" "$ours_line" "$tool_line"
done
