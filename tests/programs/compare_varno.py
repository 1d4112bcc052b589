#!/usr/bin/env python3
"""Runs two builds of varno on the same random command lines and compares what they write.

Usage: tests/programs/compare_varno.py BEFORE AFTER [--forms N] [--others N] [--seed S]

For a change that must not change behaviour: BEFORE is varno as built before it (a build of main,
say), AFTER as built with it. From a fixed seed it makes N random forms (default 9,000: integer,
real, hexadecimal real and string forms, from the letters, counts and escapes of the form
language, with random values), and N more random cases of the other subcommands (read-integer,
read-real, unquote) and of wrong command lines. Each case runs both programs; standard output,
standard error and the exit status must be the same bytes. It prints the count per kind and every
case that differs, and exits 1 when any differs.
"""
import argparse
import random
import struct
import subprocess
import sys

INTEGER_PIECES = list("DHOBZNTMS$*#,_=0123456789dhobzntms") + ["D#", "H#", "=-", "x", " ", "DD"]
REAL_PIECES = list("DZNTMS#,_.Ee0123456789dzn") + ["d#.d5", ".D", "E", "eMD#", "MZ.Z5eMD#"]
HEXADECIMAL_PIECES = ["1.", "H", "h", "P", "p", "M", "S", "#", "_", "=", "2", "13", "H#", "=x"]
STRING_PIECES = list("CULX#=0123456789culx") + ["C#", "U#", "X#", "-", "'", "12"]
TEXT_PIECES = ["a", "Z", "0", "9", "#", "_", "'", '"', "^", "^0", "^#", "^^", "^@", "1", "x",
               "-", "+", ".", "e", "E", "P", "2#", "8#", "~", " ", "^1", "2", "5", "F", "]"]
WORDS = ["form-integer", "form-real", "form-string", "read-integer", "read-real", "unquote",
         "help", "forms", "--bits", "8", "16", "32", "64", "7", "--runtime", "--", "--version",
         "--help", "-h", "--other", "", "1", "-1", "0x3FF0000000000000", "x"]


def text_of(rng, pieces, longest):
    return "".join(rng.choice(pieces) for _ in range(rng.randint(0, longest)))


def run_of(rng, letters, longest):
    return "".join(rng.choice(letters) for _ in range(rng.randint(1, longest)))


# Forms built as the language builds them (sign, digit places, separators, rounding, exponent),
# so that most cases format; the free texts above find the errors.
def places(rng, letter, longest):
    return "".join(rng.choice([letter] * 4 + [",", "_"]) for _ in range(rng.randint(1, longest)))


def integer_form(rng):
    if rng.random() < 0.4:
        return text_of(rng, INTEGER_PIECES, 12)
    letter = rng.choice("DDDHOB")
    form = rng.choice(["", "M", "S", "$", "*", "=+"]) + letter + places(rng, letter, 10)
    form += rng.choice(["", "#", "ZZ", "Z", "T", "N", "9", "12"])
    return form if rng.random() < 0.8 else form.lower()


def real_form(rng):
    if rng.random() < 0.4:
        return text_of(rng, REAL_PIECES, 12)
    form = rng.choice(["", "M", "S", "=$"]) + "D" + places(rng, "D", 5) + rng.choice(["", "#"])
    if rng.random() < 0.7:
        letter = rng.choice("DZN")
        form += "." + letter * rng.randint(1, 6) + rng.choice(["", "5", "12", "T"])
    if rng.random() < 0.3:
        form += rng.choice(["E", "e"]) + rng.choice(["", "M", "S"]) + rng.choice(["D#", "DD", "D"])
    return form if rng.random() < 0.8 else form.lower()


def hexadecimal_form(rng):
    if rng.random() < 0.4:
        return text_of(rng, HEXADECIMAL_PIECES, 10)
    return (rng.choice(["", "M", "S"]) + "1." + run_of(rng, "HHh_", 13) + rng.choice(["P", "p"]) +
            rng.choice(["", "M", "S"]) + run_of(rng, "H", 3) + rng.choice(["", "#"]))


def string_form(rng):
    if rng.random() < 0.4:
        return text_of(rng, STRING_PIECES, 10)
    return run_of(rng, "CCULX-=", 6) + rng.choice(["", "#", "C#", "U#", "L#", "X#", "3"])


def integer_value(rng):
    v = rng.getrandbits(64) >> rng.randint(0, 63)
    if rng.random() < 0.4:
        v = -v
    v = max(-(1 << 63), min(v, (1 << 63) - 1))
    return rng.choice([str(v), f"#{v & ((1 << 64) - 1):X}", str(v)])


def real_value(rng):
    if rng.random() < 0.8:
        bits = rng.getrandbits(64)
        if rng.random() < 0.5:  # ordinary magnitudes more often than the whole range
            bits = struct.unpack("<Q", struct.pack("<d", rng.uniform(-1e6, 1e6) *
                                                   10.0 ** rng.randint(-12, 12)))[0]
        return f"0x{bits:016X}"
    return text_of(rng, TEXT_PIECES, 8)


def form_case(rng, i):
    kind = i % 4
    if kind == 0:
        args = ["form-integer"]
        if rng.random() < 0.5:
            args += ["--bits", rng.choice(["8", "16", "32", "64"])]
        return "integer form", args + [integer_value(rng), integer_form(rng)]
    if kind == 1:
        return "real form", ["form-real", real_value(rng), real_form(rng)]
    if kind == 2:
        return "hexadecimal form", ["form-real", real_value(rng), hexadecimal_form(rng)]
    return "string form", ["form-string", text_of(rng, TEXT_PIECES, 10), string_form(rng)]


def other_case(rng, i):
    kind = i % 4
    if kind == 0:
        args = ["read-integer"]
        if rng.random() < 0.5:
            args += ["--bits", rng.choice(["8", "32", "64"])]
        if rng.random() < 0.5:
            args += ["--runtime"]
        args.append(text_of(rng, TEXT_PIECES, 8) if rng.random() < 0.5 else integer_value(rng))
        if rng.random() < 0.5:
            args.append(str(rng.randint(-2, 6)))
        return "read-integer", args
    if kind == 1:
        text = text_of(rng, TEXT_PIECES, 10) if rng.random() < 0.5 else repr(rng.uniform(-1e9, 1e9))
        return "read-real", ["read-real", text]
    if kind == 2:
        quote = rng.choice(["'", '"', "x"])
        inside = text_of(rng, TEXT_PIECES if rng.random() < 0.5 else ["a", "b", " ", "^^", "^065",
                                                                       "^#41_42#", "^A", quote * 2],
                         10)
        return "unquote", ["unquote", quote + inside + rng.choice([quote, "", quote + "rest"])]
    return "command line", [rng.choice(WORDS) for _ in range(rng.randint(0, 5))]


def run(program, args):
    done = subprocess.run([program] + args, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--forms", type=int, default=9000)
    parser.add_argument("--others", type=int, default=9000)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    cases = [form_case(rng, i) for i in range(options.forms)]
    cases += [other_case(rng, i) for i in range(options.others)]
    counts, differing = {}, 0
    for kind, args in cases:
        counts[kind] = counts.get(kind, 0) + 1
        before, after = run(options.before, args), run(options.after, args)
        if before != after:
            differing += 1
            print(f"differs: varno {args!r}\n  before: {before!r}\n  after:  {after!r}")
    print(f"seed {options.seed}: " + ", ".join(f"{n} {k}" for k, n in counts.items()) +
          f"; {len(cases)} cases, {differing} differ")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
