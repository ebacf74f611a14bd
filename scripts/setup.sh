#!/usr/bin/env bash
# Installs everything Vemra needs to build and test on Debian 12, as root. Idempotent: packages
# already present are left alone, and the package lists are refreshed only when something is missing.
# Each component lists its Debian packages in scripts/deps/<component>.apt (one a line, # comments).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

mapfile -t wanted < <(cat "$here"/deps/*.apt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Front-end packages, when the front end exists: installed from its lock file, only when it changed.
if [ -f "$root/ui/package.json" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  stamp="$root/ui/node_modules/.vemra-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/ui/package-lock.json" "$stamp"; then
    (cd "$root/ui" && npm ci --no-audit --no-fund --ignore-scripts)
    cp "$root/ui/package-lock.json" "$stamp"
  fi
fi

# Further steps that components add (model runtime, fixtures tools) live in scripts/setup.d/.
if [ -d "$here/setup.d" ]; then
  for step in "$here"/setup.d/*.sh; do
    [ -e "$step" ] && bash "$step"
  done
fi
exit 0
