#!/usr/bin/env bash
# The Office text benchmark: makes two sets of COUNT (default 10) documents per format with
# LibreOffice headless (.rtf .doc .docx .odt .ott from text, .xls .xlsx .ods .ots from
# spreadsheets, .ppt .pptx .odp .otp from presentations): "small" ones of a few pages, so that
# process start-up counts, and "large" ones of a few hundred KB to a few MB, so that reading does.
# Then it reads every format's files with our reader and with the usual command-line tool for that
# format, in the same run: files per second, MB per second (of input)
# and peak memory (largest maximum resident set of one process, /usr/bin/time). The tools and our
# reader are run one process per file, as the tools are used; our reader is also run once over all
# the files of a format ("one process"), which leaves out process start-up. Our reader is
# office_text_bench for the ZIP-based formats and legacy_office_text_bench, the same readers
# without libzip (and the libcrypto it loads), for RTF and the Office 97-2003 formats, as each tool
# loads only what its formats need (bench/office/CMakeLists.txt). Each figure is the
# fastest of ROUNDS (default 3) runs, so that a busy machine disturbs it less. A tool that takes
# longer than LIMIT (default 20) seconds on one file is stopped there (odt2txt takes minutes on
# large spreadsheets); its figures are then marked "<", as upper bounds. WORK=DIR keeps the
# documents in DIR and reuses them on the next run. Needs libreoffice-writer, -calc, -impress and
# the tools (antiword, catdoc, unrtf, odt2txt, docx2txt).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
count=${COUNT:-10}
rounds=${ROUNDS:-3}
limit=${LIMIT:-20}

cmake --preset bench >/dev/null
cmake --build --preset bench --target office_text_bench legacy_office_text_bench >/dev/null
programs=$root/build/bench/bench/office

if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-office-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

convert() { # set, extension, filter, sources...
  local set=$1 ext=$2 filter=$3
  shift 3
  soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to "$ext:$filter" \
    --outdir "$work/out/$set" "$@" >/dev/null 2>&1
}
for set in small large; do
  [ -f "$work/out/$set/.done" ] && continue
  rm -rf "$work/src/$set" "$work/out/$set"
  mkdir -p "$work/src/$set" "$work/out/$set" "$work/profile"
  python3 "$root/bench/office/make_documents.py" "$work/src/$set" "$count" "$set"
  convert "$set" rtf "Rich Text Format" "$work/src/$set"/*.fodt
  convert "$set" doc "MS Word 97" "$work/src/$set"/*.fodt
  convert "$set" docx "MS Word 2007 XML" "$work/src/$set"/*.fodt
  convert "$set" odt writer8 "$work/src/$set"/*.fodt
  convert "$set" ott writer8_template "$work/src/$set"/*.fodt
  convert "$set" xls "MS Excel 97" "$work/src/$set"/*.fods
  convert "$set" xlsx "Calc MS Excel 2007 XML" "$work/src/$set"/*.fods
  convert "$set" ods calc8 "$work/src/$set"/*.fods
  convert "$set" ots calc8_template "$work/src/$set"/*.fods
  convert "$set" ppt "MS PowerPoint 97" "$work/src/$set"/*.fodp
  convert "$set" pptx "Impress MS PowerPoint 2007 XML" "$work/src/$set"/*.fodp
  convert "$set" odp impress8 "$work/src/$set"/*.fodp
  convert "$set" otp impress8_template "$work/src/$set"/*.fodp
  touch "$work/out/$set/.done"
done

# Warm the page cache.
cat "$work"/out/*/* >/dev/null

# The fastest of `rounds` runs of a command that prints "seconds peak-KiB stopped"; a run in
# which a file was stopped is not repeated.
fastest() {
  local best="" line
  for _ in $(seq "$rounds"); do
    line=$("$@")
    if [ -z "$best" ] || [ "$(echo "${line%% *} < ${best%% *}" | bc -l)" = 1 ]; then
      best=$line
    fi
    [ "${line##* }" = 1 ] && break
  done
  echo "$best"
}

# Runs "$@ FILE" for every file of a set and extension, one process each, each for at most
# `limit` seconds; prints seconds, peak KiB and 1 when a file was stopped (else 0).
measure() {
  local dir=$1 ext=$2
  shift 2
  local peak=0 stopped=0 start end rss code
  start=$(date +%s.%N)
  for f in "$dir"/*."$ext"; do
    code=0
    /usr/bin/time -f %M -o "$work/rss" timeout "$limit" "$@" "$f" >/dev/null 2>&1 || code=$?
    [ "$code" = 124 ] && stopped=1
    rss=$(tail -n 1 "$work/rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $peak $stopped"
}

# Runs "$@ FILES..." once over every file of a set and extension; prints seconds and peak KiB.
measure_once() {
  local dir=$1 ext=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" "$dir"/*."$ext" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/rss") 0"
}

ours_for() {
  case $1 in
    rtf | doc | xls | ppt) echo "$programs/legacy_office_text_bench" ;;
    *) echo "$programs/office_text_bench" ;;
  esac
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

# files/s, MB/s, peak MB of `n` files of `mb` MB read in `secs` seconds with `peak` KiB at most;
# rates marked "<" when a file was stopped at the limit.
figures() {
  local n=$1 mb=$2 secs=$3 peak=$4 stopped=$5 mark=""
  [ "$stopped" = 1 ] && mark="<"
  printf '%s%.1f, %s%.2f, %.1f' "$mark" "$(echo "$n / $secs" | bc -l)" "$mark" \
    "$(echo "$mb / $secs" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
}

printf '| format | set | files | MB | ours, one process: files/s, MB/s, peak MB | ours, process per file: files/s, MB/s, peak MB | tool | tool, process per file: files/s, MB/s, peak MB |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for set in small large; do
  dir=$work/out/$set
  for ext in rtf doc docx odt ott xls xlsx ods ots ppt pptx odp otp; do
    n=$(ls "$dir"/*."$ext" | wc -l)
    bytes=$(cat "$dir"/*."$ext" | wc -c)
    mb=$(echo "$bytes / 1048576" | bc -l)
    ours=$(ours_for "$ext")
    read -r osecs opeak ostopped < <(fastest measure_once "$dir" "$ext" "$ours" --quiet)
    read -r secs peak stopped < <(fastest measure "$dir" "$ext" "$ours" --quiet)
    tool=$(tool_for "$ext")
    if [ -n "$tool" ]; then
      if [ "$tool" = "docx2txt" ]; then
        read -r tsecs tpeak tstopped < <(fastest measure "$dir" "$ext" sh -c 'docx2txt < "$0"')
      else
        # shellcheck disable=SC2086
        read -r tsecs tpeak tstopped < <(fastest measure "$dir" "$ext" $tool)
      fi
      tool_line="$tool | $(figures "$n" "$mb" "$tsecs" "$tpeak" "$tstopped")"
    else
      tool_line="(none) | "
    fi
    printf '| %s | %s | %d | %.2f | %s | %s | %s |\n' "$ext" "$set" "$n" "$mb" \
      "$(figures "$n" "$mb" "$osecs" "$opeak" "$ostopped")" \
      "$(figures "$n" "$mb" "$secs" "$peak" "$stopped")" "$tool_line"
  done
done
