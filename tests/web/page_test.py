#!/usr/bin/env python3
"""The page of zeltra-design in headless Chromium, opened from file:// as a user would, and served.

Usage: tests/web/page_test.py SITE SCREENSHOTS AXE_JS [ZELTRA_DESIGN]

Each case opens build-web/site/index.html (with a query string), types into its fields as a user
does, and checks what the page shows: the values and parts the core computed, a refusal at the top
in the page's own words with its field marked (the last good design staying, marked as not
matching), links read as the command line reads its arguments, the query string the page writes
(a moment after the typing, not at every key) and a link that reopens the same design, a sweep of
100,000 points (a table of 1,000 rows, a CSV of every point), the plot, the labels and the
keyboard, the schematic (parsed as SVG, its text 11 px or more) and the yield, which with
ZELTRA_DESIGN, this machine's program, must say what its --json, its text, --schematic and
--netlist say for the same arguments, and no error on the console. index.html opened from file:// gives way to zeltra-design.html, the page as one file, which works
alone in a folder; served by
`python3 -m http.server` on 127.0.0.1, it installs its service worker and reloads offline once the
server is stopped. axe-core (AXE_JS) finds no violation at 360 and 1280 px, light and dark. Then
it takes screenshots at 360 x 640 and 1280 x 900 of a default design, a refused link and a
100,000-point sweep, light and dark, into SCREENSHOTS, and checks there that the result (fc, the
chosen part, the fields R and C) is in the first screen, that the plot's smallest text is 11 px or
more, that the page has no horizontal scroll bar and that no table is cut. Exits 1 when a check
fails.

Chromium runs with a profile of its own in a fresh folder, nothing fetched but from 127.0.0.1,
and without the sandbox when the test runs as root, which the sandbox refuses. Debian's chromium
and chromium-driver, with python3-selenium.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import struct
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

SITE, SCREENSHOTS, AXE_JS = sys.argv[1], sys.argv[2], sys.argv[3]
HOST_DESIGN = sys.argv[4] if len(sys.argv) > 4 else None
INDEX = "file://" + os.path.abspath(os.path.join(SITE, "index.html"))

# The browser's flags: headless, no GPU, nothing fetched or synchronised, a fresh profile.
CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run",
                  "--hide-scrollbars", "--lang=en-US"]


def browser(profile):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + profile]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def wait_for(driver, script, what, seconds=10):
    """Waits until the script answers something true, and answers it."""
    for _ in range(int(seconds / 0.05)):
        answer = driver.execute_script(script)
        if answer:
            return answer
        time.sleep(0.05)
    check(False, what)
    return None


def settled(driver, state="shown"):
    """The page has answered its last change in full (its workers are idle)."""
    return "return document.documentElement.dataset.design === '%s'" % state


def open_page(driver, query="", index=None):
    driver.get((index or INDEX) + query)
    # The core starts in its workers once the page is read; the design is there once the title is.
    wait_for(driver, settled(driver), "the page showed a design for " + (query or "no query"))


def open_refused(driver, query):
    driver.get(INDEX + query)
    wait_for(driver, settled(driver, "refused"), "the page showed a refusal for " + query)
    return driver.find_element(By.ID, "refusal-text").text


def typed(driver):
    """Waits for the page to answer what was typed."""
    time.sleep(0.05)
    wait_for(driver, "return document.documentElement.dataset.design !== 'computing'",
             "the page answered the typing")


def values(driver):
    """The values table: {symbol: (value, how)}."""
    rows = driver.execute_script(
        "return Array.from(document.querySelectorAll('#values tbody tr'))"
        ".map(r => Array.from(r.cells).map(c => c.textContent))")
    return {cells[0]: (cells[1], cells[2]) for cells in rows}


def field(driver, name):
    return driver.find_element(By.ID, "field-" + name)


def retype(driver, name, text):
    element = field(driver, name)
    element.send_keys(Keys.CONTROL + "a")
    element.send_keys(Keys.DELETE)
    if text:
        element.send_keys(text)
    typed(driver)


def query(driver):
    time.sleep(0.4)  # the page writes the address a moment after the typing
    return urllib.parse.unquote(driver.execute_script("return location.search"))


def tables(driver):
    """The titles and rows of the tables below the plot."""
    out = {}
    for section in driver.find_elements(By.CSS_SELECTOR,
                                        "#chosen section, #asked section, #tables section"):
        title = section.find_element(By.TAG_NAME, "h3").text
        out[title] = [[c.text for c in r.find_elements(By.TAG_NAME, "td")]
                      for r in section.find_elements(By.CSS_SELECTOR, "tbody tr")] or \
            [[p.text for p in section.find_elements(By.TAG_NAME, "p")]]
    return out


def case_a_link_opens_its_design(driver):
    open_page(driver, "?R=4k7&C=100n")
    v = values(driver)
    check(v.get("fc", ("",))[0] == "338.6 Hz", "fc of ?R=4k7&C=100n is 338.6 Hz: %r" % (v,))
    check(v.get("\u03c4", ("",))[0] == "470.0 \u00b5s", "tau is 470.0 \u00b5s: %r" % (v,))
    check(v.get("R") == ("4.700 k\u03a9", "given"), "R as given: %r" % (v,))
    check(field(driver, "R").get_attribute("value") == "4k7", "the field R holds 4k7")
    check(query(driver) == "?R=4k7&C=100n", "opening leaves the link as it was: " + query(driver))


def case_typing_recomputes_and_writes_the_query(driver):
    open_page(driver, "?R=4k7&C=100n")
    retype(driver, "C", "10n")
    check(values(driver)["fc"][0] == "3.386 kHz", "fc follows C = 10n: %r" % (values(driver),))
    check(query(driver) == "?R=4k7&C=10n", "the query follows the typing: " + query(driver))
    field(driver, "C").send_keys(Keys.BACKSPACE, Keys.BACKSPACE, Keys.BACKSPACE)
    field(driver, "F").send_keys("1k")
    typed(driver)
    check(values(driver)["C"] == ("33.86 nF", "1/(2\u03c0 R fc)"),
          "C from R and fc: %r" % (values(driver),))
    check(query(driver) == "?R=4k7&F=1k", "an emptied field leaves the query: " + query(driver))


def case_parts_tolerance_and_response(driver):
    open_page(driver, "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k")
    t = tables(driver)
    part = t.get("E12 capacitors nearest to C = 15.92 nF", [])
    check(part[:1] == [["below", "15.00 nF", "1.061 kHz", "+6.103 %", "chosen"]],
          "the part below is chosen: %r" % (t,))
    check(part[1:] == [["above", "18.00 nF", "884.2 Hz", "-11.58 %", ""]], "the part above")
    tolerance = t.get("tolerance R \u00b11 %, C \u00b110 % (the standard parts)")
    check(tolerance == [["fc from 955.0 Hz to 1.191 kHz (-9.991 % to +12.23 %)"]],
          "the fc range of the tolerances: %r" % (tolerance,))
    response = t.get("response (low-pass)", [])
    check([r[:4] for r in response[1:2]] == [["1.000 kHz", "-3.010 dB", "0.7071", "-45.00\u00b0"]],
          "-3 dB at fc: %r" % (response,))


def case_best_pairs_and_high_pass(driver):
    open_page(driver, "?F=50&pairs=3")
    pairs = [rows for title, rows in tables(driver).items() if title.startswith("best pairs")]
    check(pairs and pairs[0][0][:5] == ["1", "470.0 \u03a9", "6.800 \u00b5F", "49.80 Hz",
                                        "-0.4037 %"],
          "the best pair for 50 Hz: %r" % (pairs,))
    open_page(driver, "?R=10k&C=100n&high-pass&at=50,1k")
    check(driver.find_element(By.ID, "result-title").text == "RC high-pass filter",
          "a high-pass link")
    check(driver.find_element(By.XPATH, "//input[@value='high-pass']").is_selected(),
          "the high-pass choice is checked")
    driver.find_element(By.XPATH, "//input[@value='low-pass']").click()
    typed(driver)
    check(driver.find_element(By.ID, "result-title").text == "RC low-pass filter",
          "the choice recomputes")
    check(query(driver) == "?R=10k&C=100n&at=50,1k", "low-pass leaves the flag out: " +
          query(driver))


def case_a_refused_field_keeps_the_last_design(driver):
    open_page(driver, "?R=4k7&C=100n")
    field(driver, "R").send_keys("x")
    typed(driver)
    said = 'R: \u201c4k7x\u201d is not a resistance. Write it as 4k7, 4.7k, 470R or 4.7kohm.'
    error = driver.find_element(By.ID, "error-R").text
    check(error == said, "the page's sentence beside R: " + error)
    top = driver.find_element(By.ID, "refusal-text").text
    check(top == said, "and at the top: " + top)
    check(field(driver, "R").get_attribute("aria-invalid") == "true", "R is marked invalid")
    check(values(driver)["fc"][0] == "338.6 Hz", "the last good design stays")
    check(driver.find_element(By.ID, "stale").is_displayed(), "and says it is the last good one")
    check("stale" in driver.find_element(By.ID, "answer").get_attribute("class"),
          "and is marked as not matching")
    check(driver.find_element(By.ID, "error-C").text == "", "no error beside C")
    # Copying says what it holds: the last good design, not the fields'.
    driver.find_element(By.ID, "copy-json").click()
    copied = wait_for(driver, "return document.getElementById('action-note').textContent",
                      "the copy says what it copied")
    check(copied and "last design that could be computed" in copied,
          "the copy of a refused design says it is the last good one: %r" % (copied,))
    field(driver, "R").send_keys(Keys.BACKSPACE)
    typed(driver)
    check(driver.find_element(By.ID, "error-R").text == "", "the error goes with the fault")
    check(not driver.find_element(By.ID, "stale").is_displayed(), "and the note with it")
    check(driver.find_element(By.ID, "action-note").text == "", "the copy's note clears too")
    driver.find_element(By.ID, "copy-json").click()
    copied = wait_for(driver, "return document.getElementById('action-note').textContent",
                      "the copy says what it copied")
    check(copied == "The JSON of the design shown is on the clipboard.", "a good design's copy: %r"
          % (copied,))
    # A refusal about several fields names them and marks each.
    field(driver, "F").send_keys("1k")
    typed(driver)
    whole = driver.find_element(By.ID, "refusal-text").text
    check(whole == "Give two of R, C, fc and \u03c4: all three are filled (R, C and fc).",
          "three values are too many: " + whole)
    marked = [n for n in ("R", "C", "F", "tau")
              if field(driver, n).get_attribute("aria-invalid") == "true"]
    check(marked == ["R", "C", "F"], "the three are marked: %r" % (marked,))


def case_a_written_link_reopens_the_design(driver):
    open_page(driver, "")
    retype(driver, "R", "2k2")
    retype(driver, "C", "47n")
    Select(field(driver, "series")).select_by_visible_text("E24")
    retype(driver, "at", "50,1k")
    check(query(driver) == "?R=2k2&C=47n&series=E24&at=50,1k", "the written query: " +
          query(driver))
    written = driver.execute_script("return location.search")
    shown = (values(driver), tables(driver))
    driver.get("about:blank")
    open_page(driver, written)
    check((values(driver), tables(driver)) == shown, "the link shows the same design again")
    check(field(driver, "series").get_attribute("value") == "E24", "and the same fields")


def case_the_plot(driver):
    open_page(driver, "?R=10k&F=1k&series=E12")
    svg = driver.find_elements(By.CSS_SELECTOR, "#plot svg")
    check(len(svg) == 1, "one plot")
    if svg:
        lines = svg[0].find_elements(By.CSS_SELECTOR, "polyline, path")
        colours = {l.get_attribute("stroke") for l in lines}
        check("#0000ff" in colours and "#e00000" in colours,
              "the exact curve and the parts' curve: %r" % (colours,))
        check(svg[0].get_attribute("aria-label") == "Bode plot of the RC low-pass filter",
              "the plot is labelled")


def case_labels_and_keyboard(driver):
    open_page(driver, "?R=4k7&C=100n")
    unlabelled = driver.execute_script(
        "return Array.from(document.querySelectorAll('input, select, button'))"
        ".filter(e => (e.labels === null || e.labels.length === 0) && !e.textContent.trim())"
        ".map(e => e.name || e.id)")
    check(unlabelled == [], "every field has a label: %r" % (unlabelled,))
    # From the start of the page, Tab reaches R first, then C (its text selected, as a browser
    # does); typing there replaces it and recomputes.
    driver.find_element(By.TAG_NAME, "body").send_keys(Keys.TAB)
    check(driver.switch_to.active_element.get_attribute("id") == "field-R", "Tab reaches R")
    driver.switch_to.active_element.send_keys(Keys.TAB)
    check(driver.switch_to.active_element.get_attribute("id") == "field-C", "then C")
    driver.switch_to.active_element.send_keys("22n")
    typed(driver)
    check(values(driver)["C"][0] == "22.00 nF", "typing with the keyboard alone: %r" %
          (values(driver),))


def case_no_console_errors(driver):
    open_page(driver, "?R=4k7&C=100n")
    severe = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    check(severe == [], "no error on the console: %r" % (severe,))


def case_the_page_is_one_file(driver):
    open_page(driver, "?R=4k7&C=100n")
    others = driver.execute_script(
        "return Array.from(document.querySelectorAll('script[src], link[href], img[src], "
        "iframe[src]')).map(e => e.src || e.href).filter(n => !n.startsWith('data:'))"
        ".concat(performance.getEntriesByType('resource').map(e => e.name)"
        ".filter(n => !n.startsWith('blob:')))")
    check(others == [], "the page loads nothing beside itself: %r" % (others,))
    check(sorted(os.listdir(SITE)) == ["design-core.bin", "icon-192.png", "icon-512.png",
                                       "icon.svg", "index.html", "manifest.webmanifest",
                                       "robots.txt", "sw.js", "zeltra-design.html"],
          "the site is index.html and its app's files: %r" % (sorted(os.listdir(SITE)),))


# Links the command line refuses: (query, the page's sentence at the top, the fields marked).
REFUSED_LINKS = [
    ("?R=4k7&C=100n&F=1k", "Give two of R, C, fc and \u03c4: all three are filled (R, C and fc).",
     ["R", "C", "F"]),
    ("?R=4k7", "Give a second value with R: C, fc or \u03c4.", ["R"]),
    ("?R=1e300&C=1", "R: \u201c1e300\u201d is out of range (values lie from 1e-15 to 1e15 in ohms, "
     "farads, hertz, seconds). Write it as 4k7, 4.7k, 470R or 4.7kohm.", ["R"]),
    ("?R=4k7&C=100n&at=0", "Gain and phase at: \u201c0\u201d is refused: a frequency must be "
     "positive, not 0. Write it as 50,1k,20k; a frequency is written as 1k, 1.5kHz or 50Hz.",
     ["at"]),
    ("?R=4k7&C=100n&series=E7", "Series: \u201cE7\u201d is not a series; the series are E6, E12, "
     "E24, E48, E96 and E192. Write it as E24.", ["series"]),
    ("?R=4k7&C=100n&low-pass&high-pass", "The link asks for both a low-pass and a high-pass "
     "filter: choose one.", ["filter"]),
    ("?R=4k7&C=100n&R=1k", "The link gives R twice: change a field to keep the one it shows.",
     ["R"]),
    ("?R=4k7&C=bad", "C: \u201cbad\u201d is not a capacitance. Write it as 100n, 4n7, 0.1u or "
     "100nF; a bare number is in microfarads.", ["C"]),
    ("?R=4k7&C=100n&stages=9", "Buffered sections: \u201c9\u201d is not a count of sections from "
     "1 to 8. Write it as 2.", ["stages"]),
    ("?R=10k&C=10n&load=10k&step", "The step response describes a single RC section: it cannot "
     "be combined with Load.", ["load", "step"]),
    ("?R=4k7&C=100n&volume=11", "The link holds \u201cvolume\u201d, which is no field of this "
     "page: change a field to leave it out.", []),
]


def case_a_refused_link_says_why_at_the_top(driver):
    for link, said, fields in REFUSED_LINKS:
        shown = open_refused(driver, link)
        check(shown == said, "the refusal of %s in the page's words: %r" % (link, shown))
        marked = driver.execute_script(
            "return Array.from(document.querySelectorAll('[aria-invalid=true]'))"
            ".map(e => e.id.replace('field-', ''))")
        check(marked == fields, "%s marks %r: %r" % (link, fields, marked))
        title = driver.find_element(By.ID, "result-title").text
        check(title == "No design yet", "%s: the heading says there is no design: %r" %
              (link, title))
        top = driver.execute_script(
            "return [document.getElementById('refusal').getBoundingClientRect().top,"
            " document.getElementById('result-title').getBoundingClientRect().top]")
        check(top[0] < top[1], "%s: the refusal above the heading: %r" % (link, top))
    # The next change leaves the link's refusal and designs the fields.
    open_refused(driver, "?R=4k7&C=100n&low-pass&high-pass")
    driver.find_element(By.XPATH, "//input[@value='high-pass']").click()
    typed(driver)
    check(driver.find_element(By.ID, "result-title").text == "RC high-pass filter",
          "choosing a filter ends the link's refusal")
    check(query(driver) == "?R=4k7&C=100n&high-pass", "and the address follows: " + query(driver))


# Links the command line reads: (query, the series menu's value, values shown).
READ_LINKS = [
    ("?R=4k7&C=100n&series=e12", "E12", {"fc": "338.6 Hz"}),
    ("?F=1k&C=10n&series=E24", "E24", {"R": "15.92 k\u03a9", "fc": "1.000 kHz"}),
    ("?R=4k7&C=100n", "", {"R": "4.700 k\u03a9", "C": "100.0 nF", "fc": "338.6 Hz",
                           "\u03c4": "470.0 \u00b5s", "\u03c9": "2.128 krad/s"}),
]


def case_links_read_as_the_command_line_reads_them(driver):
    for link, series, shown in READ_LINKS:
        open_page(driver, link)
        check(field(driver, "series").get_attribute("value") == series,
              "%s: the series menu holds %r" % (link, series))
        v = {k: value for k, (value, _) in values(driver).items()}
        check(all(v.get(k) == value for k, value in shown.items()), "%s shows %r: %r" %
              (link, shown, v))
        check(driver.find_element(By.ID, "refusal").get_attribute("hidden") is not None,
              "%s is not refused" % link)
    open_page(driver, "?F=1k&C=10n&series=E24")
    part = tables(driver)
    rows = [r for t, rs in part.items() for r in rs]
    check(["above", "15.00 k\u03a9", "1.061 kHz", "+6.103 %", "chosen"] in rows or
          any(r[1:4] == ["15.00 k\u03a9", "1.061 kHz", "+6.103 %"] for r in rows),
          "the E24 resistor chosen: %r" % (part,))
    open_page(driver, "?R=10k&C=100n&high-pass&at=50,1k")
    response = tables(driver).get("response (high-pass)", [])
    check([r[:4] for r in response[:1]] == [["50.00 Hz", "-10.47 dB", "0.2997", "72.56\u00b0"]],
          "the high-pass response at 50 Hz: %r" % (response,))


def case_the_circuit_and_the_time_domain(driver):
    open_page(driver, "?R=4k7&C=100n&source=600&load=10k")
    check(driver.find_element(By.ID, "more-questions").get_attribute("open") is not None,
          "a link with the circuit opens the part of the form that holds it")
    t = tables(driver)
    circuit = t.get("circuit: 1 low-pass section, source 600.0 \u03a9, load 10.00 k\u03a9", [])
    check(["fc", "459.4 Hz", "the -3 dB frequency, below the DC gain"] in circuit,
          "the circuit's fc: %r" % (circuit,))
    # The step response describes the bare section, so it is asked without the circuit.
    open_page(driver, "?R=4k7&C=100n&step")
    check(field(driver, "step").is_selected(), "the step's box is checked")
    step = tables(driver).get("step response (low-pass, 0 to 100 % of the step)", [])
    check(["50 %", "t = 325.8 \u00b5s", "\u03c4 ln 2"] in step, "the step's times: %r" % (step,))
    field(driver, "step").click()
    typed(driver)
    check(not any(k.startswith("step response") for k in tables(driver)),
          "unchecking the step leaves it out")
    check(query(driver) == "?R=4k7&C=100n", "and the address: " + query(driver))


def host(args):
    """This machine's zeltra-design with the arguments: its status and standard output."""
    done = subprocess.run([HOST_DESIGN] + args, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


SI = {"": 1, "k": 1e3, "M": 1e6, "m": 1e-3, "\u00b5": 1e-6, "n": 1e-9}


def figure(text):
    """A value as the page writes it ("1.012 kHz", "0.05 %") as a number."""
    number, unit = text.split(" ", 1)
    if unit == "%":
        return float(number) / 100
    return float(number) * SI[unit[:-len("Hz")] if unit.endswith("Hz") else ""]


def rounded(x, digits=4):
    return float("%.*g" % (digits, x))


# The yield with requirements, normal draws, and uniform ones; the command line's arguments
# of each, as the page gives them to the core.
YIELD_LINKS = [
    ("?F=1k&C=10n&series=E12&tolerance=1%,5%&attenuation=20dB@10k&monte-carlo=2000,7&normal",
     ["-F", "1k", "-C", "10n", "--series=E12", "--tolerance=1%,5%", "--attenuation=20dB@10k",
      "--monte-carlo=2000,7", "--normal"]),
    ("?R=4k7&C=100n&tolerance=5%&monte-carlo=500",
     ["-R", "4k7", "-C", "100n", "--tolerance=5%", "--monte-carlo=500"]),
]


def case_the_yield(driver):
    for link, args in YIELD_LINKS:
        open_page(driver, link)
        check(field(driver, "monte-carlo").get_attribute("value") == args[-2 if "normal" in link
                                                                        else -1].split("=")[1],
              "%s: the draws' field holds the link's" % link)
        check(field(driver, "normal").is_selected() == ("normal" in link),
              "%s: the normal box follows the link" % link)
        found = driver.execute_script(
            "return Array.from(document.querySelectorAll('#asked section'))"
            ".filter(s => s.querySelector('h3').textContent.startsWith('yield of'))"
            ".map(s => [s.querySelector('h3').textContent, Array.from(s.querySelectorAll("
            "'tbody tr')).map(r => Array.from(r.cells).map(c => c.textContent))])")
        check(len(found) == 1, "%s: one yield table in the answer: %r" % (link, found))
        if not found:
            continue
        title, rows = found[0]
        by_name = {r[0]: r[1:] for r in rows}
        check(all(("fc %s" % p) in by_name for p in ("0.1 %", "50 %", "99.9 %")),
              "%s: fc's 0.1 %%, 50 %% and 99.9 %% points: %r" % (link, rows))
        check(("meets the requirements" in by_name) == ("attenuation" in link),
              "%s: the share that meets the requirements when there is one: %r" % (link, rows))
        if not HOST_DESIGN:
            continue
        status, out = host(args + ["--json"])
        check(status == 0, "%s: the program designs it" % link)
        mc = json.loads(out).get("monte_carlo", {}) if status == 0 else {}
        for point in ("0.1", "50", "99.9"):
            shown = by_name.get("fc %s %%" % point, [""])[0]
            want = mc.get("fc_%s%%_Hz" % point)
            check(want is not None and shown and rounded(figure(shown)) == rounded(want),
                  "%s: fc %s %% is the program's: %r and %r" % (link, point, shown, want))
        if mc.get("meets") is not None:
            shown = by_name.get("meets the requirements", [""])[0]
            check(shown.endswith(" of the draws") and
                  rounded(figure(shown[:-len(" of the draws")])) == rounded(mc["meets"]),
                  "%s: the share that meets it is the program's: %r and %r" %
                  (link, shown, mc["meets"]))
        # And the texts as the program's text front end prints them, the title included.
        status, text = host(args)
        check(title in text and all(all(c in text for c in r) for r in rows),
              "%s: the yield's texts are the program's: %r" % (link, rows))


def case_the_schematic(driver):
    link = "?R=10k&C=10n&source=1k&load=10k,1n&stages=2&schematic"
    args = ["-R", "10k", "-C", "10n", "--source=1k", "--load=10k,1n", "--stages=2"]
    for width in (360, 1280):
        driver.set_window_size(width, 900)
        open_page(driver, link)
        wait_for(driver, "return document.documentElement.dataset.schematic === 'shown'",
                 "the schematic is drawn at %d px" % width)
        check(field(driver, "schematic").is_selected(), "the schematic's box is checked")
        parsed = driver.execute_script(
            "const s = document.querySelector('#schematic svg');"
            "return s ? [s.namespaceURI, s instanceof SVGSVGElement,"
            " Array.from(s.querySelectorAll('text')).map(t => t.textContent),"
            " Math.min(...Array.from(s.querySelectorAll('text'))"
            ".map(t => t.getBoundingClientRect().height)),"
            " s.getBoundingClientRect().width,"
            " document.querySelector('#schematic .schematic-drawing').clientWidth] : null")
        check(parsed is not None and parsed[0] == "http://www.w3.org/2000/svg" and parsed[1],
              "the schematic is parsed SVG at %d px: %r" % (width, parsed))
        if not parsed:
            continue
        check(parsed[3] >= 11, "the schematic's smallest text at %d px: %s" % (width, parsed[3]))
        check(parsed[4] >= min(parsed[5], 200) - 1,
              "the schematic is drawn for its width at %d px: %r" % (width, parsed[4:]))
        if HOST_DESIGN:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "circuit.svg")
                status, _ = host(args + ["--schematic=" + path])
                written = open(path, encoding="utf-8").read() if status == 0 else ""
            texts = driver.execute_script(
                "const d = new DOMParser().parseFromString(arguments[0], 'image/svg+xml');"
                "return Array.from(d.querySelectorAll('text')).map(t => t.textContent)", written)
            check(texts and texts == parsed[2], "the schematic's texts are --schematic's: %r, %r"
                  % (parsed[2], texts))
    check(query(driver) == link, "the address keeps the schematic: " + query(driver))
    # Its downloads: the SVG and the SPICE netlist, the program's bytes.
    with tempfile.TemporaryDirectory() as folder:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": folder})
        for button, name, option in (("download-schematic", "zeltra-design-schematic.svg",
                                      "--schematic"),
                                     ("download-netlist", "zeltra-design.cir", "--netlist")):
            driver.find_element(By.ID, button).click()
            path = os.path.join(folder, name)
            for _ in range(200):
                if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                    break
                time.sleep(0.05)
            got = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
            check(got != "", "%s gives %s" % (button, name))
            note = driver.find_element(By.ID, "action-note").text
            check(note.endswith("is downloaded as %s." % name), "the note says so: " + note)
            if HOST_DESIGN:
                want_path = os.path.join(folder, "host-" + name)
                host(args + [option + "=" + want_path])
                want = open(want_path, encoding="utf-8").read() if os.path.exists(want_path) else None
                check(got == want, "%s is what %s writes" % (name, option))
    # Unchecked, the panel leaves.
    field(driver, "schematic").click()
    typed(driver)
    check(not driver.find_elements(By.CSS_SELECTOR, "#tables #schematic"),
          "unchecking the schematic leaves it out")
    driver.set_window_size(1280, 900)


