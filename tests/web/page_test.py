#!/usr/bin/env python3
"""The page of zeltra-design in headless Chromium, opened from file:// as a user would.

Usage: tests/web/page_test.py SITE SCREENSHOTS

Each case opens build-web/site/index.html (with a query string), types into its fields as a user
does, and checks what the page shows: the values and parts the core computed, the error beside a
refused field (the last good design staying), the query string the page writes and a link that
reopens the same design, the plot, the labels and the keyboard, and no error on the console. Then
it takes screenshots at 360 and 1280 px wide, light and dark, into SCREENSHOTS, and checks that the
page has no horizontal scroll bar there and that the plot is in view. Exits 1 when a check fails.

Chromium runs with a profile of its own in a fresh folder, nothing fetched (the network is not
needed: the page loads only its own files), and without the sandbox when the test runs as root,
which the sandbox refuses. Debian's chromium and chromium-driver, with python3-selenium.
"""
import os
import sys
import tempfile
import time
import traceback
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

SITE, SCREENSHOTS = sys.argv[1], sys.argv[2]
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


def open_page(driver, query=""):
    driver.get(INDEX + query)
    # The core compiles as the page loads; the first design is there once the title is.
    for _ in range(100):
        if driver.find_element(By.ID, "result-title").text.startswith("RC "):
            return
        time.sleep(0.05)
    check(False, "the page showed a design for " + (query or "no query"))


def values(driver):
    """The values table: {symbol: (value, how)}."""
    out = {}
    for row in driver.find_elements(By.CSS_SELECTOR, "#values tbody tr"):
        cells = [c.text for c in row.find_elements(By.CSS_SELECTOR, "th, td")]
        out[cells[0]] = (cells[1], cells[2])
    return out


def field(driver, name):
    return driver.find_element(By.ID, "field-" + name)


def retype(driver, name, text):
    element = field(driver, name)
    element.send_keys(Keys.CONTROL + "a")
    element.send_keys(Keys.DELETE)
    if text:
        element.send_keys(text)


def query(driver):
    return urllib.parse.unquote(driver.execute_script("return location.search"))


def tables(driver):
    """The titles and rows of the tables below the plot."""
    out = {}
    for section in driver.find_elements(By.CSS_SELECTOR, "#tables section"):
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
    check(response[1:2] == [["1.000 kHz", "-3.010 dB", "0.7071", "-45.00\u00b0"]],
          "-3 dB at fc: %r" % (response,))


def case_best_pairs_and_high_pass(driver):
    open_page(driver, "?F=50&pairs=3")
    pairs = [rows for title, rows in tables(driver).items() if title.startswith("best pairs")]
    check(pairs and pairs[0][0] == ["1", "470.0 \u03a9", "6.800 \u00b5F", "49.80 Hz", "-0.4037 %"],
          "the best pair for 50 Hz: %r" % (pairs,))
    open_page(driver, "?R=10k&C=100n&high-pass&at=50,1k")
    check(driver.find_element(By.ID, "result-title").text == "RC high-pass filter",
          "a high-pass link")
    check(driver.find_element(By.XPATH, "//input[@value='high-pass']").is_selected(),
          "the high-pass choice is checked")
    driver.find_element(By.XPATH, "//input[@value='low-pass']").click()
    check(driver.find_element(By.ID, "result-title").text == "RC low-pass filter",
          "the choice recomputes")
    check(query(driver) == "?R=10k&C=100n&at=50,1k", "low-pass leaves the flag out: " +
          query(driver))


def case_a_refused_field_keeps_the_last_design(driver):
    open_page(driver, "?R=4k7&C=100n")
    field(driver, "R").send_keys("x")
    error = driver.find_element(By.ID, "error-R").text
    check(error == 'zeltra-design: -R "4k7x": not a resistance (write it as 4k7, 4.7k, 470R or '
          '4.7kohm)', "the designer's line beside R: " + error)
    check(field(driver, "R").get_attribute("aria-invalid") == "true", "R is marked invalid")
    check(values(driver)["fc"][0] == "338.6 Hz", "the last good design stays")
    check(driver.find_element(By.ID, "stale").is_displayed(), "and says it is the last good one")
    check(driver.find_element(By.ID, "error-C").text == "", "no error beside C")
    field(driver, "R").send_keys(Keys.BACKSPACE)
    check(driver.find_element(By.ID, "error-R").text == "", "the error goes with the fault")
    check(not driver.find_element(By.ID, "stale").is_displayed(), "and the note with it")
    # An error about the design as a whole sits above the buttons.
    field(driver, "F").send_keys("1k")
    whole = driver.find_element(By.ID, "error-form").text
    check(whole.startswith("zeltra-design: -R, -C and -F are too many"),
          "three values are too many: " + whole)


def case_a_written_link_reopens_the_design(driver):
    open_page(driver, "")
    retype(driver, "R", "2k2")
    retype(driver, "C", "47n")
    Select(field(driver, "series")).select_by_visible_text("E24")
    retype(driver, "at", "50,1k")
    written = driver.execute_script("return location.search")
    shown = (values(driver), tables(driver))
    check(query(driver) == "?R=2k2&C=47n&series=E24&at=50,1k", "the written query: " +
          query(driver))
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
        "iframe[src]')).map(e => e.src || e.href).concat(performance.getEntriesByType('resource')"
        ".map(e => e.name))")
    check(others == [], "the page loads nothing beside itself: %r" % (others,))
    check(os.listdir(SITE) == ["index.html"], "the site is index.html alone: %r" %
          (sorted(os.listdir(SITE)),))


def screenshots(driver):
    """360 and 1280 px wide, light and dark: no horizontal scroll bar, the plot in view."""
    os.makedirs(SCREENSHOTS, exist_ok=True)
    query = "?R=10k&F=1k&series=E12&tolerance=1%,10%&at=50,1k,20k"
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        for width in (360, 1280):
            driver.set_window_size(width, 900)
            open_page(driver, query)
            inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
            wide = driver.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
            check(wide <= 0, "no horizontal scroll bar at %d px (%s): %d px too wide" %
                  (width, scheme, wide))
            cut = driver.execute_script(
                "return Array.from(document.querySelectorAll('.scroll'))"
                ".filter(e => e.scrollWidth > e.clientWidth).length")
            check(cut == 0, "no table cut at %d px (%s): %d" % (width, scheme, cut))
            plot = driver.find_element(By.CSS_SELECTOR, "#plot svg")
            if width < 900:  # one column: the plot comes after the form
                driver.execute_script("arguments[0].scrollIntoView()", plot)
            box = driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.right,"
                " r.bottom]", plot)
            check(box[0] >= 0 and box[1] >= 0 and box[2] <= inner[0] and box[3] <= inner[1] and
                  box[2] - box[0] > 200, "the plot in view at %d px (%s): %r in %r" %
                  (width, scheme, box, inner))
            driver.execute_script("window.scrollTo(0, 0)")
            height = driver.execute_script("return document.documentElement.scrollHeight")
            driver.set_window_size(width, height)
            name = os.path.join(SCREENSHOTS, "page-%d-%s.png" % (width, scheme))
            driver.save_screenshot(name)
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def main():
    cases = [case_a_link_opens_its_design, case_typing_recomputes_and_writes_the_query,
             case_parts_tolerance_and_response, case_best_pairs_and_high_pass,
             case_a_refused_field_keeps_the_last_design, case_a_written_link_reopens_the_design,
             case_the_plot, case_labels_and_keyboard, case_no_console_errors, case_the_page_is_one_file,
             screenshots]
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
