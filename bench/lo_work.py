#!/usr/bin/env python3
"""The rounds shared by the one-file preview benchmarks: our bench program against LibreOffice's
--convert-to html on the same files, and optionally a text tool (antiword, unrtf) beside them.

LibreOffice's start-up (about 4 s) dwarfs its work on a small file, and one run's start-up varies
by more than that work, so its conversion work on a file is measured as the wall time of one
invocation converting K copies of the file less that of one invocation converting one copy,
divided by K - 1. K is chosen per file so that the copies add at least about 3 s of work:
K = clamp(ceil(3000 ms / estimate), 4, 64), the estimate taken from runs of 4, then more copies
until they add 3 s (a small file's four copies add less than one start-up's jitter). The table
gives the median of the rounds' per-copy figures and their spread (min-max), so a reader can see
the figure stands above the noise. The same difference in processor time (user and system, the
children included) stands beside it, against our conversion work: a busy machine's waits and
other processes disturb it less than wall time. (Our whole process's processor time would count
its start-up, which a preview inside the running application does not pay.)

Our side is timed with a fine clock: its wall time (process start included) and its conversion
work, the reader's and the page writer's times the bench program prints ("read_ms X write_ms Y").
The ratio that counts is conversion work against conversion work; the ratio against our wall
time stands beside it. Peak memory comes from /usr/bin/time in a separate run of each program:
a child forked from this script would carry the script's own resident set into its maximum.

Rounds alternate (ours, LibreOffice one copy, ours, LibreOffice K copies, the text tool) so every
program sees the same load. Usage:
  lo_work.py --ours BIN --work DIR [--rounds N] [--tool CMD --tool-empty FILE]
             [--limit unpacked|size|pictures] FILE...
"""
import argparse
import math
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

# Work the K copies must add beyond one copy, and the bounds on K: four copies at least, so one
# slow start-up cannot pass for work; sixty-four at most, so a file LibreOffice converts almost
# for free does not keep it busy for minutes.
TARGET_EXTRA_MS = 3000
MIN_COPIES = 4
MAX_COPIES = 64
# What the first estimate assumes when the noise makes it zero or negative.
FLOOR_ESTIMATE_MS = 1.0


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ours", required=True, help="our bench program; it takes one file")
    parser.add_argument("--work", required=True, help="a scratch folder (profile, copies)")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("ROUNDS", "3")))
    parser.add_argument("--tool", help="a text tool to time beside, as a command line")
    parser.add_argument("--tool-empty", help="a near-empty file whose time is the tool's start-up")
    parser.add_argument("--limit", choices=("unpacked", "size", "pictures"),
                        help="show the memory target: 3 x (unpacked or file size) + 20 MB, "
                        "or for pictures 2 x file size + 30 MB")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if bool(args.tool) != bool(args.tool_empty):
        parser.error("--tool and --tool-empty go together")
    # The programs run in a scratch folder, so every path is made absolute here.
    args.ours, args.work = os.path.abspath(args.ours), os.path.abspath(args.work)
    args.files = [os.path.abspath(f) for f in args.files]
    if args.tool_empty:
        args.tool_empty = os.path.abspath(args.tool_empty)
    return args


class Bench:
    def __init__(self, args):
        self.args = args
        self.scratch = os.path.join(args.work, "scratch")  # the text tools write beside them
        self.out = os.path.join(args.work, "lo")
        self.copies = os.path.join(args.work, "copies")
        for folder in (self.scratch, self.out, self.copies):
            os.makedirs(folder, exist_ok=True)
        self.lo = ["soffice", f"-env:UserInstallation=file://{args.work}/profile", "--headless",
                   "--convert-to", "html", "--outdir", self.out]
        self.samples = {}  # (what, file) -> list of values

    def add(self, what, file, value):
        self.samples.setdefault((what, file), []).append(value)

    def wall(self, command, capture=False):
        """One run: its wall time and processor time in milliseconds, and its output when asked."""
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter_ns()
        done = subprocess.run(command, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, cwd=self.scratch, text=True)
        ms = (time.perf_counter_ns() - start) / 1e6
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
        return ms, cpu, done.stdout if capture else ""

    def peak(self, command):
        """One run's wall and processor ms and maximum resident set (MB), under /usr/bin/time."""
        report = os.path.join(self.args.work, "peak")
        ms, cpu, _ = self.wall(["/usr/bin/time", "-f", "%M", "-o", report] + command)
        with open(report) as f:
            return ms, cpu, int(f.read().split()[-1]) / 1024

    def ours(self, file):
        ms, _, out = self.wall([self.args.ours, file], capture=True)
        found = re.search(r"read_ms ([\d.]+) write_ms ([\d.]+)", out)
        if not found:
            sys.exit(f"{self.args.ours} printed no times for {file}: {out!r}")
        self.add("ours_wall", file, ms)
        self.add("ours_work", file, float(found[1]) + float(found[2]))

    def copies_of(self, file, count):
        """COUNT copies of FILE under distinct names, so LibreOffice writes one page for each."""
        stem, ext = os.path.splitext(os.path.basename(file))
        paths = [os.path.join(self.copies, f"{stem}-{k}{ext}") for k in range(1, count + 1)]
        for path in paths:
            if not os.path.exists(path):
                shutil.copyfile(file, path)
        return paths

    def convert(self, paths):
        """LibreOffice converting PATHS in one invocation: wall ms, processor ms and peak MB."""
        result = self.peak(self.lo + paths)
        # Its pages and pictures are not needed; dropping them keeps the big files' rounds
        # from filling the disk.
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        return result

    def choose_copies(self, file):
        one = self.convert(self.copies_of(file, 1))[0]
        count = MIN_COPIES
        while True:
            extra = self.convert(self.copies_of(file, count))[0] - one
            estimate = max(extra / (count - 1), FLOOR_ESTIMATE_MS)
            if extra >= TARGET_EXTRA_MS or count == MAX_COPIES:
                break
            count = min(max(2 * count, math.ceil(TARGET_EXTRA_MS / estimate)), MAX_COPIES)
        return min(max(math.ceil(TARGET_EXTRA_MS / estimate), MIN_COPIES), MAX_COPIES)

    def round(self, file, count):
        self.ours(file)
        one, one_cpu, lo_peak = self.convert(self.copies_of(file, 1))
        self.add("lo_one", file, one)
        self.add("lo_peak", file, lo_peak)
        self.add("ours_peak", file, self.peak([self.args.ours, file])[2])
        self.ours(file)
        many, many_cpu, _ = self.convert(self.copies_of(file, count))
        self.add("lo_work", file, (many - one) / (count - 1))
        self.add("lo_work_cpu", file, (many_cpu - one_cpu) / (count - 1))
        if self.args.tool:
            self.add("tool", file, self.wall(shlex.split(self.args.tool) + [file])[0])

    def run(self):
        files = self.args.files
        # The first conversion builds the private profile; it is not measured.
        self.convert(self.copies_of(files[0], 1))
        counts = {}
        for f in files:
            counts[f] = self.choose_copies(f)
            progress(f"{os.path.basename(f)}: K = {counts[f]}")
        for i in range(self.args.rounds):
            progress(f"round {i + 1} of {self.args.rounds}")
            if self.args.tool:
                self.add("tool_start", "",
                         self.wall(shlex.split(self.args.tool) + [self.args.tool_empty])[0])
            for f in files:
                self.round(f, counts[f])
        return counts

    def med(self, what, file=""):
        return statistics.median(self.samples[(what, file)])


