#!/usr/bin/env bash
# Makes the benchmark's model of the real one's shape (12 layers, hidden 384, 12 heads, 250,000
# pieces, random weights; about 470 MB, kept under build/) and runs analysis_bench on it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
models=build/bench-models/analysis
if [ ! -f "$models/model.onnx" ]; then
  /usr/bin/python3 tests/fixtures/analysis/make_models.py --bench "$models"
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target analysis_bench
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
build/bench/bench/analysis/analysis_bench "$models" "${ROUNDS:-5}"
# The pass in a process of its own, so that its peak memory is its own.
build/bench/bench/analysis/analysis_bench "$models" pass
