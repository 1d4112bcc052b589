#!/usr/bin/env python3
"""Writes or checks program/start_path.ld: the code and read-only data that a start of zeltra runs
and reads, gathered at the front of the code and at the end of the read-only data, so that a start
faults in a few 64 KiB windows of the program file instead of nearly every one.

Usage: cmake/start_path/order.py [--check] BUILD_DIR [ZELTRA ARGUMENTS...]

Both read BUILD_DIR/zeltra.map (the link map of BUILD_DIR/bin/zeltra) and trace one real run of
that program with BUILD_DIR/tests/programs/start_probe: every instruction is single-stepped on
this processor, so the trace holds the library routines the C library really picks here, and every
read of the read-only data is caught. Each address is mapped to its input section.

Without --check it writes the list: the touched input sections in the order first touched, then
the other variants of each touched processor-specific C library routine (a processor of another
kind picks one of those), placed behind the touched code; then it links zeltra again (cmake
--build) and repeats until the run touches nothing unlisted. With --check it writes nothing and
fails (status 1) when a listed pattern matches no input section, when a section that the run
touches lies outside the gathered ones, or when the gathered read-only data lies across a 64 KiB
window (the list aligns it so that it does not): the list is stale, and the start pays for it.
Run without --check after changes to the start path, the compiler or the C library.
"""
import bisect
import fnmatch
import os
import re
import subprocess
import sys

# A fault maps the pages of the page cache around it within one aligned window of this size
# (the kernel's fault-around), so what a start touches should lie in as few windows as possible.
WINDOW = 65536
# The gathered read-only data is followed by .eh_frame, whose first word every start reads
# (__register_frame_info): that much after it counts as touched too.
FOLLOWING = 8

# The probe's status when the system refuses to trace (the check is skipped then).
UNTRACEABLE = 77
HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "..", "..", "program", "start_path.ld")

# The gathered output sections: the input sections of each family (the linker's own output
# section, or the one the list made) and where the list's section goes.
FAMILIES = {
    ".text": {"outputs": (".text", ".text.start_path"), "place": ("BEFORE", ".text")},
    ".rodata": {"outputs": (".rodata", ".rodata.start_path"), "place": ("AFTER", ".rodata")},
}


class Section:
    def __init__(self, address, size, name, file, output):
        self.address, self.size, self.name, self.file, self.output = address, size, name, file, output

    def family(self):
        for family, f in FAMILIES.items():
            if self.output in f["outputs"]:
                return family
        return None

    def archive_member(self):
        """(archive path, member) for a member of an archive, else None."""
        m = re.match(r"^(.*\.a)\(([^)]+)\)$", self.file)
        return (m.group(1), m.group(2)) if m else None

    def describe(self):
        return "%s in %s" % (self.name, self.file)


def read_map(map_file):
    """The input sections of the link map that occupy memory, by address."""
    sections = []
    output, pending = None, None
    for line in open(map_file):
        line = line.rstrip("\n")
        m = re.match(r"^(\.\S+)(?:\s+0x[0-9a-f]+\s+0x[0-9a-f]+.*)?$", line)
        if m:
            output, pending = m.group(1), None
            continue
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$", line)
        if m:
            sections.append(Section(int(m.group(2), 16), int(m.group(3), 16), m.group(1),
                                    m.group(4), output))
            pending = None
            continue
        m = re.match(r"^ (\.\S+)$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$", line)
        if m and pending:
            sections.append(Section(int(m.group(1), 16), int(m.group(2), 16), pending,
                                    m.group(3), output))
        pending = None
    return sorted((s for s in sections if s.address > 0 and s.size > 0),
                  key=lambda s: s.address)


def trace(build, sections, args):
    """The input sections of the gathered families that a run touches, in the order first
    touched."""
    rodata = [s for s in sections if s.family() == ".rodata"]
    first = min(s.address for s in rodata)
    end = max(s.address + s.size for s in rodata)
    probe = os.path.join(build, "tests", "programs", "start_probe")
    program = os.path.join(build, "bin", "zeltra")
    run = subprocess.run([probe, "trace", "%x" % first, "%x" % end, program] + args,
                         stdout=subprocess.PIPE, text=True)
    if run.returncode == UNTRACEABLE:
        print("order.py: this machine does not let a process be traced; nothing checked")
        sys.exit(UNTRACEABLE)
    if run.returncode != 0:
        sys.exit("order.py: the traced run failed")
    starts = [s.address for s in sections]
    touched, seen = [], set()
    for line in run.stdout.splitlines():
        kind, _, value = line.partition(" ")
        if kind not in ("x", "r"):
            continue
        address = int(value, 16)
        i = bisect.bisect_right(starts, address) - 1
        if i < 0 or address >= sections[i].address + sections[i].size:
            continue
        s = sections[i]
        if s.family() is None or id(s) in seen:
            continue
        seen.add(id(s))
        touched.append(s)
    return touched


def file_pattern(s):
    am = s.archive_member()
    if am:
        # An archive's version in its name (libm-2.36.a) becomes a wildcard.
        archive = re.sub(r"-[0-9.]+\.a$", "*.a", os.path.basename(am[0]))
        return "*%s:%s" % (archive, am[1])
    return "*" + os.path.basename(s.file)


def pattern(s, name_counts):
    """The list's line for an input section: by its name alone when no other input section has
    that name (a function or datum of its own), else by its file and name."""
    if name_counts[s.name] == 1 and not re.match(r"^\.(text|rodata)$|^\.rodata\.(str|cst)", s.name):
        return "*(%s)" % s.name
    return "%s(%s)" % (file_pattern(s), s.name)