def progress(line):
    print(line, file=sys.stderr, flush=True)


def unpacked_kb(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist()) / 1024


def report(bench, counts, load_before):
    args = bench.args
    tool = shlex.split(args.tool)[0] if args.tool else None
    print(f"rounds {args.rounds}; load average before {load_before}, after "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"LibreOffice work per copy = (wall of K copies in one run - wall of 1 copy) / (K - 1), "
          f"K = clamp(ceil({TARGET_EXTRA_MS} ms / estimate), {MIN_COPIES}, {MAX_COPIES}); "
          f"median of the rounds (min-max); the same difference in processor time beside")
    print("ours: wall = whole process, fine clock; work = in-process render + write")
    if tool:
        print(f"{tool}: wall less its start-up on an empty file "
              f"({bench.med('tool_start'):.1f} ms, subtracted); its whole wall against ours beside")
    head = ["file", "KB"]
    if args.limit == "unpacked":
        head.append("unpacked KB")
    head += ["ours wall ms", "ours work ms", "ours peak MB"]
    if args.limit:
        head.append("memory target MB")
    head += ["LO 1-copy wall ms", "K", "LO work ms", "LO work min-max", "LO peak MB",
             "LO work / ours work", "LO work / ours wall", "LO work cpu ms",
             "LO work cpu / ours work"]
    if tool:
        head += [f"{tool} ms", f"{tool} / ours work", f"{tool} wall / ours wall"]
    print("| " + " | ".join(head) + " |")
    print("|---" * len(head) + "|")
    for f in args.files:
        size_kb = os.path.getsize(f) / 1024
        row = [os.path.basename(f), f"{size_kb:.0f}"]
        base_kb = size_kb
        if args.limit == "unpacked":
            base_kb = unpacked_kb(f)
            row.append(f"{base_kb:.0f}")
        ours_wall, ours_work = bench.med("ours_wall", f), bench.med("ours_work", f)
        row += [f"{ours_wall:.1f}", f"{ours_work:.1f}", f"{bench.med('ours_peak', f):.1f}"]
        if args.limit == "pictures":
            row.append(f"{2 * base_kb / 1024 + 30:.1f}")
        elif args.limit:
            row.append(f"{3 * base_kb / 1024 + 20:.1f}")
        work = bench.samples[("lo_work", f)]
        lo = statistics.median(work)
        row += [f"{bench.med('lo_one', f):.0f}", str(counts[f]), f"{lo:.0f}",
                f"{min(work):.0f}-{max(work):.0f}", f"{bench.med('lo_peak', f):.0f}",
                f"{lo / ours_work:.0f}x", f"{lo / ours_wall:.1f}x"]
        lo_cpu = bench.med("lo_work_cpu", f)
        row += [f"{lo_cpu:.0f}", f"{lo_cpu / ours_work:.0f}x"]
        if tool:
            tool_wall = bench.med("tool", f)
            tool_ms = tool_wall - bench.med("tool_start")
            row += [f"{tool_ms:.1f}", f"{tool_ms / ours_work:.2f}x", f"{tool_wall / ours_wall:.2f}x"]
        print("| " + " | ".join(row) + " |")


def main():
    args = parse_args()
    load_before = " ".join(f"{x:.2f}" for x in os.getloadavg())
    bench = Bench(args)
    counts = bench.run()
    report(bench, counts, load_before)


if __name__ == "__main__":
    main()
