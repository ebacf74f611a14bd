#!/usr/bin/env bash
# The scan benchmark: builds the 10,000-document tree (about 1 GB, fixed seed) in a temporary
# folder, then measures in alternating rounds, with the files in the page cache for all:
#   b3sum --num-threads 1 over every file (the reference), and the same with --no-mmap (on some
#   virtual machines mapping each file costs b3sum far more than reading it),
#   a first scan into an empty library, and a rescan of it with nothing changed,
# each as a whole process under /usr/bin/time (wall time, processor time and peak memory), and
# /bin/true the same way, which is what the measuring itself costs (a subshell, time and an exec:
# about 10 ms here). Every command runs pinned to the same cores (CORES, taskset's list; by default
# the machine's last two, since the scan writes its batches on a second thread while it hashes).
# It prints every round, the median of each, their ratios and the load before and after.
# Targets: first scan <= 1.0 x b3sum; rescan <= 5 % of the first scan; peak memory < 200 MB.
# The rescan's own reference is metadata_floor, the least a rescan of the folder can cost here
# (the stored rows read on one thread while the other reads every file's metadata, then both
# read): it is run after each rescan, on its own clock, and set beside the rescan's.
# The application rescans inside its running process, with the library already open; so the
# rescan is judged on the program's own clock, from opening the library to closing it, against the
# first scan's scan_folder alone (its library's creation left out), and the whole-process ratios
# are printed beside it.
#
#   ROUNDS=9 CORES=6,7 bash bench/scan/run.sh   (ROUNDS defaults to 5, at least 3; a first
#                                               argument sets it too; CORES= runs unpinned;
#                                               TREE and BENCH below)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${1:-${ROUNDS:-5}}
if [ "$rounds" -lt 3 ]; then
  echo "at least 3 rounds" >&2
  exit 2
fi

cores=${CORES-$(($(nproc) - 2)),$(($(nproc) - 1))}
if [ "$(nproc)" -lt 2 ]; then cores=${CORES-0}; fi
pin=()
if [ -n "$cores" ]; then pin=(taskset -c "$cores"); fi

