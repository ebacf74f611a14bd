#!/usr/bin/env bash
# Builds the application in release mode and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# The application alone: a user who starts it has not asked for the test suites.
cmake --preset release -DVEMRA_TESTS=OFF >/dev/null
cmake --build --preset release --target vemra
exec build/release/src/app/vemra
