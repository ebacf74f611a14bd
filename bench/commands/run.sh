#!/usr/bin/env bash
# The command benchmark: every asynchronous browse command end to end through the dispatcher
# (JSON text in, JSON answer out) beside the index call it wraps, on the browse benchmark's
# 100,000-file library (generated once, fixed seed). Argument: the database path (default
# /tmp/vemra-bench/vemra.db, shared with the browse benchmark). ROUNDS sets the rounds per shape
# (default 100); SHAPE runs only the shapes whose label holds that text.
# Method: each round runs the index call and the command back to back, in alternating order
# (index then command, then command then index: ABBA), so both see the same moment's load; the
# index call with the writing of its JSON answer runs beside them. The index call runs as a job
# on the pool for blocking work, timed on its thread: the thread, processor and library connection
# that the command's job then uses (on this machine one processor can read memory half as fast
# as another, so a call timed on another thread measured the processors, not the command). Both
# are warmed by the same calls first; nothing is pinned to a core. Columns: p50/p95 of the index
# call, of the index call with its JSON, of the command, of the per-round overhead (command minus
# the index call of the same round), the command's p95 minus the index call's, and the rounds
# (duplicate_groups, about two seconds a round, runs a fifth of ROUNDS, at least 10). A table of
# the frame's thread hand-offs with an empty job comes first. Say the load (uptime) with any
# figure: the machine may be shared. The whole run takes about five minutes at ROUNDS=100.
# Targets: a command adds at most 10% or 2 ms (the larger) to its index call at p95; a
# list_files page of 500 rows is answered in under 20 ms.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

cmake --preset bench >/dev/null
cmake --build --preset bench --target commands_bench >/dev/null
# The load before and after, to go with the figures.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/build/bench/bench/commands/commands_bench" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
