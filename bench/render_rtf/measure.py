#!/usr/bin/env python3
"""The rounds of the RTF-preview benchmark: run.sh has built our program and made the inputs.
Each run is timed here with a monotonic clock, since /usr/bin/time's wall time has only 10 ms
steps, coarser than the small files' whole render; /usr/bin/time gives the peak memory.
Every program's start-up (its median on an empty file) is subtracted from its times, ours too:
a preview renders inside the running application. The ratio against unrtf is also given with
only the others' start-up subtracted. Arguments: the work folder, our program, the number of
rounds and the number of LibreOffice rounds."""
import os
import statistics
import subprocess
import sys
import time

work, ours_bin, rounds, lo_rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
lo = ["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
      "--convert-to", "html", "--outdir", f"{work}/lo"]
# unrtf writes the pictures it finds into the current folder.
scratch = os.path.join(work, "cwd")
os.makedirs(scratch, exist_ok=True)
runs = {}


def measure(name, file, command):
    """One run: its wall time in seconds and maximum resident set in KiB. The peak comes from
    /usr/bin/time: a child forked from this script would start with the script's own."""
    peak = os.path.join(work, "peak")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak] + command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, cwd=scratch)
    wall = time.perf_counter() - start
    with open(peak) as f:
        rss = int(f.read().split()[-1])
    runs.setdefault((name, file), []).append((wall, rss))


files = sorted(f for f in os.listdir(work) if f.startswith("doc_") and f.endswith(".rtf"))
empty = os.path.join(work, "empty.rtf")
subprocess.run(lo + [empty], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # builds the profile
for i in range(rounds):
    measure("ours", "empty.rtf", [ours_bin, empty])
    measure("unrtf", "empty.rtf", ["unrtf", "--html", empty])
    if i < lo_rounds:
        measure("libreoffice", "empty.rtf", lo + [empty])
    for f in files:
        path = os.path.join(work, f)
        measure("ours", f, [ours_bin, path])
        measure("unrtf", f, ["unrtf", "--html", path])
        if i < lo_rounds:
            measure("libreoffice", f, lo + [path])


def med(name, file, i):
    values = [r[i] for r in runs.get((name, file), [])]
    return statistics.median(values) if values else float("nan")


start = {n: med(n, "empty.rtf", 0) for n in ("ours", "unrtf", "libreoffice")}
print(f"start-up (empty file, subtracted): ours {start['ours'] * 1000:.1f} ms, "
      f"unrtf {start['unrtf'] * 1000:.1f} ms, LibreOffice {start['libreoffice'] * 1000:.0f} ms")
print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
print(f"{'file':12} {'MB':>6} {'ours ms':>8} {'unrtf ms':>9} {'LO ms':>8} {'LO/ours':>8} "
      f"{'unrtf/ours':>10} {'(raw ours)':>10} {'ours MB':>8} {'limit MB':>8} {'unrtf MB':>8} "
      f"{'LO MB':>7}")
for f in files:
    mb = os.path.getsize(os.path.join(work, f)) / 1e6
    raw = med("ours", f, 0)
    ours = raw - start["ours"]
    un = med("unrtf", f, 0) - start["unrtf"]
    lo_ms = med("libreoffice", f, 0) - start["libreoffice"]
    print(f"{f:12} {mb:6.1f} {ours * 1000:8.1f} {un * 1000:9.1f} {lo_ms * 1000:8.0f} "
          f"{lo_ms / ours:8.1f} {un / ours:10.2f} {un / raw:10.2f} "
          f"{med('ours', f, 1) / 1024:8.1f} {3 * mb + 20:8.1f} {med('unrtf', f, 1) / 1024:8.1f} "
          f"{med('libreoffice', f, 1) / 1024:7.1f}")
