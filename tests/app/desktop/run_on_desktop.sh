#!/usr/bin/env bash
# Runs a test program on a virtual X display and a private D-Bus session bus of its own, both
# gone when it ends: what the desktop hand-offs (clipboard, file manager, default applications)
# and the windows need, on a machine that has no desktop.
set -euo pipefail
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")" NO_AT_BRIDGE=1 GTK_A11Y=none
dbus-run-session -- "$@"
