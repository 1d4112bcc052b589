#!/usr/bin/env python3
"""Writes program/start_path.ld: the code and read-only data that a start of zeltra runs and reads,
gathered at the front of their segments so that start-up faults in a few 64 KiB windows of the
program file instead of nearly every one.

Usage: cmake/start_path/order.py BUILD_DIR [ZELTRA ARGUMENTS...]

It links zeltra again with a link map, runs it once under valgrind's lackey tool to see every
address touched, and lists each touched input section in the order first touched. The list only
moves sections: a section that no longer exists matches nothing, and one that is not listed stays
where the linker puts it, so a stale list costs speed, never behaviour. Run it again after larger
changes to the start path, the compiler or the C library.
"""
import bisect
import os
import re
import subprocess
import sys
import tempfile

# The output sections whose touched input sections are gathered, and where each set goes: the
# touched read-only data after the rest, so that it stays in the read-only segment.
GATHERED = {".text": ("BEFORE", ".text"), ".rodata": ("AFTER", ".rodata")}


def link_with_map(build, work):
    # zeltra's target is declared in program/CMakeLists.txt: its link runs in that binary folder.
    folder = os.path.join(build, "program")
    link = open(os.path.join(folder, "CMakeFiles/zeltra.dir/link.txt")).read().split()
    link = [w for w in link if not w.startswith("-Wl,-T,")]
    out = link.index("-o")
    program = os.path.join(work, "zeltra")
    link[out + 1] = program
    map_file = os.path.join(work, "zeltra.map")
    subprocess.run(link + ["-Wl,-Map=" + map_file], cwd=folder, check=True)
    return program, map_file


def read_map(map_file):
    sections = []  # (address, size, input section, file, output section)
    output, pending = None, None
    for line in open(map_file):
        line = line.rstrip("\n")
        m = re.match(r"^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if m:
            output, pending = m.group(1), None
            continue
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$", line)
        if m:
            sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4), output))
            pending = None
            continue
        m = re.match(r"^ (\.\S+)$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$", line)
        if m and pending:
            sections.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3), output))
        pending = None
    return sorted(s for s in sections if s[0] > 0 and s[1] > 0)


def touched_addresses(program, args, work):
    trace = os.path.join(work, "trace.txt")
    with open(os.devnull, "w") as null:
        subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + trace,
                        program] + args, stdout=null, check=True)
    for line in open(trace):
        if line.startswith("=="):
            continue
        try:
            yield int(line[3:].split(",")[0], 16)
        except ValueError:
            pass


def pattern(section, file):
    # "/path/libc.a(member.o)" or "/path/crt1.o": the member's or the file's own name.
    m = re.match(r"^(.*?)([^/]+)\(([^)]+)\)$", file)
    # An archive's version in its name (libm-2.36.a) becomes a wildcard.
    archive = re.sub(r"-[0-9.]+\.a$", "*.a", m.group(2)) if m else None
    where = "*%s:%s" % (archive, m.group(3)) if m else "*" + os.path.basename(file)
    if re.fullmatch(r"\.text\.[A-Za-z0-9_.]+|\.rodata\.[A-Za-z0-9_.]+", section) and \
            not section.startswith((".rodata.str", ".rodata.cst")):
        return "*(%s)" % section
    return "%s(%s)" % (where, section)


def main():
    build, args = sys.argv[1], sys.argv[2:] or ["-R", "1000", "-C", "1"]
    with tempfile.TemporaryDirectory() as work:
        program, map_file = link_with_map(build, work)
        sections = read_map(map_file)
        starts = [s[0] for s in sections]
        seen, order = set(), {name: [] for name in GATHERED}
        for address in touched_addresses(program, args, work):
            i = bisect.bisect_right(starts, address) - 1
            if i < 0 or address >= sections[i][0] + sections[i][1]:
                continue
            s = sections[i]
            if s in seen or s[4] not in GATHERED:
                continue
            seen.add(s)
            line = pattern(s[2], s[3])
            if line not in order[s[4]]:
                order[s[4]].append(line)
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "..", "program", "start_path.ld")
    with open(target, "w") as out:
        out.write("/* Written by cmake/start_path/order.py: the input sections a start of zeltra\n"
                  "   touches, in the order first touched: the code before the rest of the code, the\n"
                  "   read-only data after the rest of it, in the read-only segment. */\n")
        for name, (where, next_to) in GATHERED.items():
            out.write("SECTIONS\n{\n  %s.start_path :\n  {\n" % name)
            for line in order[name]:
                out.write("    %s\n" % line)
            out.write("  }\n}\nINSERT %s %s;\n" % (where, next_to))


if __name__ == "__main__":
    main()
