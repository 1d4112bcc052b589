#!/usr/bin/env python3
"""The benchmark report: every comparison of the benchmarks and of whole starts, measured in
interleaved rounds, printed as one Markdown table with the commit, the processor and the load.

Usage: bench/report.py BUILD_DIR [--rounds N] [--cpu N] [--thread-cpus LIST] [--quick]
                       [--starts-only] [--only PROGRAMS] [--zeltra PATH] [--against-zeltra PATH]
                       [--doc FILE]

`make bench-report` runs it on the Release build. Each round runs every benchmark program once
(pinned with taskset to one processor, the thread rows to a set of them) and a batch of starts;
the order of the programs turns by one from round to round. A row gives our figure and the
reference's as medians over the rounds, the ratio (ours / reference; below 1: ours is faster) as
the median of the rounds' ratios, and the lowest and highest of those ratios. Times and their
ratios depend on the machine (its processor, its load); counts of faults, system calls and
instructions and the peak memory depend on the kernel, the C library and the processor as each
row says.

Starts: zeltra -R 1000 -C 1 against bench/minimal/write_line.c, a C program making the same 42
one-byte writes, linked statically as zeltra is and dynamically. The programs are copied into one
fresh folder, written and read back the same way, so that their files are in the same state in
the page cache. Wall time comes from tests/programs/start_probe (a small launcher: spawn to
reaped); peak memory is VmHWM of the program's own image at its exit, read by the probe while
the program is stopped there (ptrace), for both sides alike.

--zeltra measures another build's zeltra instead; --against-zeltra adds rows comparing the
measured zeltra with another (the start-up cost of a change, before it lands). --doc rewrites the
report's block in FILE (between the lines "<!-- bench-report -->" and "<!-- /bench-report -->").
--quick runs one short round (a check that the report runs and measures every row, not figures:
status 1 when a row was not measured, 77 when the machine does not let a process be traced);
--starts-only measures the start rows alone; --only forms,strings measures the rows of those
benchmark programs alone (bench/bench_forms, ...), in the same interleaved rounds, without the
start rows, and without the thread rows unless hunks is among them (a check of one part's rows
while it changes; --doc needs the whole table).
"""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# A target: ("<=", 1.05) on the ratio; ("+", 6) on the difference (ours - reference); ("at most",
# 1) on our own figure.
LE = "<="
PLUS = "+"
AT_MOST = "at most"

PROCESSOR = "yes: processor, load"
CPU_ONLY = "yes: processor"
COUNT = "no (the same calls count the same)"
FWRITE_6400 = "`fwrite`, a `FILE*` with a 6400-byte buffer"
FWRITE_64K = "`fwrite`, a `FILE*` with a 64 KiB buffer"

