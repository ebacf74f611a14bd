#!/usr/bin/env bash
# Preview serving benchmark: time to first byte and throughput of a 1 MB text document through
# the scheme, and of 10 MB and 500 MB PDFs through the scheme and through the loopback PDF server,
# each beside curl reading the same file from python3 -m http.server in the same run, in
# alternating rounds (medians and their ratio); and how much serving each file adds to the
# program's peak memory (VmHWM). Run from anywhere: bash bench/preview/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${1:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench --target preview_serve_bench >/dev/null
tool=$root/build/bench/bench/preview/preview_serve_bench

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/files"
python3 - "$work/files" <<'PY'
import os, sys
out = sys.argv[1]
line = "The quick brown fox jumps over the lazy dog, again and again, in plain text.\n"
with open(os.path.join(out, "text.txt"), "w") as f:
    f.write(line * (1_000_000 // len(line)))
for name, size in (("ten.pdf", 10 * 1024 * 1024), ("five-hundred.pdf", 500 * 1024 * 1024)):
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"%PDF-1.4\n")
        chunk = os.urandom(1 << 20)
        left = size - 9
        while left > 0:
            f.write(chunk[: min(left, len(chunk))])
            left -= len(chunk)
PY
cat "$work"/files/* >/dev/null # warm the page cache

(cd "$work/files" && exec python3 -m http.server 0 --bind 127.0.0.1 >"$work/plain.log" 2>&1) &
for _ in $(seq 100); do
  plain_port=$(grep -o 'port [0-9]*' "$work/plain.log" | head -1 | cut -d' ' -f2 || true)
  [ -n "$plain_port" ] && break
  sleep 0.1
done

mkfifo "$work/stdin"
"$tool" "$work/data" "$work/files/text.txt" "$work/files/ten.pdf" "$work/files/five-hundred.pdf" \
  <"$work/stdin" >"$work/app.log" 2>&1 &
app_pid=$!
exec 3>"$work/stdin" # held open: the program runs until it closes
for _ in $(seq 100); do grep -q ready "$work/app.log" && break; sleep 0.1; done
app_port=$(awk '/^port/ {print $2}' "$work/app.log")
# The scheme answers 503 until start-up has handed over the state.
for _ in $(seq 600); do
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$app_port/vemra/preview-info/1")
  [ "$code" != 503 ] && break
  sleep 0.1
done
pdf_url() { # the loopback address of a document, as the front end asks for it
  curl -s -X POST -d "{\"id\":$1}" "http://127.0.0.1:$app_port/__vemra/invoke/pdf_url" |
    sed -e 's/.*"ok":"\([^"]*\)".*/\1/'
}
hwm() { awk '/VmHWM/ {print $2}' "/proc/$app_pid/status"; }

# One fetch: time to first byte (s) and bytes per second.
fetch() { curl -s -o /dev/null -w '%{time_starttransfer} %{speed_download}\n' "$@"; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)  rounds: $rounds"
printf '%-22s %-12s %12s %12s %14s %14s %8s\n' file way ttfb_ours ttfb_plain MB/s_ours MB/s_plain ratio
compare() { # label way url_ours file_name
  local label=$1 way=$2 ours=$3 name=$4 a b
  : >"$work/ours" ; : >"$work/plain"
  for _ in $(seq "$rounds"); do
    fetch "$ours" >>"$work/ours"
    fetch "http://127.0.0.1:$plain_port/$name" >>"$work/plain"
  done
  local ot op st sp
  ot=$(cut -d' ' -f1 "$work/ours" | median); op=$(cut -d' ' -f1 "$work/plain" | median)
  st=$(cut -d' ' -f2 "$work/ours" | median); sp=$(cut -d' ' -f2 "$work/plain" | median)
  printf '%-22s %-12s %12.4f %12.4f %14.1f %14.1f %8.2f\n' "$label" "$way" "$ot" "$op" \
    "$(echo "$st / 1048576" | bc -l)" "$(echo "$sp / 1048576" | bc -l)" "$(echo "$sp / $st" | bc -l)"
}

base=$(hwm)
compare "text 1 MB" scheme "http://127.0.0.1:$app_port/vemra/preview/1" text.txt
after_text=$(hwm)
compare "PDF 10 MB" scheme "http://127.0.0.1:$app_port/vemra/preview/2" ten.pdf
compare "PDF 10 MB" pdf-server "$(pdf_url 2)" ten.pdf
after_ten=$(hwm)
compare "PDF 500 MB" scheme "http://127.0.0.1:$app_port/vemra/preview/3" five-hundred.pdf
compare "PDF 500 MB" pdf-server "$(pdf_url 3)" five-hundred.pdf
after_big=$(hwm)
echo "peak memory (VmHWM): at start ${base} kB; added by the text $((after_text - base)) kB," \
  "by the 10 MB PDF $((after_ten - after_text)) kB, by the 500 MB PDF $((after_big - after_ten)) kB"
echo "ratio = plain server's throughput / ours (target at most 1.5)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exec 3>&-
wait "$app_pid" || true
