#!/usr/bin/env bash
# The command benchmark: every asynchronous browse command end to end through the dispatcher
# (JSON text in, JSON answer out) beside the index call it wraps, in alternating rounds on the
# browse benchmark's 100,000-file library (generated once, fixed seed). Argument: the database
# path (default /tmp/vemra-bench/vemra.db, shared with the browse benchmark).
# Targets: a command adds at most 10% or 2 ms (the larger) to its index call at p95; a
# list_files page of 500 rows is answered in under 20 ms.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

cmake --preset bench >/dev/null
cmake --build --preset bench --target commands_bench >/dev/null
exec "$root/build/bench/bench/commands/commands_bench" "$@"
