#!/usr/bin/env bash
# Previews in the real WebKitGTK window under a virtual X server: a library holding a plain-text
# document and a PDF, made beforehand; the embedded page then loads the text preview in a
# sandboxed frame (and finds its search marks) and the PDF from the loopback PDF server, and
# writes its verdict into the window title. A screenshot is kept in build/dev/smoke/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe="$root/build/dev/src/app/vemra"
out="$root/build/dev/smoke"
[ -x "$exe" ] || { echo "preview window: $exe is not built"; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "preview window: Xvfb did not start"; exit 1; }
display=":$(cat "$work/display")"
mkdir -p "$work/home" "$work/docs"
cd "$work"
run_env=(env -i PATH="$PATH" DISPLAY="$display" HOME="$work/home" XDG_DATA_HOME="$work/xdg"
  XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1 GTK_A11Y=none
  ASAN_OPTIONS=detect_leaks=0 VEMRA_DATA_DIR="$work/data")
title_of() { DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -o '"Vemra[^"]*"' | head -n 1 || true; }
wait_for_verdict() {
  verdict=""
  for _ in $(seq 600); do
    verdict=$(title_of)
    case "$verdict" in *"shell check"*) return 0 ;; esac
    sleep 0.1
  done
}

# 1. A first start makes the library; then the two documents are put in it.
"${run_env[@]}" "$exe" >"$work/first.out" 2>"$work/first.err" &
pid=$!
pids+=("$pid")
wait_for_verdict
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -f "$work/data/vemra.db" ] || { echo "preview window: no library was made"; cat "$work/first.err"; exit 1; }

printf 'Some plain words for the preview.\nA second line.\n' >"$work/docs/notes.txt"
python3 - "$work/docs/paper.pdf" <<'PY'
import sys
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
    b"/Resources << /Font << /F1 5 0 R >> >> >>",
    None,
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
text = b"BT /F1 24 Tf 40 100 Td (Vemra PDF) Tj ET"
objects[3] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
python3 - "$work/data/vemra.db" "$work/docs" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
docs = sys.argv[2]
db.execute("INSERT INTO folders (id, path) VALUES (1, ?)", (docs,))
for id, name, kind in ((1, "notes.txt", "text"), (2, "paper.pdf", "pdf")):
    path = os.path.join(docs, name)
    db.execute("INSERT INTO files (id, folder_id, path, name, size, kind, modified, state) "
               "VALUES (?, 1, ?, ?, ?, ?, 1, 'ok')", (id, path, name, os.path.getsize(path), kind))
db.commit()
PY

# 2. The page's checks with the previews.
"${run_env[@]}" "$exe" >"$work/second.out" 2>"$work/second.err" &
pid=$!
pids+=("$pid")
wait_for_verdict
# The PDF viewer draws after the verdict: give it time before the screenshot.
sleep 5
DISPLAY="$display" import -window root "$out/preview-window.png" 2>/dev/null || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
case "$verdict" in
  '"Vemra shell check passed with previews"')
    echo "  ok   the previews: $verdict"
    echo "preview window: screenshot in $out/preview-window.png"
    ;;
  *)
    echo "  FAIL the previews: ${verdict:-no verdict}"
    cat "$work/second.err"
    exit 1
    ;;
esac