# The rows of the benchmark programs: (program, benchmark, what, reference, target, depends[,
# unit]); the unit is ns (µs for the designer's) unless the row names another.
BENCHMARK_ROWS = [
    ("Forms", [
        ("forms", "BM_RealForm/d#.d5/vs_ToChars", '`FORM.DOUBLE` "d#.d5", 48 values '
         "across the whole double range",
         "`std::to_chars` fixed, 5 places", (LE, 1.3), PROCESSOR),
        ("forms", "BM_RealForm/MD#.Z5/vs_ToChars", '`FORM.DOUBLE` "MD#.Z5", 48 values '
         "across the whole double range",
         "`std::to_chars` fixed, 5 places", (LE, 1.3), PROCESSOR),
        ("forms", "BM_RealForm/MZ.Z5eMD#/vs_ToChars", '`FORM.DOUBLE` "MZ.Z5eMD#", 48 values '
         "across the whole double range",
         "`std::to_chars` scientific, the same digits", (LE, 1.3), PROCESSOR),
        ("forms", "BM_FormDouble_vs_Fmt", '`FORM.DOUBLE` "d#.d5"', '{fmt} `"{:.5f}"`', None,
         PROCESSOR),
        ("forms", "BM_FormDouble_vs_Snprintf", '`FORM.DOUBLE` "d#.d5"', '`snprintf("%.5f")`',
         (LE, 1.0), PROCESSOR),
        ("forms", "BM_IntegerForm/MD#/vs_FmtString", '`FORM.CELL` "MD#"',
         '{fmt} `"{}"`, a `std::string`', (LE, 1.2), PROCESSOR),
        ("forms", "BM_IntegerForm/MD#/vs_FmtIntoBuffer", '`FORM.CELL` "MD#"',
         "{fmt} `format_to` a buffer", (LE, 2.0), PROCESSOR),
        ("forms", "BM_IntegerForm/D#/vs_FmtString", '`FORM.CELL` "D#"',
         '{fmt} `"{}"` unsigned, a `std::string`', (LE, 1.2), PROCESSOR),
        ("forms", "BM_IntegerForm/D#/vs_FmtIntoBuffer", '`FORM.CELL` "D#"',
         "{fmt} `format_to` a buffer", (LE, 2.0), PROCESSOR),
        ("forms", "BM_IntegerForm/H#/vs_FmtString", '`FORM.CELL` "H#"',
         '{fmt} `"{:X}"`, a `std::string`', (LE, 1.2), PROCESSOR),
        ("forms", "BM_IntegerForm/H#/vs_FmtIntoBuffer", '`FORM.CELL` "H#"',
         "{fmt} `format_to` a buffer", (LE, 2.0), PROCESSOR),
        ("forms", "BM_IntegerForm/SD#/vs_FmtString", '`FORM.CELL` "SD#"',
         '{fmt} `"{:+}"`, a `std::string`', (LE, 1.2), PROCESSOR),
        ("forms", "BM_IntegerForm/SD#/vs_FmtIntoBuffer", '`FORM.CELL` "SD#"',
         "{fmt} `format_to` a buffer", (LE, 2.0), PROCESSOR),
        ("forms", "BM_IntegerForm/Z7D/vs_FmtString", '`FORM.CELL` "Z7D"',
         '{fmt} `"{:08}"`, a `std::string`', (LE, 1.2), PROCESSOR),
        ("forms", "BM_IntegerForm/Z7D/vs_FmtIntoBuffer", '`FORM.CELL` "Z7D"',
         "{fmt} `format_to` a buffer", (LE, 2.0), PROCESSOR),
        ("forms", "BM_ZeroFilled_vs_Snprintf/40", '`FORM.CELL` 39 "Z" places and a "D"',
         '`snprintf("%040lld")`', (LE, 2.0), PROCESSOR),
        ("forms", "BM_ZeroFilled_vs_Snprintf/1000", '`FORM.CELL` 999 "Z" places and a "D"',
         '`snprintf("%01000lld")`', (LE, 2.0), PROCESSOR),
        ("forms", "BM_FormCell_vs_ToChars", '`FORM.CELL` "MD#"', "`std::to_chars`", None,
         PROCESSOR),
        ("forms", "BM_FormCell_vs_Snprintf", '`FORM.CELL` "MD#"', '`snprintf("%lld")`',
         (LE, 1.0), PROCESSOR),
    ]),
    ("The hunk store", [
        ("hunks", "BM_ShortStringPairs", "NEW.HUNK/FREE.HUNK pairs, 5..64 bytes", "glibc malloc",
         (LE, 1.0), PROCESSOR),
        ("hunks", "BM_SmallPairs", "pairs, mixed sizes 4..4080", "glibc malloc", (LE, 1.0),
         PROCESSOR),
        ("hunks", "BM_SmallLiveBatch", "1,024 live blocks of 4..4080 bytes, then all freed",
         "glibc malloc", None, PROCESSOR),
        ("hunks", "BM_MixedWindowVsMimalloc", "window of 1,024 live blocks of 4..4080 bytes, one "
         "replaced per operation", "mimalloc", (LE, 1.2), PROCESSOR),
        ("hunks", "BM_MixedWindowVsJemalloc", "the same window", "jemalloc", None, PROCESSOR),
        ("hunks", "BM_MixedWindowVsGlibc", "the same window", "glibc malloc", None, PROCESSOR),
        ("hunks", "BM_BigPairsFewSizes", "pairs, four big sizes up to 1 MiB, every page written",
         "glibc malloc", None, PROCESSOR),
        ("hunks", "BM_BigPairs", "pairs, random big sizes 4081..1 MiB, every page written",
         "glibc malloc", (LE, 2.0), PROCESSOR),
        ("hunks", "BM_BigPairsVsJemalloc", "the same big pairs", "jemalloc", (LE, 1.5),
         PROCESSOR),
    ]),
    ("Strings", [
        ("strings", "BM_ConcatImmediate", "\u00abab\u00bb & \u00abc\u00bb (no hunk)",
         "`std::string`", None, PROCESSOR),
        ("strings", "BM_ConcatShort", "5 & 6 characters", "`std::string`", (LE, 1.2),
         PROCESSOR),
        ("strings", "BM_ConcatMedium", "20 & 20 characters", "`std::string`", None, PROCESSOR),
        ("strings", "BM_ConcatLong", "1000 & 1000 characters", "`std::string`", None, PROCESSOR),
        ("strings", "BM_MiddleShort", "characters 3..8 of 12", "`std::string`", (LE, 1.2),
         PROCESSOR),
        ("strings", "BM_MiddleLong", "characters 100..2100 of 5000", "`std::string`", None,
         PROCESSOR),
    ]),
    ("Streams", [
        ("streams", "BM_WriteCellVsFwrite/2", "`write_cell` of 2 characters to a buffered record",
         FWRITE_6400, (LE, 1.2), PROCESSOR),
        ("streams", "BM_WriteCellVsFwrite/40", "`write_cell` of 40 characters", FWRITE_6400,
         (LE, 1.2), PROCESSOR),
        ("streams", "BM_WriteCellVsFwrite/1000", "`write_cell` of 1000 characters", FWRITE_6400,
         None, PROCESSOR),
        ("streams", "BM_WriteCellVsFwrite/4000", "`write_cell` of 4000 characters", FWRITE_6400,
         (LE, 1.2), PROCESSOR),
        ("streams", "BM_RecordWritesPer64KiB/4", "system writes per 64 KiB, 4-character texts to a "
         "buffered record (its 6400-byte buffer)", FWRITE_6400, (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_RecordWritesPer64KiB/40", "the same, 40-character texts", FWRITE_6400,
         (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_RecordWritesPer64KiB/4000", "the same, 4000-character texts", FWRITE_6400,
         (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_ConsoleWritesPer64KiB/4", "system writes per 64 KiB, 4-character texts to "
         "the buffered console (its 64 KiB buffer)", FWRITE_64K, (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_ConsoleWritesPer64KiB/40", "the same, 40-character texts", FWRITE_64K,
         (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_ConsoleWritesPer64KiB/4000", "the same, 4000-character texts", FWRITE_64K,
         (AT_MOST, 1), COUNT, "writes"),
        ("streams", "BM_ReadLineVsGetline", "`read_line` over 16 MB of CR LF lines", "`getline`",
         None, PROCESSOR),
    ]),
    ("Frames", [
        ("frames", "BM_FrameVsEmptyFunction", "a frame opened and closed",
         "an empty function, not inlined", None, PROCESSOR),
        ("frames", "BM_FrameVsPlainGuard", "a frame", "a scope guard on a per-thread list", None,
         PROCESSOR),
        ("frames", "BM_FrameVsCountingGuard", "a frame",
         "that guard calling `std::uncaught_exceptions()`", None, PROCESSOR),
    ]),
    ("zeltra-design", [
        ("designer", "BM_PairSearchE96xE12/5", "the 5 best pairs for 1234.5 Hz, E96 resistors "
         "100 \u03a9..1 M\u03a9 x E12 capacitors 100 pF..10 \u00b5F", "a search of every pair",
         None, PROCESSOR),
        ("designer", "BM_PairSearchE96xE12/100", "the same, the 100 best",
         "a search of every pair", None, PROCESSOR),
        ("designer", "BM_Sweep1000Points", "a design with a 1,000-point sweep", None, None,
         PROCESSOR),
        ("designer", "BM_Sweep1000PointsAsJson", "that sweep's result as JSON", None, None,
         PROCESSOR),
        ("designer", "BM_Sweep1000PointsAsText", "that sweep's result as text", None, None,
         PROCESSOR),
    ]),
    ("Number text", [
        ("numbers", "BM_RealMixVsStrtod", "real reader, 16 texts", "`strtod`", (LE, 1.0),
         PROCESSOR),
        ("numbers", "BM_RealMixVsFromChars", "real reader, 16 texts", "`std::from_chars`",
         (LE, 2.0), PROCESSOR),
        ("numbers", "BM_RealShortVsFromChars", "real reader, 10 short texts", "`std::from_chars`",
         (LE, 1.0), PROCESSOR),
        ("numbers", "BM_RealLongVsFromChars", "real reader, 6 long texts", "`std::from_chars`",
         None, PROCESSOR),
        ("numbers", "BM_IntegerVsStrtoull", "integer reader, 8 texts", "`strtoull`", (LE, 1.0),
         PROCESSOR),
        ("numbers", "BM_IntegerVsFromChars", "integer reader, 8 texts", "`std::from_chars`",
         (LE, 2.0), PROCESSOR),
    ]),
]

THREAD_COUNTS = [1, 2, 4, 8, 16]
# The rows of the benchmarks on several threads (bench_hunks, pinned to the thread processors):
# each benchmark's name, what its row says for n threads, its reference, its target for n threads
# and the thread counts it runs.
THREAD_BENCHMARKS = [
    ("BM_ThreadsVsMimalloc", "%s, a window of 64 live blocks of 5..256 bytes each", "mimalloc",
     lambda n: (LE, 1.5) if n == 16 else None, THREAD_COUNTS),
    ("BM_ThreadsEverySmallSizeVsMimalloc",
     "%s, a window of 64 live blocks of 4..4080 bytes each (every small size)", "mimalloc",
     lambda n: (LE, 1.5), THREAD_COUNTS),
    ("BM_BigPairsThreadsVsGlibc", "%s, big pairs each (random sizes 4081..1 MiB, every page "
     "written)", "glibc malloc", lambda n: (LE, 2.0), [16]),
]

# zeltra-design's longest CSV table (100,001 lines) against bench/minimal/csv_lines.c, a C program
# printing the same lines with printf (each number the shortest correctly rounded "%.*e" that
# reads back, laid out as zeltra-design lays it out): whole runs timed by start_probe, standard
# output on /dev/null, the two in turn.
CSV_ARGS = ["-R", "1k", "-C", "1u", "--csv", "--sweep", "1..100k:100000"]


def csv_round(probe, designer, reference, cpu, runs, index, row):
    commands = [[designer] + CSV_ARGS, [reference]]
    if index % 2:
        commands.reverse()
    line = [probe, "time", str(runs)]
    for c in commands:
        line += ["--"] + c
    out = run(["taskset", "-c", str(cpu)] + line).splitlines()
    medians = [statistics.median(int(v) for v in text.split()[1:]) / 1e6 for text in out]
    if index % 2:
        medians.reverse()
    row.add(medians[0], medians[1])


# start_probe's status where the system does not let a process be traced.
UNTRACEABLE = 77


def run(command, **kw):
    p = subprocess.run(command, stdout=subprocess.PIPE, text=True, **kw)
    if p.returncode == UNTRACEABLE:
        sys.exit("report.py: this machine does not let a process be traced (start rows)"
                 if "--quick" not in sys.argv else UNTRACEABLE)
    if p.returncode != 0:
        raise subprocess.CalledProcessError(p.returncode, command)
    return p.stdout


def git(*args):
    try:
        return run(["git", "-C", SOURCE] + list(args), stderr=subprocess.DEVNULL).strip()
    except (subprocess.CalledProcessError, FileNotFoundError):
        return ""


def processor():
    info = {}
    for line in open("/proc/cpuinfo"):
        key, _, value = line.partition(":")
        info.setdefault(key.strip(), value.strip())
    name = info.get("model name", platform.processor() or "unknown")
    avx512 = "yes" if " avx512f" in " " + info.get("flags", "") else "no"
    return "%s (family %s, model %s; AVX-512 %s), %d processors online" % (
        name, info.get("cpu family", "?"), info.get("model", "?"), avx512, os.cpu_count())


def busy_processors(seconds=1.0):
    """Each processor's busy share over `seconds`, from /proc/stat."""
    def sample():
        out = {}
        for line in open("/proc/stat"):
            m = re.match(r"^cpu(\d+) (.*)$", line)
            if m:
                v = [int(x) for x in m.group(2).split()]
                out[int(m.group(1))] = (sum(v), v[3] + v[4])
        return out
    a = sample()
    time.sleep(seconds)
    b = sample()
    return {c: 1 - (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]) for c in a if c in b}


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def median(values):
    return statistics.median(values) if values else None


def fmt(v, digits=3):
    """Three significant digits; whole numbers from 1,000 on with separators."""
    if v is None:
        return "\u2014"
    if abs(v) >= 1000 or float(v).is_integer():
        return "{:,}".format(int(round(v)))
    text = "%.*g" % (digits, v)
    return text if "e" not in text else "%.*f" % (digits, v)


def with_unit(v, unit):
    return fmt(v) + (" " + unit if unit else "")


class Row:
    def __init__(self, group, what, reference, target, depends, unit):
        self.group, self.what, self.reference = group, what, reference
        self.target, self.depends, self.unit = target, depends, unit
        self.ours, self.theirs, self.ratios, self.note = [], [], [], ""

    def add(self, ours, theirs, ratio=None):
        self.ours.append(ours)
        if theirs is not None:
            self.theirs.append(theirs)
        if ratio is None:
            ratio = ours / theirs if theirs else None
        if ratio is not None:
            self.ratios.append(ratio)

    def cells(self):
        ours, theirs = median(self.ours), median(self.theirs)
        if ours is not None and self.reference is None:
            return [self.what, with_unit(ours, self.unit), "\u2014", "\u2014", "\u2014",
                    "%s\u2013%s %s" % (fmt(min(self.ours)), fmt(max(self.ours)), self.unit),
                    "\u2014", "\u2014", self.depends]
        if ours is None:
            return [self.what, "not measured", self.reference or "\u2014", "\u2014", "\u2014",
                    "\u2014", target_text(self.target), "\u2014", self.depends]
        if self.target and self.target[0] == AT_MOST:
            figure = median(self.ratios)
            return [self.what + self.note, with_unit(ours, self.unit), self.reference,
                    with_unit(theirs, self.unit), fmt(figure), "%s\u2013%s %s" % (
                        fmt(min(self.ours)), fmt(max(self.ours)), self.unit),
                    target_text(self.target), "met" if ours <= self.target[1] else "not met",
                    self.depends]
        if self.target and self.target[0] == PLUS:
            difference = [o - t for o, t in zip(self.ours, self.theirs)]
            figure = median(difference)
            spread = "%s to %s" % (fmt(min(difference)), fmt(max(difference)))
            ratio = "%s more" % fmt(figure) if figure >= 0 else "%s fewer" % fmt(-figure)
            met = "met" if figure <= self.target[1] else "not met"
        else:
            figure = median(self.ratios)
            spread = "%s\u2013%s" % (fmt(min(self.ratios)), fmt(max(self.ratios)))
            ratio = fmt(figure)
            met = "\u2014"
            if self.target:
                met = "met" if figure <= self.target[1] else "not met"
        return [self.what + self.note, with_unit(ours, self.unit), self.reference,
                with_unit(theirs, self.unit), ratio, spread, target_text(self.target), met,
                self.depends]


def target_text(target):
    if not target:
        return "\u2014"
    if target[0] == PLUS:
        return "\u2264 the reference + %g" % target[1]
    if target[0] == AT_MOST:
        return "ours \u2264 %g" % target[1]
    return "\u2264 %gx" % target[1]


# ---- starts ------------------------------------------------------------------------------------

def copy_programs(build, zeltra, against, work):
    """The programs of the start rows, copied into `work` (written in one go, flushed, dropped
    from the page cache and read once), so that every file is in the same state."""
    sources = {
        "zeltra": zeltra,
        "static C": os.path.join(build, "bench", "write_line_static"),
        "dynamic C": os.path.join(build, "bench", "write_line_dynamic"),
    }
    if against:
        sources["other zeltra"] = against
    copies = {}
    for name, path in sources.items():
        copy = os.path.join(work, name.replace(" ", "_"))
        shutil.copyfile(path, copy)
        shutil.copymode(path, copy)
        fd = os.open(copy, os.O_RDONLY)
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
        copies[name] = copy
    return copies


ZELTRA_ARGS = ["-R", "1000", "-C", "1"]


def command(name, path):
    return [path] + (ZELTRA_ARGS if "zeltra" in name else [])


def probe_values(output):
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", output)}


class Starts:
    def __init__(self, probe, copies, cpu, starts):
        self.probe, self.copies, self.cpu, self.starts = probe, copies, cpu, starts
        self.times = {name: [] for name in copies}   # per round: the median start
        self.peaks = {name: [] for name in copies}   # per round: the probe's peak figures
        for name, path in copies.items():  # read once, with its readahead
            subprocess.run(command(name, path), stdout=subprocess.DEVNULL, check=True)

    def round(self, index):
        names = list(self.copies)
        k = index % len(names)
        names = names[k:] + names[:k]
        line = [self.probe, "time", str(self.starts)]
        for name in names:
            line += ["--"] + command(name, self.copies[name])
        out = run(["taskset", "-c", str(self.cpu)] + line).splitlines()
        for name, text in zip(names, out):
            ns = [int(v) for v in text.split()[1:]]
            self.times[name].append(statistics.median(ns))
        for name in names:
            values = probe_values(run([self.probe, "peak"] + command(name, self.copies[name])))
            self.peaks[name].append(values)

    def counts(self):
        return {name: probe_values(run([self.probe, "counts"] + command(name, path)))
                for name, path in self.copies.items() if name != "dynamic C"}

    def rows(self, against):
        rows = []
        group = "zeltra start-up"
        pairs = [("static C", "statically", (LE, 1.05)), ("dynamic C", "dynamically", None)]
        for ref, linked, target in pairs:
            r = Row(group, "`zeltra -R 1000 -C 1`, wall time",
                    "the same writes in C, linked %s" % linked, target, PROCESSOR, "\u00b5s")
            for o, t in zip(self.times["zeltra"], self.times[ref]):
                r.add(o / 1000, t / 1000)
            rows.append(r)
        peak = Row(group, "its peak memory (VmHWM at exit)", "the static C program", (LE, 1.15),
                   "yes: kernel (a fault maps what the page cache holds around it, up to a whole "
                   "large folio)", "KiB")
        anonymous = Row(group, "its anonymous resident memory at exit (RssAnon)",
                        "the static C program", None, "little: kernel, C library", "KiB")
        faults = Row(group, "its page faults, exec to exit", "the static C program", (PLUS, 6),
                     "yes: kernel (as the peak)", "")
        for o, t in zip(self.peaks["zeltra"], self.peaks["static C"]):
            peak.add(o["peak_kib"], t["peak_kib"])
            anonymous.add(o["anonymous_kib"], t["anonymous_kib"])
            faults.add(o["faults"] + o["major"], t["faults"] + t["major"])
        rows += [peak, anonymous, faults]
        if against:
            r = Row(group, "`zeltra -R 1000 -C 1`, wall time", "the other zeltra (%s)" % against,
                    None, PROCESSOR, "\u00b5s")
            for o, t in zip(self.times["zeltra"], self.times["other zeltra"]):
                r.add(o / 1000, t / 1000)
            rows.append(r)
            r = Row(group, "its peak memory (VmHWM at exit)", "the other zeltra", None,
                    "yes: kernel", "KiB")
            for o, t in zip(self.peaks["zeltra"], self.peaks["other zeltra"]):
                r.add(o["peak_kib"], t["peak_kib"])
            rows.append(r)
        return rows

    def count_rows(self, counts, against):
        group = "zeltra start-up"
        syscalls = Row(group, "its system calls", "the static C program", None,
                       "no (the same programs count the same)", "")
        instructions = Row(group, "its user-mode instructions (single-stepped)",
                           "the static C program", None,
                           "yes: processor (the routines the C library picks for it), and the "
                           "size of the environment, on both sides", "")
        syscalls.add(counts["zeltra"]["syscalls"], counts["static C"]["syscalls"])
        instructions.add(counts["zeltra"]["instructions"], counts["static C"]["instructions"])
        rows = [syscalls, instructions]
        if against:
            r = Row(group, "its user-mode instructions", "the other zeltra", None,
                    "yes: processor", "")
            r.add(counts["zeltra"]["instructions"], counts["other zeltra"]["instructions"])
            rows.append(r)
        return rows


# ---- benchmark programs ------------------------------------------------------------------------

def run_benchmarks(program, names, cpus, min_time):
    # Only the metacharacters of an extended regular expression are escaped ('#' must not be).
    pattern = "^(%s)(/real_time)?$" % "|".join(re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", n) for n in names)
    out = subprocess.run(["taskset", "-c", cpus, program, "--benchmark_filter=" + pattern,
                          "--benchmark_min_time=%g" % min_time, "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    results = {}
    if not out.strip():  # none of the names is in this program (another checkout's)
        return results
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    for b in json.loads(out)["benchmarks"]:
        if "error_occurred" in b:
            continue
        name = re.sub(r"/real_time$", "", b["name"])
        if "ours_ns" in b:
            results[name] = (b["ours_ns"], b["reference_ns"], b["ratio"], b.get("label", ""))
        else:  # no reference: the time of one iteration
            results[name] = (b["real_time"] * scale[b.get("time_unit", "ns")], None, None,
                             b.get("label", ""))
    return results


def write_block(path, mark, text):
    """Puts the text between the lines <!-- MARK --> and <!-- /MARK --> of the file at path."""
    doc = open(path).read()
    begin, end = "<!-- %s -->\n" % mark, "<!-- /%s -->" % mark
    if begin not in doc or end not in doc:
        sys.exit("%s: %s has no %s block" % (os.path.basename(sys.argv[0]), path, mark))
    head, rest = doc.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path, "w") as out:
        out.write(head + begin + text + "\n" + end + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--thread-cpus", default=None)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--zeltra", default=None)
    parser.add_argument("--against-zeltra", default=None)
    parser.add_argument("--doc", default=None)
    parser.add_argument("--starts-only", action="store_true")
    parser.add_argument("--only", default=None)
    a = parser.parse_args()
    only = set(a.only.split(",")) if a.only else None
    if only and (a.doc or a.starts_only):
        parser.error("--only measures a part of the table: not with --doc or --starts-only")
    build = os.path.abspath(a.build)
    rounds, min_time, starts = (1, 0.02, 20) if a.quick else (a.rounds, 0.2, 200)
    probe = os.path.join(build, "tests", "programs", "start_probe")
    zeltra = os.path.abspath(a.zeltra or os.path.join(build, "bin", "zeltra"))

    busy = busy_processors()
    allowed = os.sched_getaffinity(0)  # the processors this report may run on
    by_idleness = sorted((c for c in busy if c in allowed), key=lambda c: busy[c])
    cpu = a.cpu if a.cpu is not None else by_idleness[0]
    thread_cpus = a.thread_cpus or ",".join(
        str(c) for c in sorted([c for c in by_idleness if c != cpu][:4]))
    load_before = load()
    started = time.time()

    programs = {}
    for _, rows in BENCHMARK_ROWS:
        for program, name, *_ in rows:
            if only is None or program in only:
                programs.setdefault(program, []).append(name)
    if only and not programs:
        parser.error("--only: no rows of %s" % a.only)
    rows_by_name = {}
    groups = []
    for group, rows in BENCHMARK_ROWS:
        out = []
        for program, name, what, reference, target, depends, *unit in rows:
            if program not in programs:
                continue
            r = Row(group, what, reference, target, depends, unit[0] if unit else
                    "\u00b5s" if program == "designer" else "ns")
            rows_by_name[(program, name)] = r
            out.append(r)
        groups.append((group, out))
    thread_rows = []
    thread_names = []
    for name, what, reference, target, counts in THREAD_BENCHMARKS:
        for n in counts:
            r = Row("The hunk store", what % ("%d thread%s" % (n, "" if n == 1 else "s")),
                    reference, target(n), PROCESSOR + " (on processors %s)" % thread_cpus, "ns")
            r.note = ", ns per operation of one thread" if n == counts[0] else ""
            thread_rows.append(r)
            thread_names.append("%s/%d" % (name, n))
    labels = {}
    csv_row = Row("zeltra-design", "`zeltra-design %s` (100,001 lines), wall time" %
                  " ".join(CSV_ARGS), "the same lines with `printf` (bench/minimal/csv_lines.c, "
                  "linked statically)", (LE, 1.5), PROCESSOR, "ms")
    csv_programs = (os.path.join(build, "bin", "zeltra-design"),
                    os.path.join(build, "bench", "csv_lines"))
    have_csv = os.access(probe, os.X_OK) and all(os.access(p, os.X_OK) for p in csv_programs)

    with tempfile.TemporaryDirectory() as work:
        have_probe = os.access(probe, os.X_OK) and only is None
        if have_probe:
            copies = copy_programs(build, zeltra, a.against_zeltra, work)
            start_rows = Starts(probe, copies, cpu, starts)
        # The thread rows are the hunk store's: --only hunks measures them too.
        order = (["starts"] if a.starts_only else
                 list(programs) + (["threads"] if "hunks" in only else []) if only else
                 list(programs) + ["threads", "csv", "starts"])
        for i in range(rounds):
            k = i % len(order)
            for step in order[k:] + order[:k]:
                if step == "starts":
                    if have_probe:
                        start_rows.round(i)
                    continue
                if step == "csv":
                    if have_csv:
                        csv_round(probe, csv_programs[0], csv_programs[1], cpu,
                                  1 if a.quick else 5, i, csv_row)
                    continue
                if step == "threads":
                    path = os.path.join(build, "bench", "bench_hunks")
                    if not os.access(path, os.X_OK):
                        continue
                    got = run_benchmarks(path, thread_names, thread_cpus, min_time)
                    for name, r in zip(thread_names, thread_rows):
                        if name in got:
                            o, t, ratio, label = got[name]
                            r.add(o, t, ratio)
                            if r.reference == "mimalloc":
                                labels["mimalloc"] = label
                    continue
                path = os.path.join(build, "bench", "bench_" + step)
                if not os.access(path, os.X_OK):
                    continue
                got = run_benchmarks(path, programs[step], str(cpu), min_time)
                for name, (o, t, ratio, label) in got.items():
                    row = rows_by_name[(step, name)]
                    per = 1000.0 if row.unit == "\u00b5s" else 1.0
                    row.add(o / per, None if t is None else t / per, ratio)
                    for lib in ("mimalloc", "jemalloc"):
                        if lib in (row.reference or "") and label:
                            labels[lib] = (lib + " " + label.split("-g")[0]
                                           if not label.startswith(lib) else label)
            print("round %d of %d done" % (i + 1, rounds), file=sys.stderr)
        start_table = []
        if have_probe:
            # --quick leaves out the single-stepped counts (seconds a program; the start path's
            # test single-steps a run already).
            start_table = start_rows.rows(a.against_zeltra) + (
                [] if a.quick else start_rows.count_rows(start_rows.counts(), a.against_zeltra))
    for group, rows in groups:
        if group == "The hunk store" and (only is None or "hunks" in only):
            rows += thread_rows
        if group == "zeltra-design":
            rows.append(csv_row)
    groups.insert(0, ("zeltra start-up", start_table))
    if a.starts_only:
        groups = groups[:1]

    commit = git("rev-parse", "--short=12", "HEAD") or "unknown"
    dirty = git("status", "--porcelain", "--untracked-files=no")
    branch = git("rev-parse", "--abbrev-ref", "HEAD")
    compiler = run(["c++", "--version"]).splitlines()[0] if shutil.which("c++") else "?"
    libc = " ".join(platform.libc_ver())
    lines = []
    lines.append("Measured by `make bench-report` (bench/report.py) on %s UTC." %
                 datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"))
    lines.append("")
    lines.append("- commit: %s%s%s" % (commit, " (%s)" % branch if branch else "",
                                       ", with local changes" if dirty else ""))
    lines.append("- processor: %s" % processor())
    lines.append("- system: Linux %s, %s, %s" % (platform.release(), libc, compiler))
    lines.append("- references: %s" % ", ".join(
        ["glibc malloc", "{fmt}", "std::to_chars"] +
        [labels[k] if k in labels else k for k in ("mimalloc", "jemalloc")]))
    if only:
        lines.append("- method: %d interleaved round%s%s of the rows of %s alone; benchmarks "
                     "pinned to processor %d" % (rounds, "" if rounds == 1 else "s",
                                                 " (--quick: not figures)" if a.quick else "",
                                                 ", ".join(sorted(programs)), cpu))
    else:
        lines.append("- method: %d interleaved round%s%s; benchmarks pinned to processor %d, the "
                     "thread rows to processors %s; %d starts of each program per round" % (
                         rounds, "" if rounds == 1 else "s", " (--quick: not figures)" if a.quick
                         else "", cpu, thread_cpus, starts))
    lines.append("- load average: %s before, %s after (%.0f s); the chosen processor was %.0f%% "
                 "busy just before" % (load_before, load(), time.time() - started,
                                       100 * busy[cpu]))
    lines.append("- ratio: ours / reference (below 1: ours is faster or smaller), the median of "
                 "the rounds' ratios; spread: their lowest and highest")
    lines.append("")
    header = ["what", "ours", "reference", "its figure", "ratio", "spread", "target", "met",
              "depends on the machine"]
    for group, rows in groups:
        if not rows:
            continue
        lines.append("**%s**" % group)
        lines.append("")
        lines.append("| " + " | ".join(header) + " |")
        lines.append("|" + "|".join(["---", "---:", "---", "---:", "---:", "---", "---", "---",
                                     "---"]) + "|")
        for r in rows:
            lines.append("| " + " | ".join(r.cells()) + " |")
        lines.append("")
    text = "\n".join(lines)
    print(text)
    if a.quick:
        # A check that every row was measured (a benchmark renamed or gone shows here).
        missing = [r.what for _, rows in groups for r in rows if not r.ours]
        for what in missing:
            print("not measured: " + what, file=sys.stderr)
        sys.exit(1 if missing else 0)
    if only:
        return  # a part of the table: bench-report.md keeps the whole one
    with open(os.path.join(build, "bench-report.md"), "w") as out:
        out.write(text + "\n")
    if a.doc:
        write_block(a.doc, "bench-report", text)


if __name__ == "__main__":
    main()
