#!/usr/bin/env bash
# Converts 100 generated metafiles (make_metafiles.py) with our converters and with LibreOffice's
# "--convert-to svg" in alternating rounds, and reports the medians and their ratio, records per
# second, output sizes and each file's peak memory against 4 × its size + 10 MB. LibreOffice's
# start-up is measured in each round on a one-record picture and subtracted.
# ROUNDS sets the rounds of each (default 3). Needs LibreOffice Draw (libreoffice-draw-nogui).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_metafile >/dev/null
bench=build/bench/bench/metafile/bench_metafile
python3 "$here/make_metafiles.py" "$work/files"
files=("$work"/files/*)
# A picture of one record: what LibreOffice needs to start, load and write nothing much.
python3 - "$work/tiny.wmf" <<'PY'
import struct, sys
open(sys.argv[1], "wb").write(struct.pack("<HHH", 1, 9, 0x300) + b"\0" * 12 + struct.pack("<IHhh", 5, 0x020C, 10, 10) + struct.pack("<IH", 3, 0))
PY
lo() { soffice -env:UserInstallation=file://"$work/profile" --headless --convert-to svg \
  --outdir "$work/lo" "$@" >/dev/null 2>&1; }
lo "$work/tiny.wmf" # first start creates the profile
now() { date +%s.%N; }
ours=() theirs=()
for ((i = 0; i < rounds; i++)); do
  read -r records seconds output pictures < <("$bench" time "${files[@]}")
  ours+=("$seconds")
  t0=$(now); lo "$work/tiny.wmf"; t1=$(now); lo "${files[@]}"; t2=$(now)
  theirs+=("$(echo "($t2 - $t1) - ($t1 - $t0)" | bc -l)")
  lo_output=$(du -cb "$work"/lo/pic*.svg | tail -n 1 | cut -f1)
  echo "round $((i + 1)): ours ${seconds}s, LibreOffice $(echo "$t2 - $t1" | bc -l)s minus start-up $(echo "$t1 - $t0" | bc -l)s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
input=$(du -cb "${files[@]}" | tail -n 1 | cut -f1)
echo "files: ${#files[@]}, $input bytes, $records records, $pictures pictures"
echo "ours: median ${m_ours}s, $(echo "$records / $m_ours" | bc) records/s, output $output bytes"
echo "LibreOffice: median ${m_theirs}s (start-up subtracted), output $lo_output bytes"
echo "ratio: $(echo "$m_theirs / $m_ours" | bc -l | cut -c1-8)x"
worst=0 over=0
for f in "${files[@]}"; do
  read -r size peak _ < <("$bench" memory "$f")
  limit=$((4 * size + 10 * 1024 * 1024))
  share=$(echo "$peak / $limit" | bc -l)
  if (($(echo "$share > $worst" | bc))); then worst=$share worst_file=$(basename "$f") worst_peak=$peak; fi
  if ((peak > limit)); then over=$((over + 1)); fi
done
echo "peak memory: $over files over 4 x size + 10 MB; highest share $(echo "$worst" | cut -c1-6) ($worst_file, $worst_peak bytes)"
