#!/usr/bin/env bash
# Runs the real desktop window under a virtual X server: the main window opens the real front end
# on a small library (tests/e2e/vemra_window_check logs every command and its outcome), receives
# an event, and is clicked through its tabs with the keyboard shortcuts (through the native menu's
# accelerators) and the mouse; screenshots are kept for the record in build/dev/smoke/. Then
# start-up of the real executable by VEMRA_DATA_DIR (unset, a missing nested folder, the empty
# string) and its failures, each with the lines and exit codes the application gives. Last, the
# previews in the web view (a text with its marks at 50, 100 and 150 % zoom, a PDF) and a row's
# context menu by a real right-click and by the menu key.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe="$root/build/dev/src/app/vemra"
check="$root/build/dev/tests/e2e/vemra_window_check"
out="$root/build/dev/smoke"
[ -x "$exe" ] || { echo "shell window: $exe is not built"; exit 1; }
[ -x "$check" ] || { echo "shell window: $check is not built"; exit 1; }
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

# 1. The real front end in the real window, with VEMRA_DATA_DIR naming a missing nested folder.
"${base_env[@]}" VEMRA_DATA_DIR="$work/nested/a/b" "$check" "$work/calls.log" >"$work/page.out" 2>"$work/page.err" &
app_pid=$!
pids+=("$app_pid")
# Loaded, sent "library-changed", and loaded again because of it.
loaded_twice() { [ -f "$work/calls.log" ] && sed -n '/^sent library-changed/,$p' "$work/calls.log" | grep -q '^answer undo_state ok'; }
for _ in $(seq 900); do loaded_twice && break; sleep 0.1; done
if grep -q '^answer activity_status ok' "$work/calls.log" 2>/dev/null; then pass "a command of the page is answered"; else fail "a command of the page is answered"; cat "$work/page.err"; fi
if loaded_twice; then pass "the page reloads on the event library-changed"; else fail "the page reloads on the event library-changed"; cat "$work/calls.log" 2>/dev/null | tail -n 20; fi
if ! grep -q '^answer .* err' "$work/calls.log" 2>/dev/null; then pass "no command failed"; else fail "no command failed"; grep '^answer .* err' "$work/calls.log"; fi
sleep 3 # the last paint after the reload
shot() { DISPLAY="$display" import -window root -crop 1200x800+0+0 "$out/$1.png" 2>/dev/null || true; }
# Checks of a screenshot $1: at least $3 pixels of the colour $2, none of it, or more than $3
# pixels changed from the shot $2.
colour_pixels() { convert "$1" -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0; }
has_colour() { [ "$(colour_pixels "$1" "$2")" -ge "$3" ]; }
lacks_colour() { [ "$(colour_pixels "$1" "$2")" -eq 0 ]; }
differs_from() { [ "$(compare -metric AE "$1" "$out/$2.png" null: 2>&1 || true)" -gt "$3" ] 2>/dev/null; }
# Takes the screenshot $1 until the check $3 (given the shot's file and the rest of the arguments) holds
# on a screen that has stopped changing (but for a blinking text cursor), for at most $2 seconds;
# the last shot is kept either way.
steady_pixels=100
wait_for_screen() {
  local name=$1 limit=$2 check=$3
  shift 3
  local end=$((SECONDS + limit)) last="$work/screen-last.png"
  rm -f "$last"
  while :; do
    DISPLAY="$display" import -window root -crop 1200x800+0+0 "$work/screen.png" 2>/dev/null || true
    if [ -f "$last" ] && "$check" "$work/screen.png" "$@" &&
      [ "$(compare -metric AE "$work/screen.png" "$last" null: 2>&1 || true)" -le "$steady_pixels" ] 2>/dev/null; then
      cp "$work/screen.png" "$out/$name.png"
      return 0
    fi
    if [ $SECONDS -ge $end ]; then
      cp "$work/screen.png" "$out/$name.png"
      return 1
    fi
    cp "$work/screen.png" "$last"
    sleep 0.3
  done
}
# The colours these checks look for: a marked word of a snippet in the list and of a preview page,
# and a selected row.
snippet_mark="#ffe58a"
preview_mark="#ffe066"
chosen_row="#e3ecff"
primary_button="#2f6fed"
# At least $2 dark (text) pixels in the preview frame's part of the screenshot $1, below the
# overlay's heading and the viewer's toolbar.
text_in_frame() {
  [ "$(convert "$1" -crop 1000x500+100+150 +repage -colorspace Gray -threshold 35% -negate -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0)" -ge "$2" ]
}
differ() { [ "$(DISPLAY="$display" compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" -gt "$3" ] 2>/dev/null; }
# The windows on the screen: "id width height x y" for each viewable child of the root window (a
# popup menu is one of them while it shows).
screen_windows() {
  DISPLAY="$display" python3 - <<'PY'
import re, subprocess
tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
for line in tree.splitlines():
    m = re.match(r"\s+(0x[0-9a-f]+)\s", line)
    if not m:
        continue
    info = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
    if "IsViewable" not in info:
        continue
    g = dict(re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info))
    print(m.group(1), g["Width"], g["Height"], g["Absolute upper-left X"], g["Absolute upper-left Y"])
