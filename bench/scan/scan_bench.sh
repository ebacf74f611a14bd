#!/usr/bin/env bash
# The scan benchmark: builds the 10,000-document tree (about 1 GB, fixed seed) in a temporary
# folder, then measures side by side, with the files in the page cache for all three:
#   b3sum --num-threads 1 over every file (the reference),
#   a first scan into an empty library, and a rescan with nothing changed,
# each with its wall time as a whole process, files and MB per second and peak memory
# (/usr/bin/time -v).
# Targets: first scan <= 1.5 x b3sum; rescan <= 5 % of the first scan; peak memory < 200 MB.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

cmake --preset bench >/dev/null
cmake --build --preset bench --target scan_bench >/dev/null
bench=$root/build/bench/bench/scan/scan_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-scan-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"
python3 "$root/bench/scan/make_tree.py" "$tree"

list=$work/files
find "$tree" -type f -print0 | sort -z >"$list"
files=$(tr -cd '\0' <"$list" | wc -c)
bytes=$(xargs -0 stat -c %s <"$list" | awk '{s += $1} END {print s}')

# Warm the page cache so that every measurement reads from memory.
xargs -0 cat <"$list" >/dev/null

# Runs a command under /usr/bin/time; prints "seconds peak_mb".
measure() {
  local out=$work/time.txt
  /usr/bin/time -v -o "$out" "$@" >"$work/stdout.txt"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out")
  # Elapsed is [h:]m:ss.ss
  echo "$wall" | awk -F: -v rss="$rss" '{s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f %.1f\n", s, rss / 1024}'
}

report() {
  local name=$1 seconds=$2 peak=$3
  awk -v n="$name" -v s="$seconds" -v p="$peak" -v f="$files" -v b="$bytes" \
    'BEGIN {printf "%-22s %8.3f s %9.0f files/s %8.1f MB/s  peak %6.1f MB\n", n, s, f / s, b / 1e6 / s, p}'
}

read -r b3_s b3_mb < <(measure bash -c "xargs -0 b3sum --num-threads 1 <'$list' >/dev/null")
read -r first_s first_mb < <(measure "$bench" "$tree" "$work/vemra.db")
first_out=$(cat "$work/stdout.txt")
read -r again_s again_mb < <(measure "$bench" "$tree" "$work/vemra.db")
again_out=$(cat "$work/stdout.txt")

echo "tree: $files files, $bytes bytes"
report "b3sum --num-threads 1" "$b3_s" "$b3_mb"
report "first scan" "$first_s" "$first_mb"
report "rescan, no change" "$again_s" "$again_mb"
# The program's own figures: its counts, and the time of scan_folder alone (without start-up).
echo "first scan, in the program: $(echo "$first_out" | tr '\n' ' ')"
echo "rescan, in the program:     $(echo "$again_out" | tr '\n' ' ')"
awk -v b="$b3_s" -v f="$first_s" -v a="$again_s" -v p1="$first_mb" -v p2="$again_mb" 'BEGIN {
  printf "first scan / b3sum: %.2f (target <= 1.5)\n", f / b
  printf "rescan / first scan: %.1f %% (target <= 5 %%)\n", 100 * a / f
  m = p1 > p2 ? p1 : p2
  printf "peak memory: %.1f MB (target < 200 MB)\n", m
}'