# BENCH names another scan_bench to measure (an earlier build, say) instead of building this one;
# FLOOR the same for metadata_floor.
targets=()
[ -n "${BENCH:-}" ] || targets+=(scan_bench)
[ -n "${FLOOR:-}" ] || targets+=(metadata_floor)
if [ ${#targets[@]} -gt 0 ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j4 --target "${targets[@]}" >/dev/null
fi
bench=${BENCH:-$root/build/bench/bench/scan/scan_bench}
floor=${FLOOR:-$root/build/bench/bench/scan/metadata_floor}

work=$(mktemp -d "${TMPDIR:-/tmp}/vemra-scan-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# TREE names a tree that make_tree.py built before, to be used as it is.
if [ -n "${TREE:-}" ]; then
  tree=$TREE
else
  tree=$work/tree
  mkdir -p "$tree"
  python3 "$root/bench/scan/make_tree.py" "$tree"
fi

list=$work/files
find "$tree" -type f -print0 | sort -z >"$list"
files=$(tr -cd '\0' <"$list" | wc -c)
bytes=$(xargs -0 stat -c %s <"$list" | awk '{s += $1} END {print s}')

# Warm the page cache so that every measurement reads from memory.
xargs -0 cat <"$list" >/dev/null

# Runs a command under /usr/bin/time, pinned; prints "seconds peak_mb cpu_seconds". The wall time
# is taken around it in microseconds (time's own has hundredths, too coarse for a rescan of tens
# of milliseconds); the processor time is user and system time together.
measure() {
  local out=$work/time.txt
  local begin=$EPOCHREALTIME
  "${pin[@]}" /usr/bin/time -v -o "$out" "$@" >"$work/stdout.txt"
  local end=$EPOCHREALTIME
  awk -F': ' -v b="$begin" -v e="$end" '
    /Maximum resident set size/ {rss = $2}
    /User time \(seconds\)/ {cpu += $2}
    /System time \(seconds\)/ {cpu += $2}
    END {printf "%.4f %.1f %.2f\n", e - b, rss / 1024, cpu}' "$out"
}
# The time of scan_folder alone (or metadata_floor's), as the program reports it, and its times to
# open and to close the library.
inner() { sed -n 's/^seconds \([0-9.]*\) .*/\1/p' "$work/stdout.txt"; }
opening() { sed -n 's/.* open_seconds \([0-9.]*\).*/\1/p' "$work/stdout.txt"; }
closing() { sed -n 's/.* close_seconds \([0-9.]*\).*/\1/p' "$work/stdout.txt"; }
whole() { sed -n 's/.* library_seconds \([0-9.]*\).*/\1/p' "$work/stdout.txt"; }

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
b3=() b3n=() first=() again=() peaks=() first_in=() again_in=() again_open=() again_close=() nothing=()
first_lib=() again_lib=() b3_cpu=() b3n_cpu=() first_cpu=() floors=()
printf 'round  b3sum (s)  --no-mmap (s)  first scan (s)  rescan (s)  least (s)  first peak (MB)  /bin/true (s)  processor s: b3sum, --no-mmap, first scan\n'
for ((r = 1; r <= rounds; r++)); do
  read -r s _ c < <(measure bash -c "xargs -0 b3sum --num-threads 1 <'$list' >/dev/null")
  b3+=("$s") b3_cpu+=("$c")
  read -r s _ < <(measure /bin/true)
  nothing+=("$s")
  rm -f "$work"/vemra.db*
  read -r s p c < <(measure "$bench" "$tree" "$work/vemra.db")
  first_out=$(cat "$work/stdout.txt")
  first+=("$s") peaks+=("$p") first_in+=("$(inner)") first_lib+=("$(whole)") first_cpu+=("$c")
  read -r s p2 _ < <(measure "$bench" "$tree" "$work/vemra.db")
  again_out=$(cat "$work/stdout.txt")
  again+=("$s") peaks+=("$p2") again_in+=("$(inner)") again_open+=("$(opening)") again_close+=("$(closing)")
  again_lib+=("$(whole)")
  "${pin[@]}" "$floor" "$tree" "$work/vemra.db" >"$work/stdout.txt"
  floors+=("$(inner)")
  read -r s _ c < <(measure bash -c "xargs -0 b3sum --no-mmap --num-threads 1 <'$list' >/dev/null")
  b3n+=("$s") b3n_cpu+=("$c")
  printf '%5d  %9.3f  %13.3f  %14.3f  %10.4f  %9.4f  %15.1f  %13.4f  %.2f, %.2f, %.2f\n' "$r" "${b3[-1]}" "${b3n[-1]}" \
    "${first[-1]}" "${again[-1]}" "${floors[-1]}" "$p" "${nothing[-1]}" "${b3_cpu[-1]}" "${b3n_cpu[-1]}" "${first_cpu[-1]}"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

b3_m=$(printf '%s\n' "${b3[@]}" | median)
b3n_m=$(printf '%s\n' "${b3n[@]}" | median)
b3_cpu_m=$(printf '%s\n' "${b3_cpu[@]}" | median)
b3n_cpu_m=$(printf '%s\n' "${b3n_cpu[@]}" | median)
first_cpu_m=$(printf '%s\n' "${first_cpu[@]}" | median)
first_m=$(printf '%s\n' "${first[@]}" | median)
again_m=$(printf '%s\n' "${again[@]}" | median)
peak_max=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
first_in_m=$(printf '%s\n' "${first_in[@]}" | median)
again_in_m=$(printf '%s\n' "${again_in[@]}" | median)
again_open_m=$(printf '%s\n' "${again_open[@]}" | median)
again_close_m=$(printf '%s\n' "${again_close[@]}" | median)
nothing_m=$(printf '%s\n' "${nothing[@]}" | median)
first_lib_m=$(printf '%s\n' "${first_lib[@]}" | median)
again_lib_m=$(printf '%s\n' "${again_lib[@]}" | median)
floor_m=$(printf '%s\n' "${floors[@]}" | median)
# What the library holds after the last rescan, read apart from the timed runs.
held=$("$bench" --count "$work/vemra.db")

echo "tree: $files files, $bytes bytes; $rounds rounds; pinned to cores: ${cores:-none}; load average (1, 5, 15 min) before: $load_before, after: $load_after"
awk -v f="$files" -v b="$bytes" -v b3="$b3_m" -v b3n="$b3n_m" -v s1="$first_m" -v s2="$again_m" 'BEGIN {
  printf "%-22s %8.3f s %9.0f files/s %8.1f MB/s\n", "b3sum --num-threads 1", b3, f / b3, b / 1e6 / b3
  printf "%-22s %8.3f s %9.0f files/s %8.1f MB/s\n", "the same, --no-mmap", b3n, f / b3n, b / 1e6 / b3n
  printf "%-22s %8.3f s %9.0f files/s %8.1f MB/s\n", "first scan", s1, f / s1, b / 1e6 / s1
  printf "%-22s %8.4f s %9.0f files/s\n", "rescan, no change", s2, f / s2
}'
# The program's own figures of the last round: its counts, and the time of scan_folder alone.
echo "first scan, in the program: $(echo "$first_out" | tr '\n' ' ')"
echo "rescan, in the program:     $(echo "$again_out" | tr '\n' ' ')"
echo "the library holds: $held"
awk -v b="$b3_m" -v bn="$b3n_m" -v bc="$b3_cpu_m" -v bnc="$b3n_cpu_m" -v fc="$first_cpu_m" -v f="$first_m" -v a="$again_m" -v p="$peak_max" -v fi="$first_in_m" -v ai="$again_in_m" \
  -v fl="$first_lib_m" -v al="$again_lib_m" -v n="$nothing_m" 'BEGIN {
  printf "median first scan / median b3sum: %.2f (target <= 1.0); / median b3sum --no-mmap: %.2f\n", f / b, f / bn
  printf "processor time, medians: b3sum %.2f s, --no-mmap %.2f s, first scan %.2f s (%.2f and %.2f times theirs)\n", bc, bnc, fc, fc / bc, fc / bnc
  printf "rescan, opening the library to closing it / first scan_folder, in the program: %.4f s / %.4f s = %.1f %% (target <= 5 %%)\n", al, fi, 100 * al / fi
  printf "the same for scan_folder alone: %.4f s / %.4f s = %.1f %%; first scan opening to closing: %.4f s\n", ai, fi, 100 * ai / fi, fl
  printf "the same for whole processes: %.1f %%; less the measuring itself (/bin/true, %.4f s) from both: %.1f %%\n", 100 * a / f, n, 100 * (a - n) / (f - n)
  printf "peak memory, largest of all runs: %.1f MB (target < 200 MB)\n", p
}'
awk -v a="$again_m" -v al="$again_lib_m" -v ai="$again_in_m" -v o="$again_open_m" -v c="$again_close_m" -v n="$nothing_m" 'BEGIN {
  printf "rescan process outside scan_folder: %.4f s, of it opening the library %.4f s, closing it %.4f s, measuring %.4f s; the rest, %.4f s, is starting and ending the process\n", a - ai, o, c, n, a - al - n
}'
awk -v al="$again_lib_m" -v fi="$first_in_m" -v fl="$floor_m" 'BEGIN {
  printf "the least a rescan costs here (metadata_floor, median): %.4f s; the rescan, opening the library to closing it, is %.2f times it\n", fl, al / fl
  printf "5 %% of the first scan_folder is %.4f s, %.2f times that least (below 1: the target is under what the rows and the metadata reads alone cost)\n", 0.05 * fi, 0.05 * fi / fl
}'
