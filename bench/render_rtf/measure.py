#!/usr/bin/env python3
"""The rounds of the RTF-preview benchmark: run.sh has built our program and made the inputs.
Each run is timed here with a monotonic clock, since /usr/bin/time's wall time has only 10 ms
steps, coarser than the small files' whole render; /usr/bin/time gives the peak memory.
Every program's start-up (its median on an empty file) is subtracted from its times, ours too:
a preview renders inside the running application. The ratio against unrtf is also given with
only the others' start-up subtracted. Arguments: the work folder, our program, the number of
rounds and the number of LibreOffice rounds."""
import os
import resource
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
    """One run: its wall time and processor time (user and system, the program's children
    included) in seconds and its maximum resident set in KiB. The peak comes from /usr/bin/time:
    a child forked from this script would start with the script's own. Processor time counts
    neither the waits of a loaded machine nor other processes, so its ratios hold better than
    wall time's when the machine is busy."""
    peak = os.path.join(work, "peak")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak] + command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, cwd=scratch)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(peak) as f:
        rss = int(f.read().split()[-1])
    runs.setdefault((name, file), []).append((wall, rss, cpu))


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


names = ("ours", "unrtf", "libreoffice")
start = {n: med(n, "empty.rtf", 0) for n in names}
start_cpu = {n: med(n, "empty.rtf", 2) for n in names}
print(f"start-up (empty file, subtracted), wall: ours {start['ours'] * 1000:.1f} ms, "
      f"unrtf {start['unrtf'] * 1000:.1f} ms, LibreOffice {start['libreoffice'] * 1000:.0f} ms; "
      f"processor: ours {start_cpu['ours'] * 1000:.1f} ms, unrtf {start_cpu['unrtf'] * 1000:.1f} ms, "
      f"LibreOffice {start_cpu['libreoffice'] * 1000:.0f} ms")
print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
print("| file | MB | ours ms | unrtf ms | LO ms | LO/ours | unrtf/ours | unrtf/ours, our start-up "
      "kept | ours cpu ms | unrtf cpu ms | LO cpu ms | LO/ours cpu | unrtf/ours cpu | ours MB | "
      "limit MB | unrtf MB | LO MB |")
print("|---" * 17 + "|")
for f in files:
    mb = os.path.getsize(os.path.join(work, f)) / 1e6
    raw = med("ours", f, 0)
    wall = {n: med(n, f, 0) - start[n] for n in names}
    cpu = {n: med(n, f, 2) - start_cpu[n] for n in names}
    peak = {n: med(n, f, 1) / 1024 for n in names}
    print(f"| {f} | {mb:.1f} | {wall['ours'] * 1000:.0f} | {wall['unrtf'] * 1000:.0f} | "
          f"{wall['libreoffice'] * 1000:.0f} | {wall['libreoffice'] / wall['ours']:.1f} | "
          f"{wall['unrtf'] / wall['ours']:.2f} | {wall['unrtf'] / raw:.2f} | "
          f"{cpu['ours'] * 1000:.0f} | {cpu['unrtf'] * 1000:.0f} | {cpu['libreoffice'] * 1000:.0f} | "
          f"{cpu['libreoffice'] / cpu['ours']:.1f} | {cpu['unrtf'] / cpu['ours']:.2f} | "
          f"{peak['ours']:.1f} | {3 * mb + 20:.1f} | {peak['unrtf']:.1f} | {peak['libreoffice']:.1f} |")