def case_the_address_follows_a_moment_later(driver):
    open_page(driver, "?R=4k7&C=100n")
    driver.execute_script(
        "window.replaced = 0; const replace = history.replaceState.bind(history);"
        "history.replaceState = (...a) => { window.replaced++; return replace(...a); }")
    element = field(driver, "tolerance")
    started = time.time()
    for _ in range(40):  # a paste of many input events, as fast as the driver types
        element.send_keys("1")
        element.send_keys(Keys.BACKSPACE)
    element.send_keys("5%")
    seconds = time.time() - started
    time.sleep(0.5)
    replaced = driver.execute_script("return window.replaced")
    check(1 <= replaced <= 4 * seconds + 2, "82 input events in %.1f s write the address a few "
          "times a second: %d" % (seconds, replaced))
    check(query(driver) == "?R=4k7&C=100n&tolerance=5%", "the address's last word is the "
          "fields': " + query(driver))


def case_a_big_sweep(driver):
    open_page(driver, "?F=1k&C=10n&sweep=1..1M:100000")
    sweep = [s for s in driver.find_elements(By.CSS_SELECTOR, "#tables section")
             if s.find_element(By.TAG_NAME, "h3").text.startswith("sweep")]
    check(len(sweep) == 1, "one sweep table")
    if sweep:
        rows = sweep[0].find_elements(By.CSS_SELECTOR, "tbody tr")
        check(len(rows) == 1000, "the table shows 1,000 rows: %d" % len(rows))
        cells = [c.text for c in rows[-1].find_elements(By.TAG_NAME, "td")]
        check(cells[:1] == ["1.000 MHz"], "its last row is the sweep's last point: %r" % cells)
        note = sweep[0].find_element(By.CSS_SELECTOR, "p.note").text
        check("1,000 of the 100,000 points" in note, "it says how many it shows: " + note)
    # The CSV download has every point.
    with tempfile.TemporaryDirectory() as folder:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": folder})
        driver.find_element(By.ID, "download-csv").click()
        path = os.path.join(folder, "zeltra-design.csv")
        for _ in range(600):
            if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                break
            time.sleep(0.05)
        lines = open(path).read().splitlines() if os.path.exists(path) else []
        check(len(lines) == 100001, "the CSV has a header and 100,000 points: %d" % len(lines))
        note = driver.find_element(By.ID, "action-note").text
        check(note == "The CSV of the design shown is downloaded as zeltra-design.csv, 100,000 "
              "rows.", "the download says what it holds: " + note)
    # Typing with the sweep there: the values follow at once, the sweep after them.
    retype(driver, "C", "22n")
    check(values(driver)["C"][0] == "22.00 nF", "the values follow the typing")


