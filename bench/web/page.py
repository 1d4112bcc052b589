#!/usr/bin/env python3
"""The budgets of zeltra-design's page, measured in headless Chromium (make bench-web).

Usage: bench/web/page.py SITE [--rounds N] [--cpus LIST] [--tools DIR] [--doc FILE]

Each round starts a fresh Chromium with a profile of its own, opens SITE/zeltra-design.html (the
page as one file) from file://
and measures, from the page's own performance marks (designer/web/page.js):
- the first result: the time from the start of the page's loading to the first design shown
  (`zeltra-design:first-result`), for the first load of the fresh browser and for five loads after
  it (the browser keeps the compiled scripts then, as it does for a page visited again);
- one recomputation: typing a digit into a field (then deleting it), the time from the keystroke's
  input event to the page showing the new design, the plot included (`zeltra-design:recompute`),
  and the core's part of it (`zeltra-design:core`: the round trip to the core's worker), 40
  keystrokes per design, for a design of two values, for one with standard parts, tolerances and
  a response, and for a sweep of 100,000 points, whose first result (the values and the plot)
  comes before its table (`zeltra-design:whole`, also measured);
- a sweep of 100,000 points shown: the time from the start of the page's loading to the sweep's
  table shown (`zeltra-design:whole-result`);
- Lighthouse's scores and metrics on the mobile and desktop presets, the page served from
  127.0.0.1 (bench/web/audit.py, with the npm tools of --tools), three runs each round set;
- the page and all it loads: the bytes of the document and of every resource its performance
  entries name (from the files: a file:// load has no transfer sizes);
- the reference: a page of a few lines, in a fresh browser of its own each round, whose first
  load is the browser's own share of the page's first result.
A row gives the median over the rounds of each round's median, the lowest and highest of those
(the spread) and the budget. The browser, whose renderer, browser and helper processes run side by
side, runs on the processors LIST (by default the four idlest when the benchmark starts). The table goes to standard output; with --doc it also replaces the
block between <!-- bench-web --> and <!-- /bench-web --> in FILE.
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from report import busy_processors, fmt, git, load, processor, write_block  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
FLAGS = ["--headless", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars"]
KiB = 1024

# The designs typed into: the query that opens them and the field a digit goes into.
SWEEP = "?F=1k&C=10n&sweep=1..1M:100000"
TYPING = [
    ("two values", "?R=4k7&C=100n", "C"),
    ("standard parts, tolerances, a response", "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k",
     "F"),
    ("a sweep of 100,000 points", SWEEP, "C"),
]
RELOADS = 5
KEYSTROKES = 40

# The reference: a page of a few lines that marks its "first result" as its script runs, so that a
# fresh browser's own share of a first load (its renderer's start, the file's load) shows beside
# the page's. Each round opens it in a fresh browser of its own, before or after the page's by
# turns.
REFERENCE = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>reference</title>'
             '</head><body><p>A page of a few lines.</p><script>'
             'performance.mark("zeltra-design:first-result")</script></body></html>\n')


def browser(profile):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in FLAGS + ["--user-data-dir=" + profile]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(1280, 900)
    return driver


def first_result(driver, url, mark="zeltra-design:first-result"):
    driver.get(url)
    for _ in range(500):
        t = driver.execute_script(
            "const e = performance.getEntriesByName(arguments[0])[0];"
            "return e ? e.startTime : null", mark)
        if t is not None:
            return t
        time.sleep(0.02)
    sys.exit("page.py: the page showed no design: " + url)


def answered(driver):
    for _ in range(500):
        if driver.execute_script("return document.documentElement.dataset.design !== 'computing'"):
            return
        time.sleep(0.005)
    sys.exit("page.py: the page did not answer a keystroke")


def typing(driver, url, field):
    first_result(driver, url, "zeltra-design:whole-result")
    driver.execute_script("performance.clearMeasures()")
    element = driver.find_element(By.ID, "field-" + field)
    element.send_keys(Keys.END)
    for _ in range(KEYSTROKES // 2):
        element.send_keys("1")
        answered(driver)
        element.send_keys(Keys.BACKSPACE)
        answered(driver)
    durations = lambda name: driver.execute_script(
        "return performance.getEntriesByName(arguments[0]).map(e => e.duration)", name)
    return statistics.median(durations("zeltra-design:recompute")), \
        statistics.median(durations("zeltra-design:core")), \
        statistics.median(durations("zeltra-design:whole"))


def loaded_bytes(driver, site):
    # A file:// load records no resource entries: what the document loads is its scripts, its style
    # sheets and its images.
    names = driver.execute_script(
        "return [location.href].concat(Array.from(document.querySelectorAll("
        "'script[src], link[rel=stylesheet], img[src]')).map(e => e.src || e.href))")
    total, files = 0, []
    for name in names:
        path = urllib.parse.unquote(urllib.parse.urlparse(name).path)
        total += os.path.getsize(path)
        files.append(os.path.basename(path))
    return total, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("site")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--tools", default="")
    parser.add_argument("--doc", default="")
    a = parser.parse_args()
    index = "file://" + os.path.abspath(os.path.join(a.site, "zeltra-design.html"))
    busy = busy_processors()
    cpus = [int(c) for c in a.cpus.split(",")] if a.cpus else \
        sorted(sorted(busy, key=lambda c: busy[c])[:4])
    os.sched_setaffinity(0, cpus)  # chromedriver and the browser inherit it
    load_before, started = load(), time.time()

    cold, warm, reference, size, files = [], [], [], None, []
    recompute = {name: [] for name, _, _ in TYPING}
    core = {name: [] for name, _, _ in TYPING}
    whole = {name: [] for name, _, _ in TYPING}
    sweep = []

    def page_round():
        nonlocal size, files
        with tempfile.TemporaryDirectory() as profile:
            driver = browser(profile)
            try:
                cold.append(first_result(driver, index + TYPING[0][1]))
                warm.append(statistics.median(
                    [first_result(driver, index + TYPING[0][1]) for _ in range(RELOADS)]))
                size, files = loaded_bytes(driver, a.site)
                sweep.append(first_result(driver, index + SWEEP, "zeltra-design:whole-result"))
                for name, query, field in TYPING:
                    first, part, all_of_it = typing(driver, index + query, field)
                    recompute[name].append(first)
                    core[name].append(part)
                    whole[name].append(all_of_it)
            finally:
                driver.quit()

    def reference_round(url):
        with tempfile.TemporaryDirectory() as profile:
            driver = browser(profile)
            try:
                reference.append(first_result(driver, url))
            finally:
                driver.quit()

    with tempfile.TemporaryDirectory() as folder:
        reference_page = os.path.join(folder, "reference.html")
        with open(reference_page, "w") as f:
            f.write(REFERENCE)
        for i in range(a.rounds):
            if i % 2:
                page_round()
                reference_round("file://" + reference_page)
            else:
                reference_round("file://" + reference_page)
                page_round()

    version = subprocess.run([CHROMIUM, "--version"], capture_output=True, text=True).stdout
    commit = git("rev-parse", "--short=12", "HEAD") or "unknown"
    dirty = git("status", "--porcelain", "--untracked-files=no")
    branch = git("rev-parse", "--abbrev-ref", "HEAD")
    lines = ["Measured by `make bench-web` (bench/web/page.py) on %s UTC." %
             datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), ""]
    lines.append("- commit: %s%s%s" % (commit, " (%s)" % branch if branch else "",
                                       ", with local changes" if dirty else ""))
    lines.append("- processor: %s" % processor())
    lines.append("- browser: %s, headless, a fresh profile each round; node %s built the page" % (
        version.strip() or "chromium", subprocess.run(["node", "--version"], capture_output=True,
                                                      text=True).stdout.strip()))
    lines.append("- method: %d rounds, each a fresh browser on processors %s: its first load, %d "
                 "loads after it, %d keystrokes into each design; and a fresh browser for the "
                 "reference, before or after it by turns" % (
                     a.rounds, ",".join(map(str, cpus)), RELOADS, KEYSTROKES))
    lines.append("- load average: %s before, %s after (%.0f s)" % (load_before, load(),
                                                                   time.time() - started))
    lines.append("- figures: the median of the rounds' medians; spread: the lowest and highest of "
                 "those")
    lines.append("")
    lines.append("| what | ours | spread | budget | met | depends on the machine |")
    lines.append("|---|---:|---|---|---|---|")

    def row(what, values, unit, budget, digits=3):
        m = statistics.median(values)
        spread = "%s–%s %s" % (fmt(min(values), digits), fmt(max(values), digits), unit)
        target = "≤ %s %s" % (fmt(budget), unit) if budget else "—"
        met = ("met" if m <= budget else "not met") if budget else "—"
        lines.append("| %s | %s %s | %s | %s | %s | yes: processor, load, browser |" % (
            what, fmt(m, digits), unit, spread, target, met))

    lines.append("| the page and all it loads (%s) | %s KiB | — | ≤ 1,024 KiB | %s | no |" % (
        ", ".join(files), fmt(size / KiB), "met" if size <= 1024 * KiB else "not met"))
    row("the first result, the first load of a fresh browser", cold, "ms", 150)
    row("the reference, a page of a few lines: the first load of a fresh browser", reference, "ms",
        None)
    row("the first result, a load after it", warm, "ms", 150)
    row("a sweep of 100,000 points shown, from the start of the page's loading", sweep, "ms", 1000)
    for name, _, field in TYPING:
        big = name.startswith("a sweep")
        row("one recomputation, a digit typed into %s (%s)%s" % (
            field, name, ": its first result, the values and the plot" if big else ""),
            recompute[name], "ms", 50 if big else 5)
        row("its core's part (the round trip to the core's worker)", core[name], "ms", None)
        if big:
            row("the whole of it, the sweep's table of 1,000 rows included", whole[name], "ms",
                1000)
    if a.tools:
        with tempfile.TemporaryDirectory() as folder:
            report = os.path.join(folder, "audit.json")
            subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "audit.py"),
                            a.site, a.tools, "--runs", "3", "--json", report])
            with open(report) as f:
                audit = json.load(f)
        lines.append("")
        lines.append("Lighthouse %s on the page served from 127.0.0.1 by `python3 -m http.server` "
                     "(bench/web/audit.py, the median of %d runs per preset, the lowest and highest "
                     "score beside it), and axe-core %s:" % (
                         audit["lighthouse"], audit["presets"]["mobile"]["runs"],
                         "at 360 and 1280 px, light and dark"))
        lines.append("")
        lines.append("| preset | performance | accessibility | best practices | SEO | first "
                     "contentful paint | largest contentful paint | total blocking time | layout "
                     "shift | budget | met |")
        lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
        for preset in ("mobile", "desktop"):
            p = audit["presets"][preset]
            sc, sp, m = p["scores"], p["spread"], p["metrics"]
            met = all(sc[c] >= 95 for c in sc) and (
                preset != "mobile" or m["first-contentful-paint"] <= 1800)
            lines.append("| %s | %s | %s | %s | %s | %.0f ms | %.0f ms | %.0f ms | %.3f | every "
                         "category ≥ 95%s | %s |" % (
                             preset, *["%g (%g–%g)" % (sc[c], sp[c][0], sp[c][1]) for c in
                                       ("performance", "accessibility", "best-practices", "seo")],
                             m["first-contentful-paint"], m["largest-contentful-paint"],
                             m["total-blocking-time"], m["cumulative-layout-shift"],
                             ", first contentful paint ≤ 1.8 s" if preset == "mobile" else "",
                             "met" if met else "not met"))
        violations = sum(len(x["violations"]) for x in audit["axe"])
        lines.append("| axe-core | %d pages | %d violations | | | | | | | 0 violations | %s |" % (
            len(audit["axe"]), violations, "met" if violations == 0 else "not met"))
    text = "\n".join(lines)
    print(text)
    if a.doc:
        write_block(a.doc, "bench-web", text)


if __name__ == "__main__":
    main()
