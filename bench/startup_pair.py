#!/usr/bin/env python3
"""Compares the start-up of two builds of zeltra, whole processes, run in turn.

Usage: bench/startup_pair.py BEFORE AFTER [--runs N] [--cpu C] [--runner PATH]
                              [-- ZELTRA ARGUMENTS...]

BEFORE and AFTER are two zeltra programs (say, a copy of main's build and this branch's). Both are
copied into one temporary folder first, so that their files are in the same state in the page
cache (a file the linker wrote starts slower than a copy of it). The runner (bench/minimal/
start_pair.c, built as build/bench/start_pair) starts both once per round with standard output on
/dev/null, the order alternating, under `taskset -c C` (default 0), and reports from the kernel's
accounting of each finished child (wait4) the wall time (fork to wait), the page faults and the
peak resident set. Instructions come from `perf stat -e instructions:u` where the
processor counts them, else from valgrind's cachegrind (the instructions the program executes,
exactly, without the kernel's), else not at all. It prints, per figure, the minimum, median and
maximum of each program and the median of the AFTER/BEFORE ratios of the rounds, with the
processor, the load average and the runs. The default arguments are -R 1000 -C 1.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile


def instructions(program, args):
    perf = shutil.which("perf")
    if perf:
        out = subprocess.run([perf, "stat", "-x,", "-e", "instructions:u", program] + args,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        m = re.search(r"^(\d+),", out, re.M)
        if m:
            return int(m.group(1)), "perf stat -e instructions:u"
    valgrind = shutil.which("valgrind")
    if valgrind:
        out = subprocess.run([valgrind, "--tool=cachegrind", "--cache-sim=no",
                              "--cachegrind-out-file=/dev/null", program] + args,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        m = re.search(r"I\s+refs:\s+([\d,]+)", out)
        if m:
            return int(m.group(1).replace(",", "")), "valgrind --tool=cachegrind"
    return None, "no counter"


def processor():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--runner", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                         "bench", "start_pair"))
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()
    args = options.args or ["-R", "1000", "-C", "1"]
    with tempfile.TemporaryDirectory() as work:
        programs = []
        for name, path in (("before", options.before), ("after", options.after)):
            copy = os.path.join(work, name)
            shutil.copy2(path, copy)
            programs.append(copy)
        command = ["taskset", "-c", str(options.cpu), options.runner]
        subprocess.run(command + ["20"] + programs + args, check=True,
                       stdout=subprocess.DEVNULL)  # the page cache warmed
        out = subprocess.run(command + [str(options.runs)] + programs + args, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        figures = {}
        for line in out.splitlines():
            round_, which, wall_ns, faults, peak = (int(x) for x in line.split())
            figures[(round_, which)] = {"wall_us": wall_ns / 1000, "page_faults": faults,
                                        "peak_kib": peak}
        rounds = [(figures[(i, 0)], figures[(i, 1)]) for i in range(options.runs)]
        counted = [instructions(p, args) for p in programs]

    print(f"processor: {processor()}, taskset -c {options.cpu}; load average "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}; {options.runs} rounds, "
          f"zeltra {' '.join(args)}")
    print(f"before: {options.before}\nafter:  {options.after}")
    print(f"{'figure':<12} {'before min / median / max':>30} {'after min / median / max':>30}"
          f" {'after/before':>13}")
    for key in ("wall_us", "page_faults", "peak_kib"):
        b = [r[0][key] for r in rounds]
        a = [r[1][key] for r in rounds]
        ratio = statistics.median(y / x for x, y in zip(b, a) if x > 0)
        show = (lambda v: f"{v:,.0f}") if key != "wall_us" else (lambda v: f"{v:,.1f}")
        print(f"{key:<12} {show(min(b)) + ' / ' + show(statistics.median(b)) + ' / ' + show(max(b)):>30}"
              f" {show(min(a)) + ' / ' + show(statistics.median(a)) + ' / ' + show(max(a)):>30}"
              f" {ratio:>13.3f}")
    (ib, how), (ia, _) = counted
    if ib and ia:
        print(f"{'instructions':<12} {ib:>30,} {ia:>30,} {ia / ib:>13.3f}  ({how})")
    else:
        print(f"instructions: {how}")


if __name__ == "__main__":
    main()
