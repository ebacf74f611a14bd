#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs each briefly on a copy of its seed corpus.
# FUZZ_SECONDS sets the time per target (default 10); longer runs are done by hand.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
shopt -s nullglob
targets=(tests/fuzz/*/CMakeLists.txt)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets yet"
  exit 0
fi
cmake --preset fuzz -DVEMRA_WERROR=ON >/dev/null
# Only the fuzz targets and what they link: the rest of the tree is built by the dev preset.
names=()
for cm in "${targets[@]}"; do names+=("fuzz_$(basename "$(dirname "$cm")")"); done
cmake --build --preset fuzz --target "${names[@]}"
seconds=${FUZZ_SECONDS:-10}
failed=0
ran=0
for cm in "${targets[@]}"; do
  dir=$(dirname "$cm")
  name=$(basename "$dir")
  exe=build/fuzz/tests/fuzz/$name/fuzz_$name
  [ -x "$exe" ] || { echo "fuzz: $exe was not built"; failed=$((failed + 1)); continue; }
  work=$(mktemp -d)
  [ -d "$dir/corpus" ] && cp -r "$dir/corpus/." "$work/"
  if "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=0 \
      -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
    ran=$((ran + 1))
  else
    echo "fuzz: $name found a failure:"; tail -n 40 "$work.log"; failed=$((failed + 1))
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $ran passed, $failed failed"
[ "$failed" -eq 0 ]