def variants(s, sections):
    """The other processor-specific variants of a C library routine (the members FAMILY-*.o of
    the same archive, strlen-avx2.o beside strlen-evex.o), for a touched one."""
    am = s.archive_member()
    if not am or not s.name.startswith(".text"):
        return []
    m = re.match(r"^([a-z0-9_]+)-[a-z0-9_-]+\.o$", am[1])
    if not m:
        return []
    family = m.group(1) + "-"
    out = []
    for other in sections:
        oam = other.archive_member()
        if (other is not s and oam and oam[0] == am[0] and oam[1].startswith(family) and
                other.name.startswith(".text") and other.family() == ".text"):
            out.append(other)
    return out


def parse_list(path):
    """The patterns of each output section of the list: {output section: [pattern, ...]}."""
    out, current = {}, None
    for line in open(path):
        line = line.strip()
        m = re.match(r"^(\.\S+)\s*:$", line)
        if m:
            current = m.group(1)
            out[current] = []
        elif current and re.match(r"^\S*\(\S+\)$", line):
            out[current].append(line)
        elif line.startswith("}"):
            current = None
    return out


def matches(line, s):
    m = re.match(r"^(\S*)\((\S+)\)$", line)
    where, names = m.group(1), m.group(2).split()
    if not any(fnmatch.fnmatchcase(s.name, n) for n in names):
        return False
    if where == "*":
        return True
    am = s.archive_member()
    if ":" in where:
        archive, member = where.split(":", 1)
        return bool(am) and fnmatch.fnmatchcase(am[0], archive) and fnmatch.fnmatchcase(am[1],
                                                                                       member)
    return not am and fnmatch.fnmatchcase(s.file, where)


def check(sections, touched):
    problems = []
    listed = parse_list(LIST)
    for family, f in FAMILIES.items():
        gathered = f["outputs"][1]
        placed = [s for s in sections if s.output == gathered]
        for line in listed.get(gathered, []):
            if not any(matches(line, s) for s in placed):
                problems.append("%s: %s matches nothing" % (gathered, line))
    for s in touched:
        gathered = FAMILIES[s.family()]["outputs"][1]
        if s.output != gathered:
            problems.append("%s: runs at start but is not listed: %s" % (gathered, s.describe()))
    data = [s for s in sections if s.output == FAMILIES[".rodata"]["outputs"][1]]
    if data:
        first = min(s.address for s in data)
        end = max(s.address + s.size for s in data) + FOLLOWING
        if first // WINDOW != (end - 1) // WINDOW:
            problems.append("%s: 0x%x..0x%x lies across a %d KiB window (one fault more a start)"
                            % (FAMILIES[".rodata"]["outputs"][1], first, end, WINDOW // 1024))
    return problems


def data_alignment(touched):
    """The alignment of the gathered read-only data: the smallest power of two (at least a page)
    that holds it and what follows it, so that it never lies across a window."""
    size = sum(s.size + 32 for s in touched if s.family() == ".rodata") + FOLLOWING
    alignment = 4096
    while alignment < size and alignment < WINDOW:
        alignment *= 2
    return alignment


def write(sections, touched, kept):
    """Writes the list: the lines in `kept` ({family: [line, ...]}, from an earlier round), then
    the touched sections not yet listed, then their variants. Answers the lines by family."""
    name_counts = {}
    for s in sections:
        name_counts[s.name] = name_counts.get(s.name, 0) + 1
    order = {family: list(kept.get(family, [])) for family in FAMILIES}
    for s in touched:
        line = pattern(s, name_counts)
        if line not in order[s.family()]:
            order[s.family()].append(line)
    for s in touched:
        for v in variants(s, sections):
            line = pattern(v, name_counts)
            if line not in order[".text"]:
                order[".text"].append(line)
    with open(LIST, "w") as out:
        out.write("/* Written by cmake/start_path/order.py: the input sections a start of zeltra\n"
                  "   touches, in the order first touched (the code before the rest of the code,\n"
                  "   the read-only data after the rest of it, in the read-only segment), and\n"
                  "   behind the code the other variants of the processor-specific routines. */\n")
        for family, f in FAMILIES.items():
            where, next_to = f["place"]
            out.write("SECTIONS\n{\n  %s :\n  {\n" % f["outputs"][1])
            if family == ".rodata":  # within one window with the first word after it
                out.write("    . = ALIGN(%d);\n" % data_alignment(touched))
            for line in order[family]:
                out.write("    %s\n" % line)
            out.write("  }\n}\nINSERT %s %s;\n" % (where, next_to))
    return order


def main():
    argv = sys.argv[1:]
    checking = bool(argv) and argv[0] == "--check"
    if checking:
        argv = argv[1:]
    if not argv:
        sys.exit(__doc__)
    build, args = argv[0], argv[1:] or ["-R", "1000", "-C", "1"]
    if not checking:
        # The new layout can move what the run touches (equal strings of merged sections are
        # kept once, wherever the first of them lands), so the list is written, the program
        # linked and traced again until the run touches nothing unlisted; rounds only add lines.
        kept = {}
        for _ in range(4):
            sections = read_map(os.path.join(build, "zeltra.map"))
            touched = trace(build, sections, args)
            if kept and not check(sections, touched):
                return
            kept = write(sections, touched, kept)
            subprocess.run(["cmake", "--build", build, "--target", "zeltra"], check=True,
                           stdout=subprocess.DEVNULL)
        sys.exit("order.py: the list did not settle in four rounds")
    sections = read_map(os.path.join(build, "zeltra.map"))
    touched = trace(build, sections, args)
    problems = check(sections, touched)
    for p in problems:
        print(p)
    if problems:
        print("program/start_path.ld is stale: run cmake/start_path/order.py %s and build again"
              % build)
        sys.exit(1)
    print("program/start_path.ld: %d touched sections, all listed" % len(touched))


if __name__ == "__main__":
    main()
