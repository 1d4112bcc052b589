# Writes the seed corpora of the fuzz targets from the examples of the readers, binder and forms
# (one file per seed, named by a hash of its bytes): python3 fuzz/seeds.py fuzz/corpus
import hashlib, os, struct, sys
root = sys.argv[1]

def put(target, data):
    d = os.path.join(root, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    name = hashlib.sha1(data).hexdigest()[:16]
    open(os.path.join(d, name), 'wb').write(data)

def dbl(x):
    return struct.pack('<d', x)

def u64(v):
    return struct.pack('<Q', v & 0xFFFFFFFFFFFFFFFF)

reals = ["100", "0.1", "1e3", "1_000", "1E_1_0", "-4.7", "4.7k", "0.3", "3.14159", "8.5e-5", ".5",
         "5.", ".", "-0", "1234567890123456789", "1e309", "2#101", "8#17", "-2#101", "2#", "3#1",
         "16#FF", "#1.8", "#1P10", "#1E2", "#", "x1", "1e", "1e5_", "0e5000", "1000", "#3E8", "2#1",
         "0.000123", "0.000", "#FFFFFFFFFFFFFFFF", "#1.0000000000000p-432", "2.2250738585072011e-308",
         "4.9406564584124654e-324", "1" + "0" * 30, "0." + "0" * 20 + "1"]
for t in reals:
    put("real_reader", b"\x00" + t.encode())
    put("real_reader", b"\x80" + t.encode())
put("real_reader", b"\xc3x=12")

integers = ["255", "-128", "256", "-129", "2#1010_0101", "8#377", "8#400", "#ff", "#_F_F", "~0",
            "~8#7", "-#80", "-#81", "12a", "2#12", "16#FF", "_1", "", "+", "1_", "1__0", "2#",
            "4294967295", "-2147483648", "4294967296", "18446744073709551615",
            "-9223372036854775808", "#FFFFFFFFFFFFFFFF", "-9223372036854775809",
            "#1_0000_0000_0000_0000", "1010", "777", "e-12", "2147483648", "12_", "FFFFFFFF",
            "100000000"]
for i, t in enumerate(integers):
    put("integer_readers", bytes([i % 5, 0]) + t.encode())
    put("integer_readers", bytes([(i + 2) % 5, 200]) + t.encode())
put("integer_readers", bytes([3, 230]) + b"x=12")
put("integer_readers", bytes([4, 140]) + b"e-12")

quoted = ["'abc'", "'it''s'", '"a^065b"', "'a^^b'", "'^M'", "'x'y", "'", "'ab", "'ab^", "'ab^'",
          "'^25x'", "'^256'", "'^a'", '""', "'^#41_42#'", "'^#_41#'", "'^##'", "'^#41",
          "'^#4G#'", "'^#41_#'", "'^@^?^>^]'", "^a^^b^"]
for t in quoted:
    put("unquote", b"\x00" + t.encode('latin-1'))
put("unquote", b"\x80'" + b"it's ^ \x01\x1f\x00 rest")
put("unquote", b"\xff\"" + b"\x00\xff\"^#\x00")

argument_lists = [[], ["-R", "1000", "-C", "0.1"], ["-r", "1000", "-c", "0.1"], ["1000", "0.1"],
                  ["-R", "1000", "0.1"], ["-F", "50", "1000"], ["-C", "0.1", "1000", "5"],
                  ["-R", "-5"], ["-", "-5"], ["-R=100"], ["-X", "5"], ["1", "2", "3", "4"], ["-R"],
                  ["-R", "1", "-R", "2"], [""]]
for args in argument_lists:
    put("binder", b"\x00" + b"\x00".join(a.encode() for a in args))
mixed = [["-S", "5"], ["-S", "-S"], ["-LIST", "a", "b", "-c"], ["-LIST", "a", "-", "-b"], ["-RA"],
         ["-RAT"], ["-rate", "2"], ["-RATES"], ["-Q", '"x"'], ["-RANGE", "'q'"], ["-L2", "a", "-D"],
         ["-RAN", "'unclosed"]]
for args in mixed:
    put("binder", b"\x80" + b"\x00".join(a.encode() for a in args))
put("binder", b"\xe0-KEY\x001")
put("binder", b"\xe0-K")

integer_forms = [(0, "MD#"), (5, "DDD"), (0, "ZZZ"), (123456, "DD,DDD"), (12345, "DD,DDD"),
                 (-1234, "MMMD"), (12350, "DDDZZ"), (12351, "DDDZZ"), (12399, "DDDTT"),
                 (-2**63, "MD#"), (-1, "D#"), (255, "h#"), (1234567, "DDD,DDD,DDD"), (-5, "SSSD"),
                 (7, "$$$D"), (42, "5"), (42, "D0"), (42, "=D5"), (42, "DDTZ"), (42, "D#D"),
                 (42, "ZD"), (42, "TD"), (42, "B#"), (42, "O#"), (-42, ""), (42, "**D"),
                 (1, "D" + "Z" * 25)]
for value, form in integer_forms:
    for width in (0, 2, 3):
        put("integer_forms", bytes([width | (3 << 2)]) + u64(value) + form.encode())
for width in range(4):
    for ref in range(3):
        put("integer_forms", bytes([width | (ref << 2)]) + u64(-1234567890123))

real_forms = [(159.15494309189535, "d#.d5"), (1000.0, "d#.d5"), (1.0, "d#.d5"), (-0.5, "d#.d5"),
              (-0.5, "MDDD.ZZ"), (159.6, "MZ.ZZeMD#"), (159.15494309189535, "MZ.Z#eMD#"),
              (0.0, "MZ.Z#eMD#"), (9e-05, ""), (99999.99999, ""), (-1e300, ""), (5e-324, "d#.d5"),
              (float('inf'), "d#.d5"), (float('nan'), ""), (1.5, "1.H13p"), (1.5, "D1.D"),
              (1.5, "D.DT"), (1.5, "D.DTT"), (1.5, "D#.D#"), (1.5, "D#.D#E"), (1e20, "D#"),
              (1e-300, "MZ.Z30eMD#"), (123.456, "$$D.DD"), (123.456, "SSSD.DD"),
              (3.0, "MN.Z5eSD#"), (0.001, "ZZZ.ZZZ")]
for x, form in real_forms:
    put("real_forms", dbl(x) + form.encode())

hex_forms = ["1.H13p", "1.H13p#", "1.H13pH#x", "1.H13", "D1.D", "M1.H13pMH#", "S=#1.hh_hhPSHH#",
             "1.H", "1.H#p", "M1.H20pH3", ""]
for x in (1.5, -1.5, 0.001, 1e300, 5e-324, 0.0, float('inf')):
    for form in hex_forms:
        put("hexadecimal_forms", dbl(x) + b"\xff" + form.encode())
    put("hexadecimal_forms", dbl(x) + b"\x00")

string_forms = [("abc", "U#"), ("abcdef", "CC-C#"), ("abc", "X=XC"), ("ab", "3"), ("*", "4"),
                ("abc", ""), ("abc", "0"), ("abc", "C#C#"), ("abc", "C-#"), ("abc", "C0"),
                ("abc", "0x"), ("Hello World", "L#"), ("abc", "#10"), ("abc", "c5"),
                ("abc", "-5")]
for s, form in string_forms:
    put("string_forms", s.encode() + b"\x00" + form.encode())

zeltra = [[], ["-R", "1000", "-C", "1"], ["-F", "50", "-C", "10"], ["-R", "0", "-C", "1", "-F", "50"],
          ["-R", "-1000", "-C", "1"], ["1000", "1"], ["-c", "1", "-r", "1000"],
          ["-R", "#3E8", "-C", "2#1"], ["-R", "1", "-C", "1", "-F", "1"], ["-C", "1"], ["-F", "50"],
          ["-R", "1", "-R", "2"], ["1", "2", "3", "4"], ["-R"], ["-R", "x1", "-C", "1"],
          ["-R", "3#1", "-C", "1"], ["-R", "1e", "-C", "1"], [""], ["-R", "1e308", "-C", "1e-308"],
          ["-R", "4.7k", "-F", "#1P10"]]
for args in zeltra:
    put("zeltra", b"\x00".join(a.encode() for a in args))

# Long arguments: values of 100,000 bytes (digits, a long fraction, a long malformed text) and a
# long quoted text, so that the targets start from inputs of the length they may reach.
long_values = ["1" * 100000, "0." + "0" * 99990 + "1", "-R" + "x" * 99998]
put("zeltra", b"-R\x00" + long_values[0].encode() + b"\x00-C\x001")
put("zeltra", b"-R\x001000\x00-C\x00" + long_values[1].encode())
put("zeltra", long_values[2].encode())
put("binder", b"\x00-R\x00" + long_values[0].encode())
put("unquote", b"\x00'" + b"a''b^065" * 12000 + b"'rest")

# Long forms, up to 70,000 bytes: counts and places beyond what the forms' 16-bit and 8-bit
# counters hold, and the largest ones they do hold.
long_integer_forms = ["D" * 40000, "D65537", "D4294967297", "D32767", "D127", "D128",
                      "MZ" + "9" * 20, "=x" + "D" * 32767 + "D#"]
for form in long_integer_forms:
    put("integer_forms", bytes([3 | (3 << 2)]) + u64(5) + form.encode())
long_real_forms = ["Z" * 32766 + "D.D5", "Z" * 32000 + "D.D5", "D." + "D" * 32767,
                   "D" * 34990 + "d" * 35000, "D" * 69989 + ".D", "D128.D", "MD#." + "Z" * 40000]
for form in long_real_forms:
    put("real_forms", b"\xff" + dbl(159.15494309189535) + form.encode())
put("hexadecimal_forms", dbl(1.5) + b"\xff" + ("1." + "H" * 35000 + "p#").encode())
put("hexadecimal_forms", dbl(1.5) + b"\xff" + ("1.H13p" + "_H" * 34000).encode())
for s, form in [("ab", "-255"), ("ab", "-256"), ("ab", "-300"), ("ab", "C" * 69997),
                ("x" * 1000, "U" * 35000 + "-99999")]:
    put("string_forms", s.encode() + b"\x00" + form.encode())

# zeltra-design: values of each quantity (odd first byte), command lines (even first byte).
design_values = [(1, "4k7"), (1, "4.7kohm"), (1, "R47"), (1, "470R"), (1, "1M5"), (1, "1e3"),
                 (1, "1_000"), (1, "4k7x"), (1, "-1"), (1, "1e400"), (3, "100n"), (3, "4n7"),
                 (3, "0.1\xb5F"), (3, "2p2"), (3, "0.1"), (5, "1.5kHz"), (5, "50Hz"), (5, "0"),
                 (7, "470 us"), (7, "1m5"), (7, "1e-16"), (9, "3.3V"), (9, "500m")]
for q, t in design_values:
    put("design_options", bytes([q]) + t.encode('utf-8', 'surrogateescape') if '\xb5' not in t
        else bytes([q]) + t.encode('latin-1'))
design_lines = [["-R", "4k7", "-C", "100n"], ["-R", "10k", "-F", "1k", "--series", "E12"],
                ["-F", "50", "--pairs", "3", "--r-range", "1k..10k"],
                ["--tau", "1ms", "--cap-series=E12"],
                ["-R", "1k", "-C", "1u", "--at", "50,1k", "--sweep", "10..100k:5", "--high-pass"],
                ["-R", "1k", "-F", "1k", "--series", "E6", "--tolerance", "1%,10%", "--json"],
                ["-R", "1k", "-C", "1u", "--csv", "--sweep", "1..10"], ["--help"],
                ["-R", "1", "-C", "1", "-F", "1"], ["--t=1"], ["-R"], ["4k7"],
                ["-R", "10k", "-C", "10n", "--load", "10k,1n", "--source", "1k", "--at", "1k",
                 "--vin", "5"],
                ["-F", "100", "-C", "1u", "--stages", "3", "--sweep", "1..10k:5"],
                ["-R", "1k", "-C", "1u", "--ladder", "8", "--high-pass", "--json"],
                ["--band", "300..3k", "--ladder", "2", "--csv", "--at", "1k"],
                ["-R", "1k", "-C", "1u", "--source", "50", "--stages", "2", "--step",
                 "--schematic", "a.svg", "--netlist", "a.cir"],
                # The time domain.
                ["-R", "10k", "-C", "1u", "--step", "--plot", "-"],
                ["--threshold", "70%", "--delay", "12.04ms", "-C", "1u"],
                ["-R", "1k", "-C", "1u", "--threshold", "2V", "--supply", "3.3V", "--v0=-0.5V",
                 "--settle", "0.1%", "--high-pass"],
                ["-R", "1k", "-C", "1u", "--time-sweep", "0..5ms:6", "--csv"],
                # Requirements.
                ["--attenuation", "40dB@10k", "--passband=-1dB@1k", "--tolerance", "1%,5%"],
                ["-R", "10k", "--ripple", "10mV", "--pwm", "20k,5V,50%", "--series", "E12"],
                ["-R", "10k", "-C", "680n", "--pwm=20k,5V,50%", "--json"],
                # The part choice.
                ["-F", "1k", "--round", "up", "--pick", "2", "--impedance", "1k..100k"],
                ["-R", "10k", "-F", "1k", "--series", "E12", "--round=down"],
                # The yield.
                ["-R", "10k", "-C", "10n", "--tolerance", "1%,5%", "--monte-carlo", "1000,7"],
                ["-F", "1k", "--tolerance", "5%", "--monte-carlo=100", "--normal",
                 "--attenuation", "20dB@10k"]]
for line in design_lines:
    put("design_options", b"\x00" + b"\x00".join(w.encode() for w in line))
# File outputs (first byte 2): flags (how writes fail, an old file, a long text), the allowance in
# units of 4 bytes (two bytes), the text.
design_files = [(0, 0, "<svg/>\n"), (1, 0, "<svg/>\n"), (5, 1024, "<line/>\n"), (13, 1600, "<g/>"),
                (14, 0, "<path d='M0 0'/>\n"), (15, 3000, "<text>fc</text>\n"), (4, 0, ""),
                (9, 16384, "<circle/>\n")]
for flags, allowance, text in design_files:
    put("design_options", bytes([2, flags, allowance & 0xFF, allowance >> 8]) + text.encode())