PY
}
# The selected row's box "width height x y" in the list pane of the screenshot $1 (the screen's
# coordinates), found by its colour.
chosen_row_box() {
  convert "$1" -crop 630x680+264+120 +repage -fuzz 3% -fill black +opaque "$chosen_row" -fill white -opaque "$chosen_row" \
    -format '%@' info: 2>/dev/null | sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/' |
    awk '{ print $1, $2, $3 + 264, $4 + 120 }'
}
# Whether the menu that came up (the window of $2's list that $1's lacks) has its top-left corner
# at the bottom-left corner of the row box $3 (or its bottom-left at the row's top-left, when there
# is no room below), within a few pixels; says where it was.
menu_at_row() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
before = {l.split()[0] for l in sys.argv[1].splitlines() if l.strip()}
menus = [list(map(int, l.split()[1:])) for l in sys.argv[2].splitlines() if l.strip() and l.split()[0] not in before]
menus = [m for m in menus if m[0] > 20 and m[1] > 20]
row = list(map(int, sys.argv[3].split())) if sys.argv[3].strip() else None
if not menus or not row:
    print(f"menu {menus}, row {row}")
    sys.exit(1)
w, h, x, y = menus[0]
rw, rh, rx, ry = row
below = abs(x - rx) <= 14 and abs(y - (ry + rh)) <= 8
above = abs(x - rx) <= 14 and abs(y + h - ry) <= 8
print(f"menu at {x},{y} ({w}x{h}), row at {rx},{ry} ({rw}x{rh})")
sys.exit(0 if below or above else 1)
PY
}
window_id=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Vemra$' 2>/dev/null | head -n 1 || true)
# The library has no folder yet, so the welcome wizard is up (its blue Next button): kept for the
# record, then skipped.
wait_for_screen wizard 60 has_colour "$primary_button" 500 || true
if [ -n "$window_id" ]; then
  DISPLAY="$display" xdotool windowfocus --sync "$window_id" 2>/dev/null || true
  DISPLAY="$display" xdotool mousemove 753 715; sleep 0.3
  DISPLAY="$display" xdotool click 1
fi
wait_for_screen first-paint 30 differs_from wizard 10000 || true
if [ -n "$window_id" ]; then
  DISPLAY="$display" xdotool key ctrl+2; wait_for_screen tab-cleanup 30 differs_from first-paint 10000 || true
  DISPLAY="$display" xdotool key ctrl+3; wait_for_screen tab-settings 30 differs_from tab-cleanup 1000 || true
  # The Browse tab, clicked: a move first, so that the press lands on a hovered tab.
  DISPLAY="$display" xdotool mousemove 60 52; sleep 0.3
  DISPLAY="$display" xdotool click 1; wait_for_screen tab-browse 30 differs_from tab-settings 10000 || true
  if differ first-paint tab-cleanup 10000 && differ tab-cleanup tab-settings 1000; then pass "Ctrl+2 and Ctrl+3 show Clean up and Settings"; else fail "Ctrl+2 and Ctrl+3 show Clean up and Settings"; fi
  if differ tab-settings tab-browse 10000 && ! differ first-paint tab-browse 200000; then pass "a click on Browse shows the documents again"; else fail "a click on Browse shows the documents again"; fi
  cp "$out/tab-browse.png" "$out/main-window.png"
