// The page's script. It moves texts between the fields, the query string and the design core
// (core.js and its code, designCoreWasm: the designer's core and the runtime, compiled to
// WebAssembly, which the page holds) and computes nothing itself: every number the page shows is
// a text the core made (designer/web/page.h).
//
// The design lives in the query string under the command line's option names, in the order of the
// fields: ?R=4k7&C=100n, ?F=1k&C=10n&series=E24, ?R=10k&C=100n&high-pass&at=50,1k. A key of one
// letter is a short option (-R 4k7), any other a long one (--series=E24), a key without a value a
// flag (--high-pass). A link reopens the design; the page writes the query as the fields change.
"use strict";

(function () {
  // The fields, in the order of the query string, each named as its option.
  const FIELDS = ["R", "C", "F", "tau", "series", "cap-series", "tolerance", "pairs", "at", "sweep",
                  "r-range", "c-range", "digits"];
  const FLAGS = ["low-pass", "high-pass"];

  const form = document.getElementById("design");
  const byId = (id) => document.getElementById(id);
  let core = null;
  let stopped = false;
  const printed = [];

  // --- The query string and the command line ---------------------------------------------------

  // The design as [key, value] pairs: from the fields, or from a query string.
  function entriesOfFields() {
    const entries = [];
    FIELDS.forEach((key) => {
      if (key === "series" && form.elements.filter.value === "high-pass") entries.push(["high-pass", ""]);
      const value = form.elements[key].value.trim();
      if (value !== "") entries.push([key, value]);
    });
    return entries;
  }

  function entriesOfQuery(search) {
    return Array.from(new URLSearchParams(search).entries());
  }

  // The command line's arguments of the design.
  function argumentsOf(entries) {
    const args = [];
    entries.forEach(([key, value]) => {
      if (FLAGS.includes(key)) args.push("--" + key);
      else if (value === "") return;
      else if (/^[A-Za-z]$/.test(key)) args.push("-" + key, value);
      else args.push("--" + key + "=" + value);
    });
    return args;
  }

  // Commas, colons and the percent sign of the option's own syntax stay readable in a link.
  function queryOf(entries) {
    return entries
      .map(([key, value]) =>
        FLAGS.includes(key)
          ? key
          : key + "=" + encodeURIComponent(value).replace(/%2C/gi, ",").replace(/%3A/gi, ":"))
      .join("&");
  }

  function fillFields(entries) {
    entries.forEach(([key, value]) => {
      if (FLAGS.includes(key)) form.elements.filter.value = key;
      else if (FIELDS.includes(key)) form.elements[key].value = value;
    });
  }

  // --- The core ------------------------------------------------------------------------------------

  // Calls an entry of the core with the arguments (each followed by a NUL byte) and answers its
  // text. The core ends itself after a trap: then its report is shown and nothing else is asked.
  function call(entry, args) {
    if (stopped) return null;
    const bytes = new TextEncoder().encode(args.map((a) => a + "\0").join(""));
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    try {
      return core.UTF8ToString(core["_" + entry](at, bytes.length));
    } catch (e) {
      stop(e);
      return null;
    } finally {
      if (!stopped) core._free(at);
    }
  }

  // The end of the core: the runtime's report (what it printed) and its status (kept by the module
  // when the runtime ended it; none when the engine stopped it otherwise).
  function stop(e) {
    stopped = true;
    const status = core.exitStatus !== undefined ? String(core.exitStatus) : "unknown";
    const report = document.createElement("pre");
    report.className = "report";
    report.textContent = printed.join("\n") || String(e && e.message ? e.message : e);
    const heading = byId("result-title");
    heading.textContent = "The designer stopped (status " + status + "); reload the page.";
    heading.after(report);
    Array.from(form.elements).forEach((element) => { element.disabled = true; });
  }

  // --- Showing a design ----------------------------------------------------------------------------

  function cell(tag, text, className) {
    const element = document.createElement(tag);
    element.textContent = text;
    if (className) element.className = className;
    return element;
  }

  // A table of the core's texts: its heading, its column names, its rows; or why it has none.
  function table(texts, columns, classes) {
    const section = document.createElement("section");
    section.append(cell("h3", texts.title));
    if (texts.rows.length === 0) {
      section.append(cell("p", "none: " + texts.none, "note"));
      return section;
    }
    const wrapper = cell("div", "", "scroll");
    const element = document.createElement("table");
    const head = element.createTHead().insertRow();
    columns.forEach((name) => head.append(cell("th", name)));
    const body = element.createTBody();
    texts.rows.forEach((cells) => {
      const row = body.insertRow();
      cells.forEach((text, column) => row.append(cell("td", text, classes[column])));
    });
    wrapper.append(element);
    section.append(wrapper);
    return section;
  }

  function showDesign(view, svgText) {
    byId("result-title").textContent = view.title;
    const values = byId("values").tBodies[0];
    values.replaceChildren(
      ...view.values.map(([symbol, value, how]) => {
        const row = document.createElement("tr");
        const name = cell("th", symbol);
        name.scope = "row";
        row.append(name, cell("td", value), cell("td", how));
        return row;
      }));
    const tables = [];
    if (view.part)
      tables.push(table(view.part, ["", "value", "fc", "error", ""],
                        ["", "number", "number", "number", "chosen"]));
    if (view.pairs)
      tables.push(table(view.pairs, ["#", "R", "C", "fc", "error"],
                        ["number", "number", "number", "number", "number"]));
    if (view.tolerance) {
      const [low, high, lowError, highError] = view.tolerance.rows[0];
      const section = document.createElement("section");
      section.append(cell("h3", view.tolerance.title),
                     cell("p", "fc from " + low + " to " + high + " (" + lowError + " to " +
                               highError + ")"));
      tables.push(section);
    }
    view.responses.forEach((response) => {
      const [header, ...rows] = response.rows;
      tables.push(table({title: response.title, rows: rows, none: ""}, header,
                        ["number", "number", "number", "number"]));
    });
    byId("tables").replaceChildren(...tables);
    // The HTML parser takes the SVG inline (its XML declaration becomes a comment), several times
    // faster than an XML parser.
    const drawing = byId("drawing");
    drawing.innerHTML = svgText;
    const svg = drawing.querySelector("svg");
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "Bode plot of the " + view.title);
  }

  // A refused design: the core's line beside the field its option names (or above the buttons
  // when it names none), and the last good design stays, marked as such.
  function showErrors(view) {
    const key = view && view.option ? view.option.replace(/^-+/, "") : "";
    FIELDS.forEach((name) => {
      const here = name === key;
      byId("error-" + name).textContent = here ? view.error : "";
      form.elements[name].setAttribute("aria-invalid", here ? "true" : "false");
    });
    byId("error-form").textContent = view && !FIELDS.includes(key) ? view.error : "";
    const refused = Boolean(view);
    byId("stale").hidden = !refused || byId("values").tBodies[0].rows.length === 0;
    byId("results").classList.toggle("stale", refused);
  }

  function recompute() {
    performance.mark("zeltra-design:recompute-start");
    const text = call("web_design_view", argumentsOf(entriesOfFields()));
    performance.measure("zeltra-design:core", "zeltra-design:recompute-start");
    if (text === null) return;
    // The view's JSON line, then the plot's SVG.
    const [, line, svg] = /^([^\n]*)\n?([\s\S]*)$/.exec(text);
    const view = JSON.parse(line);
    if (view.status === 0) {
      showDesign(view, svg);
      showErrors(null);
    } else {
      showErrors(view);
    }
    performance.measure("zeltra-design:recompute", "zeltra-design:recompute-start");
  }

  function onInput() {
    recompute();
    const query = queryOf(entriesOfFields());
    history.replaceState(null, "", query ? "?" + query : location.pathname);
  }

  // --- The buttons ---------------------------------------------------------------------------------

  function note(text) {
    byId("action-note").textContent = text;
  }

  function download(name, type, text) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], {type: type}));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function copyText(text) {
    const fallback = () => {
      const area = document.createElement("textarea");
      area.value = text;
      document.body.append(area);
      area.select();
      const copied = document.execCommand("copy");
      area.remove();
      note(copied ? "The JSON is on the clipboard." : "The browser refused the clipboard.");
    };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(text).then(() => note("The JSON is on the clipboard."), fallback);
    else fallback();
  }

  function setUpButtons() {
    byId("copy-json").addEventListener("click", () => {
      const text = call("web_design_json", argumentsOf(entriesOfFields()));
      if (text !== null) copyText(text);
    });
    byId("download-svg").addEventListener("click", () => {
      const text = call("web_design_svg", argumentsOf(entriesOfFields()));
      if (text) download("zeltra-design.svg", "image/svg+xml", text);
      else if (text !== null) note("Nothing to plot: the design is refused.");
    });
    byId("download-csv").addEventListener("click", () => {
      const text = call("web_design_csv", argumentsOf(entriesOfFields()));
      if (text) download("zeltra-design.csv", "text/csv", text);
      else if (text !== null) note("No table: the design is refused.");
    });
  }

  // --- The start -----------------------------------------------------------------------------------

  function start() {
    fillFields(entriesOfQuery(location.search));
    if (entriesOfQuery(location.search).length === 0) {
      form.elements.R.value = "4k7";
      form.elements.C.value = "100n";
    }
    form.addEventListener("input", onInput);
    form.addEventListener("submit", (e) => e.preventDefault());
    setUpButtons();
    recompute();
    performance.mark("zeltra-design:first-result");
  }

  if (typeof createDesignCore !== "function" || typeof designCoreWasm !== "string") {
    byId("result-title").textContent = "The designer's core did not load.";
    return;
  }
  // The module's code, which the page holds as base64 (a page opened from file:// can fetch
  // nothing): decoded by the browser where it can, else a byte at a time.
  function moduleCode(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
    const bytes = atob(text);
    const code = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) code[i] = bytes.charCodeAt(i);
    return code;
  }
  // The module compiles as the page loads (a small one may, on the main thread), so that the
  // first design shows with the page; its `ready` promise gives it.
  createDesignCore({
    wasmBinary: moduleCode(designCoreWasm),
    print: (line) => printed.push(line),
    printErr: (line) => printed.push(line),
  }).ready.then((module) => {
    core = module;
    start();
  }, (e) => {
    byId("result-title").textContent = "The designer's core could not start: " + e;
  });
})();