def case_the_page_alone_from_file(driver):
    # index.html opened from file:// gives way to the page as one file, with its design.
    open_page(driver, "?R=4k7&C=100n")
    check(driver.current_url.endswith("/zeltra-design.html?R=4k7&C=100n"),
          "index.html from file:// opens zeltra-design.html: " + driver.current_url)
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(SITE, "zeltra-design.html"), folder)
        open_page(driver, "?R=4k7&C=100n", "file://" + os.path.join(folder, "zeltra-design.html"))
        check(values(driver).get("fc", ("",))[0] == "338.6 Hz", "zeltra-design.html alone designs")
        others = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)"
            ".filter(n => !n.startsWith('blob:'))")
        check(others == [], "and loads nothing beside itself: %r" % (others,))
        policy = driver.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        check("default-src 'none'" in policy and "'unsafe-inline'" not in policy,
              "a policy of its own scripts only: " + policy)
        kind = driver.execute_script("return document.querySelector('#drawing svg') instanceof "
                                     "SVGSVGElement")
        check(kind, "the plot is an SVG element")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def case_installable_and_offline(driver):
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind",
                               "127.0.0.1", "--directory", SITE],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = "http://127.0.0.1:%d/" % port
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        open_page(driver, "?R=4k7&C=100n", base)
        check(driver.current_url == base + "?R=4k7&C=100n", "served, index.html stays: " +
              driver.current_url)
        module = driver.execute_script(
            "return [document.querySelector('meta[name=design-core]').content,"
            " document.getElementById('design-core') === null]")
        check(module == ["design-core.bin", True], "served, the module is its own file: %r" %
              (module,))
        controlled = wait_for(driver, "return Boolean(navigator.serviceWorker.controller)",
                              "the service worker controls the page")
        check(controlled, "the page is kept for offline use")
        manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
        check(manifest.get("url") == base + "manifest.webmanifest" and not manifest.get("errors"),
              "the browser reads the manifest: %r" % (manifest,))
        data = json.loads(manifest.get("data") or "{}")
        check(data.get("name", "").startswith("zeltra-design") and
              {i["src"] for i in data.get("icons", [])} >=
              {"icon.svg", "icon-192.png", "icon-512.png"}, "the manifest: %r" % (data,))
        for size in (192, 512):
            with urllib.request.urlopen(base + "icon-%d.png" % size) as answer:
                head = answer.read(24)
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and
                  struct.unpack(">II", head[16:24]) == (size, size),
                  "icon-%d.png is a PNG of %d x %d" % (size, size, size))
    finally:
        server.terminate()
        server.wait()
    open_page(driver, "?R=10k&C=100n", base)
    check(values(driver).get("fc", ("",))[0] == "159.2 Hz", "offline, the page still designs: %r"
          % (values(driver),))


