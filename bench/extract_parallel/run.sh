#!/usr/bin/env bash
# The parallel extraction benchmark: scanning and reading the 4,000-document mix (make_mix.sh,
# kept in build/bench/extract-mix) into a fresh library with one reader and with the default
# number of readers, beside recollindex indexing its own copy of the folder from an empty index,
# in ROUNDS (default 3) alternating rounds with the files in the page cache. Reports the median
# wall time, CPU time and peak memory of each and the ratios the targets name:
#   default readers >= 5x faster than recollindex and >= 3x faster than one reader (8 cores),
#   peak memory <= a quarter of recollindex's.
# Then the peak memory of a pass over ten 150 MB documents, which must stay under the read-ahead
# cap (512 MiB) plus 100 MB. Needs recoll, LibreOffice (for the mix) and GNU time.
#   bench/extract_parallel/run.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-3}

cmake --preset bench >/dev/null
cmake --build --preset bench --target extract_parallel_bench >/dev/null
bench=$root/build/bench/bench/extract_parallel/extract_parallel_bench
mix=$root/build/bench/extract-mix
[ -f "$mix/done" ] || bash "$root/bench/extract_parallel/make_mix.sh" "$mix"

work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-extract-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
docs=$mix/docs
cp -r "$docs" "$work/recoll-docs"
mkdir -p "$work/recoll"
cat >"$work/recoll/recoll.conf" <<CONF
topdirs = $work/recoll-docs
loglevel = 1
CONF
files=$(find "$docs" -type f | wc -l)
mb=$(du -sm --apparent-size "$docs" | cut -f1)

# Warm the page cache for both copies.
find "$docs" "$work/recoll-docs" -type f -exec cat {} + >/dev/null

# Runs a command under GNU time; prints "wall_seconds peak_mb cpu_seconds".
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  awk '{printf "%.2f %.1f %.2f\n", $1, $2 / 1024, $3 + $4}' "$work/time"
}
ours() { # readers
  rm -f "$work"/vemra.db*
  measure "$bench" "$docs" "$work/vemra.db" "$1"
  cp "$work/out" "$work/ours-$1.out"
}
theirs() {
  rm -rf "$work/recoll/xapiandb" "$work/recoll/idxstatus.txt"
  measure recollindex -c "$work/recoll" -z
}
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "mix: $files documents, $mb MB"
: >"$work/one"
: >"$work/default"
: >"$work/recoll.txt"
for round in $(seq "$rounds"); do
  ours 1 >>"$work/one"
  ours 0 >>"$work/default"
  theirs >>"$work/recoll.txt"
  echo "round $round: one reader $(tail -n 1 "$work/one"), default $(tail -n 1 "$work/default"), recollindex $(tail -n 1 "$work/recoll.txt")  (wall s, peak MB, CPU s)"
done
sed 's/^/last pass, one reader: /' "$work/ours-1.out"
sed 's/^/last pass, default readers: /' "$work/ours-0.out"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

col() { cut -d' ' -f"$1" "$2" | median; }
printf '\n| run | wall s (median) | CPU s | peak MB |\n|---|---|---|---|\n'
for name in one default recoll.txt; do
  printf '| %s | %s | %s | %s |\n' "$name" "$(col 1 "$work/$name")" "$(col 3 "$work/$name")" \
    "$(col 2 "$work/$name")"
done | sed -e 's/^| one /| one reader /' -e 's/^| default /| default readers /' \
  -e 's/^| recoll.txt /| recollindex /'
awk -v one="$(col 1 "$work/one")" -v def="$(col 1 "$work/default")" \
  -v rec="$(col 1 "$work/recoll.txt")" -v dpeak="$(col 2 "$work/default")" \
  -v rpeak="$(col 2 "$work/recoll.txt")" 'BEGIN {
  printf "\nrecollindex / default readers, wall: %.1fx (target >= 5)\n", rec / def
  printf "one reader / default readers, wall: %.1fx (target >= 3 on 8 cores)\n", one / def
  printf "default readers peak / recollindex peak: %.2f (target <= 0.25)\n", dpeak / rpeak
}'

# Ten documents of 150 MB: plain text, whose reading holds the most beside the file's bytes.
mkdir -p "$work/large"
python3 - "$work/large" <<'PY'
import sys
line = ("library document search index folder scan text title page report letter " * 4 + "\n").encode()
block = line * (1024 * 1024 // len(line) + 1)
for n in range(10):
    with open(f"{sys.argv[1]}/large{n:02d}.txt", "wb") as f:
        for _ in range(150):
            f.write(block[:1024 * 1024 - 1] + b"\n")
PY
cat "$work/large"/* >/dev/null
read -r lwall lpeak _ < <(measure "$bench" "$work/large" "$work/large.db" 0)
sed 's/^/large pass: /' "$work/out"
printf '\nten 150 MB documents, default readers: %s s, peak %s MB (limit %d MB: the 512 MiB cap plus 100 MB)\n' \
  "$lwall" "$lpeak" "$((512 * 1048576 / 1000000 + 100))"