else
  fail "the main window is on the screen"
fi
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

# A command of the test server at $address, as a local program sends it.
invoke() {
  python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), method="POST")).read().decode())' \
    "http://$address/__vemra/invoke/$1" "$2" 2>/dev/null || true
}

# 5. Previews in the web view: a text document with the search's marks, and a PDF from the loopback
# server in the web view's own viewer. The documents are indexed by the application first (the
# test server, on the same data folder), then listed by the window check from their rows.
server="$root/build/dev/tests/e2e/vemra_test_server"
if [ -x "$server" ]; then
  docs="$work/docs"
  mkdir -p "$docs"
  cp "$root/tests/fixtures/text/notes.txt" "$docs/notes.txt"
  cp "$root/tests/fixtures/pdf/lo-letter.pdf" "$docs/letter.pdf"
  "${base_env[@]}" "$server" --data "$work/pv" --port 0 >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 600); do grep -q 'listening on' "$work/server.out" && break; sleep 0.1; done
  address=$(sed -n 's/^listening on //p' "$work/server.out")
  for _ in $(seq 600); do invoke add_folder "{\"path\":\"$docs\",\"fetchCloud\":false}" | grep -q '"ok"' && break; sleep 0.1; done
  rows_ready() { invoke file_copies '{"id":1}' | grep -q '"path"' && invoke file_copies '{"id":2}' | grep -q '"path"'; }
  for _ in $(seq 600); do rows_ready && break; sleep 0.1; done
  # The text document first, then the PDF.
  { invoke file_copies '{"id":1}'; echo; invoke file_copies '{"id":2}'; echo; } |
    python3 -c 'import json,sys; rows=[r for l in sys.stdin if l.strip() for r in json.loads(l)["ok"]]; rows.sort(key=lambda r: not r["path"].endswith(".txt")); print(json.dumps(rows))' >"$work/rows.json"
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  "${base_env[@]}" VEMRA_DATA_DIR="$work/pv" VEMRA_CHECK_ROWS="$work/rows.json" "$check" "$work/pv-calls.log" >"$work/pv.out" 2>"$work/pv.err" &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 900); do grep -q '^answer undo_state ok' "$work/pv-calls.log" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  window_id=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Vemra$' 2>/dev/null | head -n 1 || true)
  if [ -n "$window_id" ] && [ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/rows.json")" = 2 ]; then
    DISPLAY="$display" xdotool windowfocus --sync "$window_id" 2>/dev/null || true
    # The search box: the text's hit is listed with its marked snippet; a click selects it.
    DISPLAY="$display" xdotool mousemove 580 131 click 1; sleep 0.3
    DISPLAY="$display" xdotool type --delay 20 "Attendees"
    wait_for_screen search-typed 30 has_colour "$snippet_mark" 100 || fail "previews: the search lists its hit with a marked snippet"
    DISPLAY="$display" xdotool mousemove 400 196 click 1 mousemove 580 560
    if wait_for_screen browse-search 30 has_colour "$chosen_row" 5000; then pass "browse: a search with a selected hit (see browse-search.png)"; else fail "browse: a search with a selected hit"; fi
    # A double-click on the hit: the overlay shows the text with the search's marks.
    # The pointer then leaves the row, whose tooltip would otherwise cover the marked line.
    DISPLAY="$display" xdotool mousemove 400 196 click --repeat 2 --delay 80 1 mousemove 1100 760
    if wait_for_screen preview-text 30 has_colour "$preview_mark" 300; then pass "previews: the text shows the search's marks (see preview-text.png)"; else fail "previews: the text shows the search's marks"; fi
    # Zoom: "−" twice from 100 % to 50 %, "+" four times to 150 %, "−" twice back to 100 %. The
    # marked word's area grows with the square of the zoom; CSS zoom on the frame's box used to
    # shrink the page here as the zoom grew.
    cp "$out/preview-text.png" "$out/preview-zoom-100.png"
    m100=$(colour_pixels "$out/preview-zoom-100.png" "$preview_mark")
    # Each shot waits for the zoom it is of, not for any change: a busy window draws the clicks
    # one by one, and may rest at a step between them.
    marks_between() {
      local m
      m=$(colour_pixels "$1" "$preview_mark")
      [ "$m" -gt 0 ] && [ $((m * 10)) -gt $((m100 * $2)) ] && [ $((m * 10)) -lt $((m100 * $3)) ]
    }
    zoom_click() { for _ in $(seq "$2"); do DISPLAY="$display" xdotool mousemove "$1" 88 click 1 mousemove 1100 760; sleep 0.4; done; }
    zoom_click 554 2
    wait_for_screen preview-zoom-50 30 marks_between 1 5 || true
    zoom_click 646 4
    wait_for_screen preview-zoom-150 30 marks_between 18 30 || true
    zoom_click 554 2
    wait_for_screen preview-zoom-back 30 marks_between 8 12 || true
    m50=$(colour_pixels "$out/preview-zoom-50.png" "$preview_mark")
    m150=$(colour_pixels "$out/preview-zoom-150.png" "$preview_mark")
    if [ "$m50" -gt 0 ] && [ $((m50 * 10)) -lt $((m100 * 5)) ] && [ $((m150 * 10)) -gt $((m100 * 18)) ]; then
      pass "previews: zoom 50, 100 and 150 % scale the page (marks $m50, $m100, $m150 px; see preview-zoom-*.png)"
    else
      fail "previews: zoom 50, 100 and 150 % scale the page (marks $m50, $m100, $m150 px; see preview-zoom-*.png)"
    fi
    DISPLAY="$display" xdotool key Escape
    wait_for_screen closed 30 lacks_colour "$preview_mark" || fail "previews: Escape closes the overlay"
    # The search now lists the text alone: search the PDF by its name, then the same first row.
    DISPLAY="$display" xdotool mousemove 580 131 click 1; sleep 0.3
    DISPLAY="$display" xdotool key ctrl+a; DISPLAY="$display" xdotool type --delay 20 "letter"
    wait_for_screen search-pdf 30 differs_from closed 2000 || fail "previews: the search lists the PDF"
    DISPLAY="$display" xdotool mousemove 400 196 click --repeat 2 --delay 80 1
    # The web view's PDF viewer draws in steps (an empty frame, its grey toolbar, a blank page, then
    # the page's text), each of which can hold still for a moment on a busy machine: wait for the
    # letter's dark text inside the frame, not for any still screen.
    if wait_for_screen preview-pdf 90 text_in_frame 1500; then
      pass "previews: the PDF's first page shows in the web view's viewer (see preview-pdf.png)"
    else
      fail "previews: the PDF's first page shows in the web view's viewer (see preview-pdf.png)"
      kill -0 "$app_pid" 2>/dev/null || echo "  the application ended: $(tail -n 5 "$work/pv.err")"
    fi
    DISPLAY="$display" xdotool key Escape
    if grep -q '^answer pdf_url ok' "$work/pv-calls.log"; then pass "previews: the PDF's address comes from the loopback server"; else fail "previews: the PDF's address comes from the loopback server"; fi
    if differ preview-text preview-pdf 10000; then pass "previews: the text and the PDF show in the overlay (see preview-*.png)"; else fail "previews: the text and the PDF show in the overlay"; fi
    # The row's context menu, by a real right-click and by the keyboard's menu key: it shows (the
    # page asked for it over the bridge after the press was over, and GTK showed nothing without
    # an event), and its last item, Copy path (Up wraps to it), runs its command.
    copied() { grep -c '^invoke copy_path' "$work/pv-calls.log" 2>/dev/null || true; }
    wait_for_screen before-menu 30 lacks_colour "$preview_mark" || true
    before=$(copied)
    DISPLAY="$display" xdotool mousemove 400 196 click 3
    if wait_for_screen context-menu 15 differs_from before-menu 2000; then pass "menus: a right-click on a row shows its menu (see context-menu.png)"; else fail "menus: a right-click on a row shows its menu (see context-menu.png)"; fi
    DISPLAY="$display" xdotool key Up Return
    for _ in $(seq 50); do [ "$(copied)" -gt "$before" ] && break; sleep 0.1; done
    if [ "$(copied)" -gt "$before" ]; then pass "menus: an item of the right-click menu runs its command"; else fail "menus: an item of the right-click menu runs its command"; fi
    DISPLAY="$display" xdotool mousemove 400 196 click 1 mousemove 1100 760
    wait_for_screen before-key-menu 15 has_colour "$chosen_row" 2000 || true
    before=$(copied)
    row_box=$(chosen_row_box "$out/before-key-menu.png")
    windows=$(screen_windows)
    DISPLAY="$display" xdotool key Menu
    if wait_for_screen key-menu 15 differs_from before-key-menu 2000; then pass "menus: the menu key shows the row's menu (see key-menu.png)"; else fail "menus: the menu key shows the row's menu (see key-menu.png)"; fi
    # It opens at the selected row, not in the middle of the list pane.
    if where=$(menu_at_row "$windows" "$(screen_windows)" "$row_box"); then pass "menus: the menu key's menu opens at the selected row ($where)"; else fail "menus: the menu key's menu opens at the selected row ($where)"; fi
    DISPLAY="$display" xdotool key Up Return
    for _ in $(seq 50); do [ "$(copied)" -gt "$before" ] && break; sleep 0.1; done
    if [ "$(copied)" -gt "$before" ]; then pass "menus: an item of the menu key's menu runs its command"; else fail "menus: an item of the menu key's menu runs its command"; fi
    # Shift+F10 is the same key.
    wait_for_screen before-shift-f10 15 lacks_colour "$preview_mark" || true
    windows=$(screen_windows)
    DISPLAY="$display" xdotool key shift+F10
    wait_for_screen shift-f10-menu 15 differs_from before-shift-f10 2000 || true
    if where=$(menu_at_row "$windows" "$(screen_windows)" "$row_box"); then pass "menus: Shift+F10 opens the menu at the selected row ($where; see shift-f10-menu.png)"; else fail "menus: Shift+F10 opens the menu at the selected row ($where; see shift-f10-menu.png)"; fi
    DISPLAY="$display" xdotool key Escape
  else
    fail "previews: the window with the indexed documents"
    cat "$work/pv.err" | tail -n 20
  fi
  stop_app
  if sanitizer_clean "$work/pv.err"; then pass "previews: no sanitizer report"; else fail "previews: no sanitizer report"; cat "$work/pv.err"; fi
