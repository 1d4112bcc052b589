#!/usr/bin/env python3
"""The page as a command line sees it: headless Chromium's --dump-dom of a link with a design.

Usage: tests/web/dump_dom_test.py BROWSER SITE

The browser prints the page once it has loaded, before the design core's workers answer (the
page's tests in Chromium, page_test.py, check the designs that follow). A link's page must hold,
as printed: the link's values in its fields, the heading and the form, the page's
Content-Security-Policy, its description, its icon and the module it runs. Each case opens
build-web/site/zeltra-design.html?QUERY (the page as one file) from file:// and looks for the texts it names. Exits 1 when a check
fails.
"""
import os
import subprocess
import sys
import tempfile

BROWSER, SITE = sys.argv[1], sys.argv[2]
INDEX = "file://" + os.path.abspath(os.path.join(SITE, "zeltra-design.html"))

# What every printed page holds.
EVERY_PAGE = ['<meta http-equiv="Content-Security-Policy" content="default-src \'none\';',
              '<meta name="description" content="Design a first-order RC filter',
              '<link rel="icon" href="data:image/svg+xml,', '<h2 id="result-title">',
              'id="design-core"', '<form id="design"']

# (query, texts the printed page must contain)
CASES = [
    ("R=4k7&C=100n", ['name="R" type="text" inputmode="text" spellcheck="false" '
                      'aria-describedby="error-R" value="4k7"', 'value="100n"']),
    ("F=1k&C=10n&series=E24", ['aria-describedby="error-F" value="1k"', 'value="10n"']),
    ("R=10k&C=100n&high-pass&at=50,1k", ['value="10k"', 'value="50,1k"']),
    ("R=4k7&C=bad", ['value="bad"']),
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
        for text in EVERY_PAGE + wanted:
            if text not in page:
                print(f"FAILED: ?{query}: the page does not show {text}")
                failures += 1
print(f"{len(CASES)} links, {failures} failures")
sys.exit(1 if failures else 0)
