#!/usr/bin/env bash
# Builds the application in release mode and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/src/app/vemra ]; then
  exec build/release/src/app/vemra
fi
echo "Vemra's libraries are built, but its window is not built yet: the desktop shell comes in a later step."