fi

# 6. The keyboard in the list of the real window, with 200 documents: a click on the first row and
# 60 presses of Down make the 61st current (Enter previews it: its page is asked for); Escape
# closes the preview and Down and Enter preview the 62nd. The focus fell to the page's body once
# the clicked row left the drawn rows, and again when a preview closed. Then the menu key opens
# the menu at that row.
if [ -x "$server" ]; then
  many="$work/many"
  python3 - "$many" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(root, exist_ok=True)
for i in range(200):
    p = os.path.join(root, f"note-{i:03d}.txt")
    with open(p, "w") as f:
        f.write(f"Note number {i} of the walk.\n")
    # Newest first in the list: note-000 on top.
    t = 1700000000 - 60 * i
    os.utime(p, (t, t))
PY
  "${base_env[@]}" "$server" --data "$work/kb" --port 0 >"$work/kb-server.out" 2>"$work/kb-server.err" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 600); do grep -q 'listening on' "$work/kb-server.out" && break; sleep 0.1; done
  address=$(sed -n 's/^listening on //p' "$work/kb-server.out")
  for _ in $(seq 600); do invoke add_folder "{\"path\":\"$many\",\"fetchCloud\":false}" | grep -q '"ok"' && break; sleep 0.1; done
  listed() { invoke list_files '{"q":{"sort":"DateNewest","limit":500}}' | python3 -c 'import json,sys; rows=json.load(sys.stdin)["ok"]; print(" ".join(str(r["id"]) for r in rows))' 2>/dev/null || true; }
  for _ in $(seq 600); do [ "$(listed | wc -w)" -eq 200 ] && break; sleep 0.1; done
  read -r -a ids <<<"$(listed)"
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  "${base_env[@]}" VEMRA_DATA_DIR="$work/kb" "$check" "$work/kb-calls.log" >"$work/kb.out" 2>"$work/kb.err" &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 900); do grep -q '^answer undo_state ok' "$work/kb-calls.log" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  window_id=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Vemra$' 2>/dev/null | head -n 1 || true)
  previewed() { grep -qE "^scheme .*/preview/$1([?#]|\$)" "$work/kb-calls.log" 2>/dev/null; }
  wait_previewed() { for _ in $(seq 100); do previewed "$1" && return 0; sleep 0.1; done; return 1; }
  if [ -n "$window_id" ] && [ "${#ids[@]}" -eq 200 ]; then
    DISPLAY="$display" xdotool windowfocus --sync "$window_id" 2>/dev/null || true
    DISPLAY="$display" xdotool mousemove 400 196 click 1 mousemove 1100 760
    wait_for_screen walk-start 15 has_colour "$chosen_row" 2000 || true
    DISPLAY="$display" xdotool key --delay 40 --repeat 60 Down
    wait_for_screen walk-60 15 has_colour "$chosen_row" 2000 || true
    DISPLAY="$display" xdotool key Return
    if wait_previewed "${ids[60]}"; then pass "keyboard: 60 presses of Down from the first row make the 61st current (see walk-60.png)"; else fail "keyboard: 60 presses of Down from the first row make the 61st current (see walk-60.png)"; tail -n 5 "$work/kb-calls.log"; fi
    wait_for_screen walk-preview 30 differs_from walk-60 10000 || true
    DISPLAY="$display" xdotool key Escape
    wait_for_screen walk-closed 30 has_colour "$chosen_row" 2000 || true
    DISPLAY="$display" xdotool key Down
    wait_for_screen walk-after-escape 15 differs_from walk-closed 100 || true
    DISPLAY="$display" xdotool key Return
    if wait_previewed "${ids[61]}"; then pass "keyboard: after Escape from the preview, Down makes the next row current (see walk-after-escape.png)"; else fail "keyboard: after Escape from the preview, Down makes the next row current (see walk-after-escape.png)"; fi
    wait_for_screen walk-preview-2 30 differs_from walk-after-escape 10000 || true
    DISPLAY="$display" xdotool key Escape
    wait_for_screen walk-before-menu 30 has_colour "$chosen_row" 2000 || true
    row_box=$(chosen_row_box "$out/walk-before-menu.png")
    windows=$(screen_windows)
    DISPLAY="$display" xdotool key Menu
    wait_for_screen walk-menu 15 differs_from walk-before-menu 2000 || true
    if where=$(menu_at_row "$windows" "$(screen_windows)" "$row_box"); then pass "keyboard: the menu key opens the menu at the row walked to ($where; see walk-menu.png)"; else fail "keyboard: the menu key opens the menu at the row walked to ($where; see walk-menu.png)"; fi
    DISPLAY="$display" xdotool key Escape
  else
    fail "keyboard: the window with 200 documents"
    tail -n 20 "$work/kb.err"
  fi
  stop_app
  if sanitizer_clean "$work/kb.err"; then pass "keyboard: no sanitizer report"; else fail "keyboard: no sanitizer report"; cat "$work/kb.err"; fi
