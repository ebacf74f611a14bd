#!/usr/bin/env bash
# The front-end benchmarks: builds the optimised test server, writes (once) the 100,000-file browse
# library into a data folder, and measures the front end in Chromium against it (frontend_bench.mjs),
# then the previews and the clean-up view on libraries the application indexes (preview_bench.mjs).
# Arguments: the data folder (default /tmp/vemra-bench-frontend), then --scripted to check the
# browse benchmark against the scripted library instead (the preview benchmark is then skipped).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
data=${1:-/tmp/vemra-bench-frontend}
cmake --preset bench >/dev/null
cmake --build --preset bench --target frontend_library frontend_server >/dev/null
words=$("$root/build/bench/bench/frontend/frontend_library" "$data")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
commands=real
[ "${2:-}" = --scripted ] && commands=scripted
# ROUNDS sets the runs of each measure (VEMRA_BENCH_RUNS, default 20).
export VEMRA_BENCH_RUNS=${ROUNDS:-${VEMRA_BENCH_RUNS:-20}}
VEMRA_TEST_SERVER="$root/build/bench/bench/frontend/frontend_server" VEMRA_E2E_COMMANDS=$commands \
  node "$root/bench/frontend/frontend_bench.mjs" "$data" "$words" ${2:-}
[ "$commands" = real ] || exit 0
VEMRA_TEST_SERVER="$root/build/bench/bench/frontend/frontend_server" node "$root/bench/frontend/preview_bench.mjs"
