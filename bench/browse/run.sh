#!/usr/bin/env bash
# The browse and search benchmark: generates (once, fixed seed) a library of 100,000 files with a
# few KB of text each, then prints p50 and p95 of every browse call shape and of search beside the
# bare FTS5 MATCH with bm25 for the same expression. Arguments: the database path (default
# /tmp/vemra-bench/vemra.db) and, to compare, a page cache size in MiB for the connection.
# Targets: every call under 100 ms at p95 (a pasted 10 MB search text included); a search at most
# 3 x its bare MATCH.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

cmake --preset bench >/dev/null
cmake --build --preset bench --target browse_bench >/dev/null
exec "$root/build/bench/bench/browse/browse_bench" "$@"
