#!/usr/bin/env bash
# Builds the whole tree with clang 14 (every library, the application and the libFuzzer targets;
# the test suites are GCC's) and runs each fuzz target briefly on a copy of its seed corpus, one
# per core at a time. FUZZ_SECONDS sets the time per target (default 10), FUZZ_JOBS the runs at
# once (default the cores); longer runs are done by hand.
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
# The whole tree, not only what the fuzz targets link: every library must compile under clang as
# well as under GCC, without warnings.
cmake --build --preset fuzz
seconds=${FUZZ_SECONDS:-10}
# Each run is one process on one core: as many at a time as there are cores (FUZZ_JOBS sets it),
# so that a small machine spends the time of its cores, not of every target one after another.
jobs=${FUZZ_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One target's run on a copy of its corpus; its outcome and log are left in $logs.
run_target() {
  local dir=$1 name
  name=$(basename "$dir")
  local exe=build/fuzz/tests/fuzz/$name/fuzz_$name
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe was not built" >"$logs/$name.log"
    echo failed >"$logs/$name.result"
    return
  fi
  local work
  work=$(mktemp -d)
  [ -d "$dir/corpus" ] && cp -r "$dir/corpus/." "$work/"
  if "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=0 \
      -artifact_prefix="$work/" "$work" >"$logs/$name.log" 2>&1; then
    echo passed >"$logs/$name.result"
  else
    echo failed >"$logs/$name.result"
  fi
  rm -rf "$work"
}
running=0
for cm in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$(dirname "$cm")" &
  running=$((running + 1))
done
wait
failed=0
ran=0
for cm in "${targets[@]}"; do
  name=$(basename "$(dirname "$cm")")
  if [ "$(cat "$logs/$name.result" 2>/dev/null)" = passed ]; then
    ran=$((ran + 1))
  else
    echo "fuzz: $name found a failure:"; tail -n 40 "$logs/$name.log"; failed=$((failed + 1))
  fi
done
echo "fuzz: $ran passed, $failed failed"
[ "$failed" -eq 0 ]
