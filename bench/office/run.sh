#!/usr/bin/env bash
# The Office text benchmark: makes COUNT (default 10) documents per format with LibreOffice
# headless (.rtf .doc .docx .odt .ott from text, .xls .xlsx .ods .ots from spreadsheets, .ppt .pptx
# .odp .otp from presentations), then reads every format's files with our reader
# (office_text_bench) and with the usual command-line tool for that format, in the same run:
# files per second, MB per second (of input) and peak memory (largest maximum resident set of one
# process, /usr/bin/time). The tools and our reader are run one process per file, as the tools
# are used; our reader is also run once over all the files of a format ("one process"), which
# leaves out the start-up of a process that loads the whole extraction library (PDF and TLS
# libraries included). Needs libreoffice-writer, -calc, -impress and the tools (antiword, catdoc,
# unrtf, odt2txt, docx2txt).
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

# Runs "$@ FILES..." once over every file of an extension; prints seconds and peak KiB.
measure_once() {
  local ext=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" "$work"/out/*."$ext" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/rss")"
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

printf '| format | files | MB | ours, one process: files/s, MB/s, peak MB | ours, process per file: files/s, MB/s, peak MB | tool | tool, process per file: files/s, MB/s, peak MB |\n'
printf '|---|---|---|---|---|---|---|\n'
for ext in rtf doc docx odt ott xls xlsx ods ots ppt pptx odp otp; do
  n=$(ls "$work"/out/*."$ext" | wc -l)
  bytes=$(cat "$work"/out/*."$ext" | wc -c)
  mb=$(echo "$bytes / 1048576" | bc -l)
  read -r osecs opeak < <(measure_once "$ext" "$ours" --quiet)
  once_line=$(printf '%.1f, %.2f, %.1f' "$(echo "$n / $osecs" | bc -l)" \
    "$(echo "$mb / $osecs" | bc -l)" "$(echo "$opeak / 1024" | bc -l)")
  read -r secs peak < <(measure "$ext" "$ours" --quiet)
  ours_line=$(printf '%.1f, %.2f, %.1f' "$(echo "$n / $secs" | bc -l)" \
    "$(echo "$mb / $secs" | bc -l)" "$(echo "$peak / 1024" | bc -l)")
  tool=$(tool_for "$ext")
  if [ -n "$tool" ]; then
    if [ "$tool" = "docx2txt" ]; then
      read -r tsecs tpeak < <(measure "$ext" sh -c 'docx2txt < "$0"')
    else
      # shellcheck disable=SC2086
      read -r tsecs tpeak < <(measure "$ext" $tool)
    fi
    tool_line=$(printf '%s | %.1f, %.2f, %.1f' "$tool" "$(echo "$n / $tsecs" | bc -l)" \
      "$(echo "$mb / $tsecs" | bc -l)" "$(echo "$tpeak / 1024" | bc -l)")
  else
    tool_line="(none) | "
  fi
  printf '| %s | %d | %.2f | %s | %s | %s |\n' "$ext" "$n" "$mb" "$once_line" "$ours_line" "$tool_line"
done