fi

# 7. A page that is not the application's, in a frame of the real window: the preview of a
# document of the library stands in for a hostile one (tests/e2e/vemra_window_check,
# VEMRA_CHECK_FRAME_PROBE). It tries the command bridge's handler, then takes its frame to a page
# of another server on 127.0.0.1, which tries the handler too. Neither's command may reach the
# application, and the other server's page may not load at all: only the PDF server's own port is
# let into the frames.
if [ -x "$server" ]; then
  mkdir -p "$work/probe-docs"
  cp "$root/tests/fixtures/text/notes.txt" "$work/probe-docs/notes.txt"
  "${base_env[@]}" "$server" --data "$work/probe" --port 0 >"$work/probe-server.out" 2>"$work/probe-server.err" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 600); do grep -q 'listening on' "$work/probe-server.out" && break; sleep 0.1; done
  address=$(sed -n 's/^listening on //p' "$work/probe-server.out")
  for _ in $(seq 600); do invoke add_folder "{\"path\":\"$work/probe-docs\",\"fetchCloud\":false}" | grep -q '"ok"' && break; sleep 0.1; done
  for _ in $(seq 600); do invoke file_copies '{"id":1}' | grep -q '"path"' && break; sleep 0.1; done
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  other="$work/other"
  mkdir -p "$other"
  cat >"$other/frame.html" <<'HTML'
