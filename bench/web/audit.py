#!/usr/bin/env python3
"""The page's audit (make audit-web): Lighthouse and axe-core on zeltra-design's page.

Usage: bench/web/audit.py SITE TOOLS [--runs N] [--json FILE]

Serves SITE with `python3 -m http.server` on 127.0.0.1 (a free port), runs Lighthouse (TOOLS holds
the npm packages of tests/web/audit: lighthouse 12.2.3 and axe-core, pinned by its
package-lock.json) in Debian's chromium on the mobile and desktop presets, N runs each (the median
of each category's score), and axe-core in the same chromium at 360 and 1280 px wide, light and
dark, on a default design, one with standard parts and a response, and a refused link. Prints a
line per preset and per axe page; exits 1 when a Lighthouse category scores below 95 or axe finds a
violation. With --json, writes the scores and the metrics to FILE (bench/web/page.py reads them).
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CATEGORIES = ["performance", "accessibility", "best-practices", "seo"]
METRICS = ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
           "cumulative-layout-shift", "speed-index"]
LEAST_SCORE = 95
AXE_PAGES = ["", "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k", "?R=4k7&C=100n&F=1k"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """python3 -m http.server on 127.0.0.1, serving the site while the audit runs."""

    def __init__(self, site):
        self.port = free_port()
        self.process = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1",
             "--directory", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        self.url = "http://127.0.0.1:%d/" % self.port

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def lighthouse(tools, url, preset):
    """One Lighthouse run: {category: score 0..100}, {metric: value}."""
    flags = "--headless=new --disable-gpu" + (" --no-sandbox" if os.geteuid() == 0 else "")
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.json")
        command = ["node", os.path.join(tools, "node_modules", "lighthouse", "cli", "index.js"),
                   url, "--quiet", "--output=json", "--output-path=" + report,
                   "--only-categories=" + ",".join(CATEGORIES), "--chrome-flags=" + flags]
        if preset == "desktop":
            command.append("--preset=desktop")
        subprocess.run(command, check=True, env=dict(os.environ, CHROME_PATH=CHROMIUM),
                       timeout=240)
        with open(report) as f:
            r = json.load(f)
    scores = {c: round(100 * (r["categories"][c]["score"] or 0)) for c in CATEGORIES}
    metrics = {m: r["audits"][m]["numericValue"] for m in METRICS}
    return scores, metrics, r["lighthouseVersion"]


def axe(tools, url):
    """axe-core's violations at 360 and 1280 px, light and dark, of each page of AXE_PAGES."""
    with open(os.path.join(tools, "node_modules", "axe-core", "axe.min.js")) as f:
        source = f.read()
    found = []
    with tempfile.TemporaryDirectory() as profile:
        options = Options()
        options.binary_location = CHROMIUM
        for flag in ["--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                     "--user-data-dir=" + profile] + (["--no-sandbox"] if os.geteuid() == 0 else []):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            for scheme in ("light", "dark"):
                driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                for width in (360, 1280):
                    driver.set_window_size(width, 900)
                    for query in AXE_PAGES:
                        driver.get(url + query)
                        for _ in range(200):
                            if driver.execute_script(
                                    "return ['shown', 'refused'].includes("
                                    "document.documentElement.dataset.design)"):
                                break
                            time.sleep(0.05)
                        driver.execute_script(source)
                        violations = driver.execute_async_script(
                            "const done = arguments[arguments.length - 1];"
                            "axe.run(document).then(r => done(r.violations.map(v => v.id + ': ' +"
                            " v.nodes.map(n => n.target.join(' ')).join(', '))),"
                            " e => done(['axe failed: ' + e]))")
                        found.append(((width, scheme, query or "(default)"), violations))
        finally:
            driver.quit()
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("site")
    parser.add_argument("tools")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", default="")
    a = parser.parse_args()
    failed = False
    out = {"presets": {}, "axe": []}
    with Server(a.site) as server:
        for preset in ("mobile", "desktop"):
            runs = [lighthouse(a.tools, server.url, preset) for _ in range(a.runs)]
            scores = {c: statistics.median(r[0][c] for r in runs) for c in CATEGORIES}
            spread = {c: (min(r[0][c] for r in runs), max(r[0][c] for r in runs))
                      for c in CATEGORIES}
            metrics = {m: statistics.median(r[1][m] for r in runs) for m in METRICS}
            out["presets"][preset] = {"scores": scores, "spread": spread, "metrics": metrics,
                                      "runs": a.runs}
            out["lighthouse"] = runs[0][2]
            low = [c for c in CATEGORIES if scores[c] < LEAST_SCORE]
            failed = failed or bool(low)
            print("lighthouse %s %s (%s): %s; first contentful paint %.0f ms, largest %.0f ms, "
                  "total blocking %.0f ms, layout shift %.3f, speed index %.0f ms%s" % (
                      runs[0][2], preset, "median of %d" % a.runs,
                      ", ".join("%s %g" % (c, scores[c]) for c in CATEGORIES),
                      metrics["first-contentful-paint"], metrics["largest-contentful-paint"],
                      metrics["total-blocking-time"], metrics["cumulative-layout-shift"],
                      metrics["speed-index"], "; below %d: %s" % (LEAST_SCORE, ", ".join(low))
                      if low else ""))
        for (width, scheme, query), violations in axe(a.tools, server.url):
            out["axe"].append({"width": width, "scheme": scheme, "page": query,
                               "violations": violations})
            failed = failed or bool(violations)
            print("axe %d px %s %s: %d violations%s" % (width, scheme, query, len(violations),
                                                       ": " + "; ".join(violations)
                                                       if violations else ""))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(out, f, indent=1)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
