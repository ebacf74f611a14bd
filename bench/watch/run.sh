#!/usr/bin/env bash
# The watch benchmark: builds a 10,000-document text tree (fixed seed) in a temporary folder,
# then runs watch_bench on it once per round: the first scan, quiet rescans of the unchanged
# folder, and 20 documents written into watched sub-folders (write to searchable, write to rescan
# finished). There is no outside reference for a watcher: the rescan is measured against the
# first scan of the same run.
# Targets: a saved document searchable within 1 s of its write (400 ms quiet window included);
# one quiet rescan under 5 % of the first scan.
#   bench/watch/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${1:-1}

cmake --preset bench >/dev/null
cmake --build --preset bench --target watch_bench >/dev/null
bench=$root/build/bench/bench/watch/watch_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-watch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/watch/make_tree.py" "$work/tree"
# Warm the page cache so that the first scan reads from memory like the rescans.
find "$work/tree" -type f -exec cat {} + >/dev/null

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  rm -rf "$work/tree"/*/*/bench-*.txt "$work/data"
  mkdir -p "$work/data"
  "$bench" "$work/tree" "$work/data"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
