#!/usr/bin/env python3
"""The page as a command line sees it: headless Chromium's --dump-dom of a link with a design.

Usage: tests/web/dump_dom_test.py BROWSER SITE

A link with a design in its query string must show that design's values in the page the browser
prints once it has loaded (the core runs as the page loads; nothing waits for a user). Each case
opens build-web/site/index.html?QUERY from file:// and looks for the table cells it names, and for
a refused value, the designer's line beside its field. Exits 1 when a check fails.
"""
import os
import subprocess
import sys
import tempfile

BROWSER, SITE = sys.argv[1], sys.argv[2]
INDEX = "file://" + os.path.abspath(os.path.join(SITE, "index.html"))

# (query, texts the printed page must contain)
CASES = [
    ("R=4k7&C=100n", ["<td>4.700 kΩ</td>", "<td>100.0 nF</td>", "<td>338.6 Hz</td>",
                      "<td>470.0 µs</td>", "<td>2.128 krad/s</td>"]),
    ("F=1k&C=10n&series=E24", ["<td>15.92 kΩ</td>", "<td>1.000 kHz</td>",
                               '<td class="number">15.00 kΩ</td>',
                               '<td class="number">1.061 kHz</td>',
                               '<td class="number">+6.103 %</td>']),
    ("R=10k&C=100n&high-pass&at=50,1k", ["<td>159.2 Hz</td>", '<td class="number">50.00 Hz</td>',
                                         '<td class="number">-10.47 dB</td>',
                                         '<td class="number">72.56°</td>']),
    ("R=4k7&C=bad", ['id="error-C" aria-live="polite">zeltra-design: -C "bad": not a capacitance']),
]

failures = 0
with tempfile.TemporaryDirectory(prefix="dump-dom-") as profile:
    for query, wanted in CASES:
        command = [BROWSER, "--headless", "--disable-gpu", "--no-first-run",
                   "--user-data-dir=" + profile, "--dump-dom", INDEX + "?" + query]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        run = subprocess.run(command, capture_output=True, timeout=120)
        page = run.stdout.decode("utf-8", "replace")
        if run.returncode != 0:
            print(f"FAILED: ?{query}: the browser ended with {run.returncode}")
            failures += 1
            continue
        for text in wanted:
            if text not in page:
                print(f"FAILED: ?{query}: the page does not show {text}")
                failures += 1
print(f"{len(CASES)} links, {failures} failures")
sys.exit(1 if failures else 0)
