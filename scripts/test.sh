#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build of the unit suites (warnings as errors), then the
# further suites that scripts/test.d/ adds (fuzz smoke runs, browser tests), in name order.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

cmake --preset dev -DVEMRA_WERROR=ON >/dev/null
cmake --build --preset dev
ctest --preset dev

if [ -d scripts/test.d ]; then
  for step in scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step")"
    bash "$step"
  done
fi
