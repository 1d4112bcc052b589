#!/usr/bin/env python3
"""Runs a benchmark program of bench/targets/ built for several targets in interleaved rounds.

    side_by_side.py PROGRAM ROUNDS CPU NAME=BUILD[:EMULATOR] ...

Each round runs the program once for every target, in the order given, pinned to processor CPU
(taskset), a build with an emulator under it, in the wine prefix BUILD/wineprefix (whose wine server
should be running, as `make bench-targets` arranges). Every run prints "key=value ..." figures; the report
gives, per target and figure, the median over the rounds, the lowest and highest, and the ratio of
the median to the first target's, with the commit, the processor and the load before and after.
"""
import os
import statistics
import subprocess
import sys


def run(program, build, emulator, cpu):
    path = os.path.join(build, "bench", program + (".exe" if emulator else ""))
    command = ["taskset", "-c", str(cpu)] + ([emulator] if emulator else []) + [path]
    environment = dict(os.environ)
    if emulator:
        environment.update(WINEPREFIX=os.path.abspath(os.path.join(build, "wineprefix")),
                           WINEDEBUG="-all")
    out = subprocess.run(command, check=True, capture_output=True, text=True,
                         env=environment).stdout
    return {k: float(v) for k, v in (word.split("=") for word in out.split())}


def processor():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def load():
    with open("/proc/loadavg") as average:
        return " ".join(average.read().split()[:3])


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    program, rounds, cpu = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    targets = []
    for given in sys.argv[4:]:
        name, rest = given.split("=", 1)
        build, _, emulator = rest.partition(":")
        targets.append((name, build, emulator))
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip() or "unknown"
    before = load()
    figures = {name: {} for name, _, _ in targets}
    for _ in range(rounds):
        for name, build, emulator in targets:
            for key, value in run(program, build, emulator, cpu).items():
                figures[name].setdefault(key, []).append(value)
    print(f"{program}: commit {commit}, {processor()}, processor {cpu}, {rounds} interleaved "
          f"rounds, load {before} before, {load()} after")
    first = targets[0][0]
    for name, _, _ in targets:
        for key, values in figures[name].items():
            median = statistics.median(values)
            reference = statistics.median(figures[first][key])
            print(f"  {name:10} {key:10} median {median:9.1f}  range {min(values):9.1f}.."
                  f"{max(values):9.1f}  x{median / reference:5.2f} of {first}")


if __name__ == "__main__":
    main()