def axe(driver, source):
    driver.execute_script(source)
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document).then(r => done(r.violations.map(v => v.id + ': ' +"
        " v.nodes.map(n => n.target.join(' ')).join(', '))), e => done(['axe failed: ' + e]))")


def case_axe(driver):
    with open(AXE_JS, encoding="utf-8") as f:
        source = f.read()
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        for width, link in ((360, "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k"),
                            (1280, "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k"),
                            (360, "?R=4k7&C=100n&F=1k"),
                            (360, "?F=1k&C=10n&series=E12&pairs=3&tolerance=1%,5%&attenuation="
                                  "20dB@10k&monte-carlo=2000,7&normal&step&schematic")):
            driver.set_window_size(width, 900)
            if "F=1k" in link and "R=4k7" in link:
                open_refused(driver, link)
            else:
                open_page(driver, link)
            if "schematic" in link:
                wait_for(driver, "return document.documentElement.dataset.schematic === 'shown'",
                         "the schematic is drawn")
            found = axe(driver, source)
            check(found == [], "axe at %d px (%s) of %s: %r" % (width, scheme, link, found))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    driver.set_window_size(1280, 900)


def screenshots(driver):
    """A default design, a refused link and a 100,000-point sweep at 360 x 640 and 1280 x 900,
    light and dark: the result in the first screen, the plot's text 11 px or more, no horizontal
    scroll bar, no table cut."""
    os.makedirs(SCREENSHOTS, exist_ok=True)
    designs = [("default", "", False), ("refused", "?R=4k7&C=100n&F=1k", True),
               ("parts", "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k", False),
               ("sweep", "?F=1k&C=10n&sweep=1..1M:100000", False),
               ("step", "?R=4k7&C=100n&step", False),
               ("yield", "?F=1k&C=10n&series=E12&tolerance=1%,5%&attenuation=20dB@10k"
                "&monte-carlo=2000,7&normal&at=1k,10k&schematic", False),
               ("pairs", "?F=1k&series=E12&pairs=3&at=1k,10k", False)]
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        for width, height in ((360, 640), (1280, 900)):
            for name, link, refused in designs:
                where = "%s at %d px (%s)" % (name, width, scheme)
                driver.set_window_size(width, height)
                inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
                # The window's inner size is what a phone's screen is.
                driver.set_window_size(width + width - inner[0], height + height - inner[1])
                if refused:
                    open_refused(driver, link)
                else:
                    open_page(driver, link)
                inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
                check(inner == [width, height], "the screen is %dx%d: %r" % (width, height, inner))
                # The answer and the fields that change it in the first screen.
                wanted = ["#refusal"] if refused else ["#values tr:nth-child(3)"]
                wanted += ["#chosen table"] if name == "parts" else []
                wanted += ["#field-R", "#field-C"]
                for selector in wanted:
                    bottom = driver.execute_script(
                        "return document.querySelector(arguments[0]).getBoundingClientRect()"
                        ".bottom", selector)
                    check(0 < bottom <= height, "%s: %s in the first screen (its bottom at %s)" %
                          (where, selector, bottom))
                wide = driver.execute_script(
                    "return document.documentElement.scrollWidth - "
                    "document.documentElement.clientWidth")
                check(wide <= 0, "no horizontal scroll bar, %s: %d px too wide" % (where, wide))
                cut = driver.execute_script(
                    "return Array.from(document.querySelectorAll('.scroll'))"
                    ".filter(e => e.scrollWidth > e.clientWidth).length")
                check(cut == 0, "no table cut, %s: %d" % (where, cut))
                smallest = driver.execute_script(
                    "const texts = Array.from(document.querySelectorAll('#drawing svg text'));"
                    "return texts.length ? Math.min(...texts.map(t => { const r ="
                    " t.getBoundingClientRect(); const lines = t.children.length || 1;"
                    " return (t.getAttribute('transform') ? r.width : r.height) / lines; }))"
                    " : null")
                if not refused:
                    check(smallest is not None and smallest >= 11, "the plot's smallest text, "
                          "%s: %s px" % (where, smallest))
                    box = driver.execute_script(
                        "const r = document.querySelector('#drawing svg').getBoundingClientRect();"
                        " return [r.left, r.right, r.width]")
                    check(box[0] >= 0 and box[1] <= width and box[2] > width / 3,
                          "the plot fits its width, %s: %r" % (where, box))
                driver.save_screenshot(os.path.join(SCREENSHOTS, "page-%s-%d-%s.png" % (
                    name, width, scheme)))
                if name in ("parts", "yield", "pairs") and width == 360:  # the whole page, the plot included
                    full = driver.execute_script("return document.documentElement.scrollHeight")
                    driver.set_window_size(width + width - inner[0], full)
                    driver.save_screenshot(os.path.join(SCREENSHOTS, "page-whole-%s%d-%s.png" % (
                        "" if name == "parts" else name + "-", width, scheme)))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    driver.set_window_size(1280, 900)


def main():
    cases = [case_a_link_opens_its_design, case_typing_recomputes_and_writes_the_query,
             case_parts_tolerance_and_response, case_best_pairs_and_high_pass,
             case_a_refused_field_keeps_the_last_design, case_a_written_link_reopens_the_design,
             case_the_plot, case_labels_and_keyboard, case_no_console_errors, case_the_page_is_one_file,
             case_a_refused_link_says_why_at_the_top, case_links_read_as_the_command_line_reads_them,
             case_the_circuit_and_the_time_domain, case_the_yield, case_the_schematic,
             case_the_address_follows_a_moment_later, case_a_big_sweep, case_the_page_alone_from_file,
             case_installable_and_offline, case_axe, screenshots]
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        try:
            driver.set_window_size(1280, 900)
            for case in cases:
                before = len(failures)
                try:
                    case(driver)
                except Exception:  # a case that cannot go on is one failure, the others run
                    failures.append(case.__name__)
                    traceback.print_exc()
                print(("ok      " if len(failures) == before else "FAILED  ") + case.__name__)
        finally:
            driver.quit()
    print("%d cases, %d checks failed; screenshots in %s" % (len(cases), len(failures),
                                                            SCREENSHOTS))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