<!doctype html><meta charset="utf-8"><body><p>Another local server's page.</p><script>
function report(what) { new Image().src = "/report/" + what; }
var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vemra;
report(h ? "handler-present" : "handler-absent");
if (h) {
  try {
    h.postMessage(JSON.stringify({ kind: "invoke", cmd: "other_server_probe", args: "{}" }))
      .then(function () { report("answered"); }, function () { report("refused"); });
  } catch (e) { report("threw"); }
}
</script>
HTML
  python3 - "$other" >"$work/other.out" 2>"$work/other.log" <<'PY' &
import http.server, os, sys
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write("GET " + self.path + "\n"); sys.stderr.flush()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/other.out" ] && break; sleep 0.1; done
  other_port=$(head -n 1 "$work/other.out")
  "${base_env[@]}" VEMRA_DATA_DIR="$work/probe" VEMRA_CHECK_FRAME_PROBE="http://127.0.0.1:$other_port/frame.html" \
    "$check" "$work/probe-calls.log" >"$work/probe.out" 2>"$work/probe.err" &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 900); do grep -q '^answer undo_state ok' "$work/probe-calls.log" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  window_id=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Vemra$' 2>/dev/null | head -n 1 || true)
  if [ -n "$other_port" ] && [ -n "$window_id" ]; then
    DISPLAY="$display" xdotool windowfocus --sync "$window_id" 2>/dev/null || true
    DISPLAY="$display" xdotool mousemove 400 196 click --repeat 2 --delay 80 1 mousemove 1100 760
    probed() { grep -qE '^scheme vemra://localhost/probe/handler-(present|absent)' "$work/probe-calls.log" 2>/dev/null; }
    for _ in $(seq 300); do probed && break; sleep 0.1; done
    # The page takes its frame elsewhere 1.5 s after it ran; give that navigation its time.
    sleep 5
    still() { true; }
    wait_for_screen frame-probe 15 still || true
    tried=$(sed -n 's|^scheme vemra://localhost/probe/||p' "$work/probe-calls.log" | tr '\n' ' ')
    other_got=$(sed -n 's/^GET //p' "$work/other.log" | tr '\n' ' ')
    echo "  frame probe: the preview frame reported: ${tried:-nothing}; the other server was asked for: ${other_got:-nothing}"
    if probed; then pass "frames: the stand-in page ran in the preview frame (see frame-probe.png)"; else fail "frames: the stand-in page ran in the preview frame (see frame-probe.png)"; fi
    if ! grep -qE '^invoke (frame_probe|other_server_probe)' "$work/probe-calls.log"; then
      pass "frames: a message from a frame not of the application is not dispatched"
    else
      fail "frames: a message from a frame not of the application is not dispatched"
      grep -E '^(invoke|answer) (frame_probe|other_server_probe)' "$work/probe-calls.log"
    fi
    if ! grep -q '^GET /frame.html' "$work/other.log"; then
      pass "frames: a page of another 127.0.0.1 port is not loaded in a frame"
    else
      fail "frames: a page of another 127.0.0.1 port is not loaded in a frame"
    fi
  else
    fail "frames: the window with the stand-in page"
    tail -n 20 "$work/probe.err"
  fi
  stop_app
  if sanitizer_clean "$work/probe.err"; then pass "frames: no sanitizer report"; else fail "frames: no sanitizer report"; cat "$work/probe.err"; fi
fi

echo "shell window: screenshot in $out/main-window.png"
echo "shell window: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
