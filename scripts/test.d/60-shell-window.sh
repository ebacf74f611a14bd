#!/usr/bin/env bash
# Runs the real executable under a virtual X server: the main window opens on the embedded page,
# which invokes commands, receives an event it sent to every window and loads a "vemra" address,
# then writes its verdict into the window title. A screenshot is kept for the record in
# build/dev/smoke/. Then start-up by VEMRA_DATA_DIR (unset, a missing nested folder, the empty
# string) and its failures, each with the lines and exit codes the application gives.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe="$root/build/dev/src/app/vemra"
out="$root/build/dev/smoke"
[ -x "$exe" ] || { echo "shell window: $exe is not built"; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display, picked by the server itself.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "shell window: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=":$(cat "$work/display")"

passed=0
failed=0
pass() { echo "  ok   $1"; passed=$((passed + 1)); }
fail() { echo "  FAIL $1"; failed=$((failed + 1)); }

# The environment of every run: its own XDG folders, no accessibility bus, no leak report (GTK
# keeps its allocations until exit).
base_env=(env -i PATH="$PATH" DISPLAY="$display" HOME="$work/home" XDG_DATA_HOME="$work/xdg"
  XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1 GTK_A11Y=none
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1)
mkdir -p "$work/home"
# Without HOME and XDG_DATA_HOME the web view keeps its storage under the working directory.
cd "$work"

title_of() { DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -o '"Vemra[^"]*"' | head -n 1 || true; }

# Starts the application in the background with extra environment; sets $app_pid.
start_app() {
  local log=$1
  shift
  "${base_env[@]}" "$@" "$exe" >"$log.out" 2>"$log.err" &
  app_pid=$!
  pids+=("$app_pid")
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

sanitizer_clean() {
  ! grep -qE "runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer" "$1"
}

# Waits up to $2 seconds for the file $1.
wait_for_file() {
  for _ in $(seq $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

echo "shell window: display $display"

# 1. The page's own checks, with VEMRA_DATA_DIR naming a missing nested folder.
start_app "$work/page" VEMRA_DATA_DIR="$work/nested/a/b"
verdict=""
for _ in $(seq 600); do
  verdict=$(title_of)
  case "$verdict" in *"shell check"*) break ;; esac
  sleep 0.1
done
# The verdict is in the title before the page's last paint reaches the screen.
sleep 2
DISPLAY="$display" import -window root "$out/main-window.png" 2>/dev/null || true
case "$verdict" in
  '"Vemra shell check passed"') pass "the page's checks: $verdict" ;;
  *) fail "the page's checks: ${verdict:-no verdict}"; cat "$work/page.err" ;;
esac
if [ -f "$work/nested/a/b/vemra.db" ]; then pass "a missing nested data folder is made"; else fail "a missing nested data folder is made"; fi
stop_app
if sanitizer_clean "$work/page.err"; then pass "no sanitizer report"; else fail "no sanitizer report"; cat "$work/page.err"; fi

# 2. VEMRA_DATA_DIR unset: the local data folder.
start_app "$work/unset"
if wait_for_file "$work/xdg/app.vemra.desktop/vemra.db" 60; then pass "unset: the library is in the local data folder"; else fail "unset: the library is in the local data folder"; cat "$work/unset.err"; fi
stop_app

# 3. VEMRA_DATA_DIR empty: the working directory.
mkdir -p "$work/cwd"
rm -f "$work/xdg/app.vemra.desktop/vemra.db"
(cd "$work/cwd" && start_app "$work/empty" VEMRA_DATA_DIR= && echo "$app_pid" >"$work/empty.pid")
app_pid=$(cat "$work/empty.pid")
pids+=("$app_pid")
if wait_for_file "$work/cwd/vemra.db" 60; then pass "empty: the library is in the working directory"; else fail "empty: the library is in the working directory"; cat "$work/empty.err"; fi
if [ ! -e "$work/xdg/app.vemra.desktop/vemra.db" ]; then pass "empty: nothing in the local data folder"; else fail "empty: nothing in the local data folder"; fi
stop_app

# 4. Failures: the one line and the exit code.
expect_failure() {
  local name=$1 code=$2 line=$3
  shift 3
  set +e
  "${base_env[@]}" "$@" timeout 60 "$exe" >"$work/fail.out" 2>"$work/fail.err"
  local got=$?
  set -e
  local last
  local lines last
  lines=$(grep -c . "$work/fail.err" || true)
  last=$(tail -n 1 "$work/fail.err")
  if [ "$got" -eq "$code" ] && [ "$lines" -eq 1 ] && [[ "$last" == "$line"* ]]; then
    pass "$name: exit $got, \"$last\""
  else
    fail "$name: exit $got, \"$last\""
    cat "$work/fail.err"
  fi
}
touch "$work/a-file"
expect_failure "a data folder that cannot be made" 1 \
  "Failed to setup app: Not a directory (os error 20)" VEMRA_DATA_DIR="$work/a-file/sub"
expect_failure "no local data folder, the variable set" 1 "Failed to setup app: unknown path" \
  VEMRA_DATA_DIR="$work/never" HOME= XDG_DATA_HOME=
if [ ! -e "$work/never" ]; then pass "nothing made without a local data folder"; else fail "nothing made without a local data folder"; fi
expect_failure "no display" 101 "error while running Vemra: GTK could not be started" \
  DISPLAY= VEMRA_DATA_DIR="$work/nodisplay"

echo "shell window: screenshot in $out/main-window.png"
echo "shell window: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
