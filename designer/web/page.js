// The page's script. It moves texts between the fields, the address and the design core, and
// computes nothing itself: every number the page shows is a text the core made
// (designer/web/page.h). The core (core.js, worker.js and the module's code) runs in Web Workers,
// so that typing never waits on it:
// one answers each change at once without the sweep, the other computes the whole design,
// a sweep of up to 100,000 points included, and only the last change's.
//
// The design lives in the query string under the command line's option names, in the order of the
// fields: ?R=4k7&C=100n, ?F=1k&C=10n&series=E24, ?R=10k&C=100n&high-pass&at=50,1k. A key of one
// letter is a short option (-R 4k7), any other a long one (--series=E24), a key without a value a
// flag (--high-pass). A link is read as the command line reads its arguments, refusals included;
// the page writes the address a moment after the fields change (history.replaceState), never more
// than a few times a second, which a browser would otherwise throttle.
"use strict";

(function () {
  // The fields, in the order of the query string, each named as its option.
  const FIELDS = ["R", "C", "F", "tau", "series", "cap-series", "tolerance", "pairs", "at", "sweep",
                  "r-range", "c-range", "digits", "source", "load", "vin", "stages", "ladder",
                  "band", "step", "threshold", "supply", "v0", "delay", "settle", "time-sweep",
                  "attenuation", "passband", "ripple", "pwm", "round", "pick", "impedance",
                  "monte-carlo", "normal", "schematic"];
  const FLAGS = ["low-pass", "high-pass", "step", "normal", "schematic"];
  // The page's own questions, which the core is not asked: the schematic (the command line's
  // --schematic names a file) is drawn by an entry of its own.
  const PAGE_ONLY = ["schematic"];
  // The fields of the page's "More" part, which opens when a link fills one of them.
  const MORE = FIELDS.slice(FIELDS.indexOf("source"));
  // The fields' names in the page's words, as their labels say them.
  const NAMES = {
    "R": "R", "C": "C", "F": "fc", "tau": "\u03c4", "series": "Series",
    "cap-series": "Capacitor series", "tolerance": "Tolerances", "pairs": "Pairs to list",
    "at": "Gain and phase at", "sweep": "Sweep", "r-range": "Resistor range",
    "c-range": "Capacitor range", "digits": "Significant digits", "filter": "Filter",
    "source": "Source resistance", "load": "Load", "vin": "Input amplitude",
    "stages": "Buffered sections", "ladder": "Unbuffered sections", "band": "Band-pass",
    "step": "The step response", "threshold": "Threshold", "supply": "Supply",
    "v0": "Start voltage", "delay": "Delay to the threshold", "settle": "Settling band",
    "time-sweep": "v(t)", "attenuation": "Attenuation", "passband": "Passband",
    "ripple": "PWM ripple", "pwm": "PWM", "round": "Rounding", "pick": "Build pair line",
    "impedance": "Preferred R of the pairs", "monte-carlo": "Monte Carlo draws",
    "normal": "Normal draws", "schematic": "The schematic",
  };
  const ADDRESS_DELAY_MS = 300;

  const form = document.getElementById("design");
  const byId = (id) => document.getElementById(id);
  let linkEntries = null;  // the link's own entries, read as they are until a field changes
  let filterConflict = false;  // the link asked for both filters
  let lastGood = null;  // the arguments of the design shown
  let shownRefusal = null;  // the page's words of the refusal shown
  let generation = 0;  // one per change; an answer of an older one is dropped
  let stopped = false;
  let addressTimer = 0;

  // --- The query string and the command line ---------------------------------------------------

  // The design as [key, value] pairs: from the fields, or from a query string.
  function entriesOfFields() {
    const entries = [];
    FIELDS.forEach((key) => {
      if (key === "series") {
        if (filterConflict) entries.push(["low-pass", ""], ["high-pass", ""]);
        else if (form.elements.filter.value === "high-pass") entries.push(["high-pass", ""]);
      }
      if (FLAGS.includes(key)) {
        if (form.elements[key].checked) entries.push([key, ""]);
        return;
      }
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
      if (PAGE_ONLY.includes(key)) return;
      if (FLAGS.includes(key)) args.push("--" + key);
      else if (value === "") args.push("--" + key);
      else if (/^[A-Za-z]$/.test(key)) args.push("-" + key, value);
      else args.push("--" + key + "=" + value);
    });
    return args;
  }

  function currentEntries() {
    return linkEntries || entriesOfFields();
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

  // A menu takes the option whose text matches the value whatever its case (the command line
  // reads e24 as E24); a value of none (E7) stays as an option of its own, for the core to refuse.
  function choose(select, value) {
    const match = Array.from(select.options).find(
        (o) => o.value !== "" && o.value.toLowerCase() === value.toLowerCase());
    if (match) {
      select.value = match.value;
      return;
    }
    const own = document.createElement("option");
    own.textContent = value;
    own.className = "unknown";
    select.append(own);
    select.value = value;
  }

  function fillFields(entries) {
    const flags = entries.filter(([key]) => key === "low-pass" || key === "high-pass")
      .map(([key]) => key);
    filterConflict = flags.includes("low-pass") && flags.includes("high-pass");
    if (filterConflict) form.querySelectorAll("input[name=filter]").forEach((r) => {
      r.checked = false;
    });
    else if (flags.length) form.elements.filter.value = flags[flags.length - 1];
    entries.forEach(([key, value]) => {
      if (!FIELDS.includes(key)) return;
      if (MORE.includes(key)) byId("more-questions").open = true;
      const element = form.elements[key];
      if (FLAGS.includes(key)) {
        element.checked = true;
        return;
      }
      if (element.tagName === "SELECT") choose(element, value);
      else element.defaultValue = value;  // as an attribute too: a printed page shows it
    });
  }

  // --- The core's refusals in the page's words ---------------------------------------------------

  const OPTION_FIELDS = {"-R": "R", "-C": "C", "-F": "F", "--tau": "tau", "--low-pass": "filter",
                         "--high-pass": "filter"};

  function fieldOfOption(option) {
    if (OPTION_FIELDS[option]) return OPTION_FIELDS[option];
    const key = option.replace(/^-+/, "");
    return FIELDS.includes(key) ? key : "";
  }

  // The command line's option names in a text, as the page names its fields.
  function pageNames(text) {
    return text
      .replace(/--(low|high)-pass/g, "$1-pass")
      .replace(/(^|[^\w-])(-R|-C|-F|--tau)(?![\w-])/g, (m, before, option) =>
        before + NAMES[OPTION_FIELDS[option]])
      .replace(/--([a-z][\w-]*)[ =]?/g, "")
      .replace(/fc = 1\/\(2 pi tau\)/, "fc = 1/(2\u03c0\u03c4)");
  }

  function sentence(text) {
    const t = text.trim();
    return t.charAt(0).toUpperCase() + t.slice(1) + (/[.!?]$/.test(t) ? "" : ".");
  }

  function listOf(names) {
    return names.length < 2 ? names.join("")
                            : names.slice(0, -1).join(", ") + " and " + names[names.length - 1];
  }

  // The refusal of the core (its line and the option it names) as {text, fields}: the page's own
  // sentence, naming the fields, and the fields to mark. The command line keeps its own line.
  function refusalOf(view) {
    const line = view.error.replace(/^zeltra-design: /, "");
    let m;
    if ((m = /^((?:-R|-C|-F|--tau)(?:, | and )?)+ are too many/.exec(line))) {
      const named = line.slice(0, line.indexOf(" are too many")).split(/, | and /);
      const fields = named.map(fieldOfOption);
      return {text: "Give two of R, C, fc and \u03c4: " +
                    (fields.length === 3 ? "all three are filled" : "all four are filled") +
                    " (" + listOf(fields.map((k) => NAMES[k])) + ").",
              fields: fields};
    }
    if ((m = /^(-R|-C) alone is not enough/.exec(line))) {
      const k = fieldOfOption(m[1]);
      return {text: "Give a second value with " + NAMES[k] + ": " +
                    (k === "R" ? "C, fc or \u03c4." : "R, fc or \u03c4."),
              fields: [k]};
    }
    if (/^nothing to design/.test(line))
      return {text: "Give two of R, C, fc and \u03c4, or fc or \u03c4 alone for the best pairs " +
                    "of standard parts: all four are empty.",
              fields: ["R"]};
    if (/^-F and --tau say the same thing/.test(line))
      return {text: "fc and \u03c4 say the same thing (fc = 1/(2\u03c0\u03c4)): give R or C " +
                    "with one of them, not both.",
              fields: ["F", "tau"]};
    if (/^--low-pass and --high-pass/.test(line))
      return {text: "The link asks for both a low-pass and a high-pass filter: choose one.",
              fields: ["filter"]};
    if (/^--help and --version/.test(line))
      return {text: "The link asks for the command line's help or version; this page shows " +
                    "designs: change a field to leave it out.",
              fields: []};
    if ((m = /^unknown option "([^"]*)"/.exec(line)) ||
        (m = /^option "([^"]*)" is ambiguous/.exec(line)))
      return {text: "The link holds \u201c" + m[1].replace(/^-+/, "") + "\u201d, which is no " +
                    "field of this page: change a field to leave it out.",
              fields: []};
    if ((m = /^option (\S+) given twice/.exec(line))) {
      const k = fieldOfOption(m[1]);
      return {text: "The link gives " + (NAMES[k] || m[1]) + " twice: change a field to keep " +
                    "the one it shows.",
              fields: k ? [k] : []};
    }
    if ((m = /^option (\S+) (takes no value|needs a value)/.exec(line))) {
      const k = fieldOfOption(m[1]);
      return {text: "The link's " + (NAMES[k] || m[1]) + " " +
                    (m[2] === "takes no value" ? "takes no value." : "needs a value."),
              fields: k ? [k] : []};
    }
    if ((m = /^(--[\w-]+) describes a single RC section; it cannot be combined with (--[\w-]+)/
             .exec(line))) {
      const fields = [fieldOfOption(m[1]), fieldOfOption(m[2])].filter((k) => k);
      const what = NAMES[fieldOfOption(m[1])] || m[1];
      return {text: what + " describes a single RC section: it cannot be combined with " +
                    (NAMES[fieldOfOption(m[2])] || m[2]) + ".",
              fields: fields};
    }
    if ((m = /^(-\w|--[\w-]+) "(.*)": ([\s\S]*)$/.exec(line))) {
      const k = fieldOfOption(m[1]);
      let problem = m[3];
      let hint = "";
      const open = problem.lastIndexOf(" (");
      if (open >= 0 && problem.endsWith(")")) {
        hint = problem.slice(open + 2, -1);
        problem = problem.slice(0, open);
      }
      problem = pageNames(problem);
      const said = /^not |^out of range/.test(problem) ? "is " + problem : "is refused: " + problem;
      hint = pageNames(hint.replace(/^as /, "write it as "));
      return {text: (NAMES[k] || m[1]) + ": \u201c" + m[2] + "\u201d " + said + "." +
                    (hint ? " " + sentence(hint) : ""),
              fields: k ? [k] : []};
    }
    // Any other line (none is expected): the core's words, with the fields' names.
    const k = fieldOfOption(view.option || "");
    return {text: sentence(pageNames(line)), fields: k ? [k] : []};
  }

  // --- The core ------------------------------------------------------------------------------------

  // A worker of the core. request() answers a promise of the entry's text; with `latestOnly`, a
  // request that has not started yet gives way to a newer one (its promise answers null).
  class Core {
    constructor(url, code) {
      this.worker = new Worker(url);
      this.worker.postMessage(code);
      this.worker.onmessage = (e) => this.answered(e.data);
      this.worker.onerror = (e) => stop({status: "none", report: e.message || String(e)});
      this.busy = null;
      this.next = null;
      this.ids = 0;
    }

    request(entry, args, latestOnly) {
      return new Promise((resolve) => {
        const call = {id: ++this.ids, entry: entry, args: args, resolve: resolve,
                      posted: 0};
        if (!this.busy) return this.post(call);
        if (latestOnly) {
          if (this.next) this.next.resolve(null);
          this.next = call;
        } else {
          (this.queue = this.queue || []).push(call);
        }
      });
    }

    post(call) {
      this.busy = call;
      call.posted = performance.now();
      this.worker.postMessage({id: call.id, entry: call.entry, args: call.args});
    }

    answered(message) {
      if (message.stopped) return stop(message);
      const call = this.busy;
      this.busy = null;
      performance.measure("zeltra-design:core", {start: call.posted, end: performance.now()});
      const queued = this.queue && this.queue.length ? this.queue.shift() : null;
      if (queued) this.post(queued);
      else if (this.next) {
        this.post(this.next);
        this.next = null;
      }
      call.resolve(message.text);
    }
  }

  let quick = null;  // answers each change, without the sweep
  let whole = null;  // the whole design, the last change's only

  // The end of the core: the runtime's report and its status.
  function stop(message) {
    if (stopped) return;
    stopped = true;
    const report = document.createElement("pre");
    report.className = "report";
    report.textContent = message.report;
    const heading = byId("result-title");
    heading.textContent = "The designer stopped (status " + message.status + "); reload the page.";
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
  // With `wrapFrom`, a row's cells from that one on (a pair's alternatives) are a line of their
  // own below it, as wide as the table, so that a phone's table is no wider for them.
  function table(texts, columns, classes, note, wrapFrom) {
    const section = document.createElement("section");
    section.append(cell("h3", texts.title));
    if (texts.rows.length === 0) {
      section.append(cell("p", "none: " + texts.none, "note"));
      return section;
    }
    if (note) section.append(cell("p", note, "note"));
    // A table wider than its room scrolls in its own region, which the keyboard reaches.
    const wrapper = cell("div", "", "scroll");
    wrapper.tabIndex = 0;
    wrapper.setAttribute("role", "region");
    wrapper.setAttribute("aria-label", texts.title);
    const element = document.createElement("table");
    const head = element.createTHead().insertRow();
    // A column named in brackets has a name for screen readers only.
    columns.forEach((name) => {
      const hidden = /^\[(.*)\]$/.exec(name);
      if (!hidden) return head.append(cell("th", name));
      const th = document.createElement("th");
      th.append(cell("span", hidden[1], "visually-hidden"));
      head.append(th);
    });
    const body = element.createTBody();
    texts.rows.forEach((cells) => {
      const row = body.insertRow();
      const own = wrapFrom === undefined ? cells : cells.slice(0, wrapFrom);
      own.forEach((text, column) => row.append(cell("td", text, classes[column])));
      if (own.length === cells.length) return;
      row.className = "wrapped";
      const line = cell("td", cells.slice(wrapFrom).join(" "), "also");
      line.colSpan = columns.length;
      body.insertRow().append(line);
    });
    wrapper.append(element);
    section.append(wrapper);
    return section;
  }

  // A table of the core's texts whose rows name themselves (requirements's checks, a step's
  // times); v(t)'s first row is its columns' names.
  function plainTable(texts) {
    if (/^v\(t\)/.test(texts.title) && texts.rows.length > 0) {
      const [header, ...rows] = texts.rows;
      return table({title: texts.title, rows: rows, none: texts.none}, header,
                   ["number", "number"]);
    }
    const width = Math.max(0, ...texts.rows.map((r) => r.length));
    const columns = Array.from({length: width}, (_, i) => "[column " + (i + 1) + "]");
    return table(texts, columns, []);
  }

  // The plot as the core drew it (720 x 600, text of 12 and 14), drawn again for the width it
  // gets: from 660 px up it is scaled, its smallest text 11 px or more; below that its lines are
  // drawn narrower at the same scale as 660 px (their strokes as wide), the texts moved with them,
  // every other frequency label left out and a text too long for the width split at its colon.
  const PLOT_WIDTH = 720;
  const PLOT_HEIGHT = 600;
  const TEXT_SCALE = 11 / 12;
  const SVG = "http://www.w3.org/2000/svg";

  function plotElement(svgText) {
    const parsed = new DOMParser().parseFromString(svgText, "image/svg+xml");
    const svg = parsed.documentElement;
    if (svg.namespaceURI !== SVG || parsed.getElementsByTagName("parsererror").length) return null;
    return document.importNode(svg, true);
  }

  function fitPlot(svg, width) {
    // 600 high, or 870 with the step response's panel.
    const height = Number(svg.getAttribute("height")) || PLOT_HEIGHT;
    svg.removeAttribute("width");
    svg.removeAttribute("height");
    if (width >= PLOT_WIDTH * TEXT_SCALE || width <= 0) {
      svg.setAttribute("viewBox", "0 0 " + PLOT_WIDTH + " " + height);
      return null;
    }
    const units = Math.floor(width / TEXT_SCALE);
    const kx = units / PLOT_WIDTH;
    svg.setAttribute("viewBox", "0 0 " + units + " " + height);
    svg.setAttribute("preserveAspectRatio", "xMidYMid meet");
    const lines = document.createElementNS(SVG, "g");
    lines.setAttribute("transform", "scale(" + kx + " 1)");
    const texts = [];
    Array.from(svg.children).forEach((child) => {
      if (child.tagName === "text") texts.push(child);
      else {
        if (child.tagName !== "rect" || child.getAttribute("stroke"))
          child.setAttribute("vector-effect", "non-scaling-stroke");
        lines.append(child);
      }
    });
    svg.prepend(lines);
    const axisLabels = new Map();  // the labels under a panel, by their line
    texts.forEach((t) => {
      const x = Number(t.getAttribute("x"));
      const rotated = t.getAttribute("transform");
      if (rotated) {
        const nx = Math.max(14, x * kx);
        t.setAttribute("x", String(nx));
        t.setAttribute("transform", rotated.replace(/rotate\(-90 [\d.]+ /, "rotate(-90 " + nx + " "));
      } else {
        t.setAttribute("x", String(x * kx));
      }
      const y = t.getAttribute("y");
      if (Number(y) > 550 && !rotated && /\d ?[a-zµ]*(Hz|s)$/.test(t.textContent))
        axisLabels.set(y, (axisLabels.get(y) || []).concat([t]));
    });
    axisLabels.forEach((labels) => labels.forEach((t, i) => {
      if (i % 2 === 1) t.remove();
    }));
    return texts;
  }

  // After the plot is in the page: a text wider than the drawing is split at its colon.
  function splitLongTexts(svg, texts) {
    if (!texts) return;
    const units = svg.viewBox.baseVal.width;
    texts.forEach((t) => {
      if (!t.isConnected) return;
      const box = t.getBBox();
      const text = t.textContent;
      const at = text.indexOf(": ");
      if ((box.x >= 0 && box.x + box.width <= units - 2) || at < 0) return;
      const x = t.getAttribute("x");
      const middle = t.getAttribute("text-anchor") === "middle";
      const size = Number(t.getAttribute("font-size") || 12);
      const first = document.createElementNS(SVG, "tspan");
      first.textContent = text.slice(0, at + 1);
      const second = document.createElementNS(SVG, "tspan");
      second.textContent = text.slice(at + 2);
      second.setAttribute("x", middle ? x : String(Number(x) + (t.getAttribute("text-anchor") === "start" ? size : 0)));
      second.setAttribute("dy", String(Math.round(size * 1.15)));
      if (middle) t.setAttribute("y", String(Number(t.getAttribute("y")) - size * 0.6));
      t.replaceChildren(first, second);
    });
  }

  function showPlot(view, svgText) {
    const drawing = byId("drawing");
    const svg = plotElement(svgText);
    if (!svg) return;
    const height = Number(svg.getAttribute("height")) || PLOT_HEIGHT;
    const narrow = drawing.clientWidth < PLOT_WIDTH * TEXT_SCALE;
    drawing.style.aspectRatio = narrow ? "auto" : PLOT_WIDTH + " / " + height;
    drawing.style.height = narrow ? Math.ceil(height * TEXT_SCALE) + 2 + "px" : "auto";
    const texts = fitPlot(svg, drawing.clientWidth);
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "Bode plot of the " + view.title);
    drawing.replaceChildren(svg);
    splitLongTexts(svg, texts);
  }

  // The schematic's panel, kept from one design to the next so that it does not flash: its
  // heading, its drawing (the core's SVG, parsed) and a note while it is drawn.
  let schematic = null;

  function schematicAsked() {
    return currentEntries().some(([key]) => key === "schematic");
  }

  function schematicPanel() {
    if (!schematic) {
      schematic = document.createElement("section");
      schematic.id = "schematic";
      schematic.append(cell("h3", "schematic"));
      const drawing = cell("div", "", "schematic-drawing");
      schematic.append(drawing);
    }
    return schematic;
  }

  // The schematic as the core drew it, its width that of the panel: a narrow panel scales it
  // down no further than its text's 11 px (the core's text is 12 or more), and scrolls it across.
  function showSchematic(svgText) {
    const panel = schematicPanel();
    const drawing = panel.querySelector(".schematic-drawing");
    const svg = svgText ? plotElement(svgText) : null;
    if (!svg) {
      drawing.replaceChildren(cell("p", "none: the design has no circuit to draw", "note"));
      document.documentElement.dataset.schematic = "none";
      return;
    }
    const width = Number(svg.getAttribute("width")) || 0;
    const height = Number(svg.getAttribute("height")) || 0;
    if (width > 0 && height > 0 && !svg.getAttribute("viewBox"))
      svg.setAttribute("viewBox", "0 0 " + width + " " + height);
    const sizes = Array.from(svg.querySelectorAll("text, [font-size]"))
      .map((t) => Number(t.getAttribute("font-size")))
      .filter((n) => n > 0);
    const smallest = sizes.length ? Math.min(...sizes) : 12;
    const room = drawing.clientWidth || width;
    const scale = Math.min(1.5, Math.max(11 / smallest, room / width));
    svg.setAttribute("width", String(Math.floor(width * scale)));
    svg.setAttribute("height", String(Math.floor(height * scale)));
    svg.setAttribute("role", "img");
    svg.setAttribute("aria-label", "Schematic of the circuit");
    drawing.replaceChildren(svg);
    drawing.tabIndex = width * scale > room ? 0 : -1;
    if (width * scale > room) {
      drawing.setAttribute("role", "region");
      drawing.setAttribute("aria-label", "schematic");
    }
    document.documentElement.dataset.schematic = "shown";
  }

  function showDesign(view, svgText, sweepComing) {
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
    const chosen = [];
    if (view.part)
      chosen.push(table(view.part, ["[nearest]", "value", "fc", "error", "[choice]"],
                        ["", "number", "number", "number", "chosen"]));
    // A pair's alternatives (the same pair scaled) are the cells after its error.
    if (view.pairs)
      chosen.push(table(view.pairs, ["#", "R", "C", "fc", "error"],
                        ["number", "number", "number", "number", "number"], "", 5));
    byId("chosen").replaceChildren(...chosen);
    // What was asked beside the design, in the answer: the requirements' checks, the yield and
    // the step's times (v(t), a long table, stays below with the responses).
    const asked = [];
    (view.requirements || []).forEach((t) => asked.push(plainTable(t)));
    if (view.yield) asked.push(plainTable(view.yield));
    (view.step || []).forEach((t) => {
      if (!/^v\(t\)/.test(t.title)) asked.push(plainTable(t));
    });
    byId("asked").replaceChildren(...asked);
    const tables = [];
    if (view.circuit)
      tables.push(table(view.circuit, ["[quantity]", "value", "[what it is]"],
                        ["", "number", ""]));
    (view.band || []).forEach((corner) => {
      tables.push(table({title: corner.title, rows: corner.values.rows, none: ""},
                        ["[value]", "value", "[how]"], ["", "number", ""]));
      if (corner.part)
        tables.push(table(corner.part, ["[nearest]", "value", "fc", "error", "[choice]"],
                          ["", "number", "number", "number", "chosen"]));
    });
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
      const sweep = /^sweep/.test(response.title);
      const note = sweep && view.sweep_shown < view.sweep_points
        ? view.sweep_shown.toLocaleString("en-US") + " of the " +
          view.sweep_points.toLocaleString("en-US") + " points, evenly spread; the CSV download " +
          "has every point."
        : "";
      tables.push(table({title: response.title, rows: rows, none: ""}, header,
                        header.map(() => "number"), note));
    });
    (view.step || []).forEach((t) => {
      if (/^v\(t\)/.test(t.title)) tables.push(plainTable(t));
    });
    if (schematicAsked()) tables.push(schematicPanel());
    if (sweepComing) tables.push(cell("p", "Computing the sweep\u2026", "note"));
    byId("tables").replaceChildren(...tables);
    showPlot(view, svgText);
  }

  // A refusal: its sentence at the top, its fields marked, and the last good design kept below,
  // marked as not matching the fields; or none.
  function showRefusal(refusal) {
    shownRefusal = refusal;
    const marked = refusal ? refusal.fields : [];
    FIELDS.concat(["filter"]).forEach((name) => {
      const here = marked.includes(name);
      // The sentence beside its field too when it is about one field; a refusal about several
      // (all three filled) marks each and stands at the top alone.
      byId("error-" + name).textContent = here && marked.length === 1 ? refusal.text : "";
      const element = name === "filter" ? byId("field-filter") : form.elements[name];
      element.setAttribute("aria-invalid", here ? "true" : "false");
    });
    byId("refusal").hidden = !refusal;
    byId("refusal-text").textContent = refusal ? refusal.text : "";
    const stale = Boolean(refusal) && lastGood !== null;
    byId("stale").hidden = !stale;
    ["answer", "asked", "plot", "tables"].forEach((id) => byId(id).classList.toggle("stale", stale));
    if (refusal && lastGood === null) byId("result-title").textContent = "No design yet";
  }

  function parse(text) {
    // The view's JSON line, then the plot's SVG.
    const [, line, svg] = /^([^\n]*)\n?([\s\S]*)$/.exec(text);
    return [JSON.parse(line), svg];
  }

  function withoutSweep(args) {
    return args.filter((a) => !a.startsWith("--sweep="));
  }

  function sweepPoints(args) {
    const sweep = args.find((a) => a.startsWith("--sweep="));
    if (!sweep) return 0;
    const m = /:(\d+)$/.exec(sweep);
    return m ? Number(m[1]) : 50;
  }

  // Computes the fields' design: at once without the sweep, then the whole of it (a big sweep's
  // table follows the answer). `started` is the time of the change.
  function recompute(started) {
    if (stopped || !quick) return;
    const mine = ++generation;
    const args = argumentsOf(currentEntries());
    // The page's state, for whoever waits on it: computing, then shown or refused.
    document.documentElement.dataset.design = "computing";
    const big = sweepPoints(args) > 1000;
    let final = false;
    const shown = (text, whole) => {
      if (text === null || mine !== generation || final || stopped) return;
      final = whole;
      const [view, svg] = parse(text);
      if (view.status === 0) {
        lastGood = args;
        showDesign(view, svg, !whole);
        showRefusal(null);
        if (schematicAsked()) {
          document.documentElement.dataset.schematic = "computing";
          quick.request("web_design_schematic", args, false).then((text) => {
            if (text !== null && mine === generation && !stopped) showSchematic(text);
          });
        }
      } else {
        showRefusal(refusalOf(view));
        if (!whole) final = true;  // a refusal without the sweep is the refusal with it too
      }
      if (final) document.documentElement.dataset.design = view.status === 0 ? "shown" : "refused";
      if (!performance.getEntriesByName("zeltra-design:first-result").length)
        performance.mark("zeltra-design:first-result");
      if (whole && !performance.getEntriesByName("zeltra-design:whole-result").length)
        performance.mark("zeltra-design:whole-result");
      performance.measure(whole ? "zeltra-design:whole" : "zeltra-design:recompute",
                          {start: started, end: performance.now()});
      if (whole && !big) performance.measure("zeltra-design:recompute",
                                             {start: started, end: performance.now()});
    };
    if (big) {
      quick.request("web_design_view", withoutSweep(args), true).then((t) => shown(t, false));
      whole.request("web_design_view", args, true).then((t) => shown(t, true));
    } else {
      quick.request("web_design_view", args, true).then((t) => shown(t, true));
    }
  }

  function writeAddress() {
    addressTimer = 0;
    const query = queryOf(entriesOfFields());
    history.replaceState(null, "", query ? "?" + query : location.pathname);
  }

  function onChange(event) {
    const started = performance.now();
    linkEntries = null;
    if (event && event.target && event.target.name === "filter") filterConflict = false;
    note("");
    recompute(started);
    if (!addressTimer) addressTimer = setTimeout(writeAddress, ADDRESS_DELAY_MS);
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

  function copyText(text, said) {
    const fallback = () => {
      const area = document.createElement("textarea");
      area.value = text;
      document.body.append(area);
      area.select();
      const copied = document.execCommand("copy");
      area.remove();
      note(copied ? said : "The browser refused the clipboard.");
    };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(text).then(() => note(said), fallback);
    else fallback();
  }

  // What a button gives: the fields' design, or when it is refused the last good one, said so.
  function subject(what) {
    if (!shownRefusal) return {args: argumentsOf(currentEntries()), said: "The " + what + " of " +
                               "the design shown"};
    if (lastGood === null) return null;
    return {args: lastGood, said: "The " + what + " of the last design that could be computed " +
                                  "(not the fields', which is refused)"};
  }

  function setUpButtons() {
    const give = (what, entry, act) => () => {
      const s = subject(what);
      if (!s) return note("Nothing to give: " + shownRefusal.text);
      if (!quick) return note("The designer is still loading.");
      quick.request(entry, s.args, false).then((text) => {
        if (text === "") note("The design has no " + what + " to give.");
        else if (text !== null) act(text, s.said);
      });
    };
    byId("copy-json").addEventListener("click", give("JSON", "web_design_json", (text, said) =>
      copyText(text, said + " is on the clipboard.")));
    byId("download-svg").addEventListener("click", give("SVG", "web_design_svg", (text, said) => {
      download("zeltra-design.svg", "image/svg+xml", text);
      note(said + " is downloaded as zeltra-design.svg.");
    }));
    byId("download-schematic").addEventListener("click", give("schematic",
      "web_design_schematic", (text, said) => {
        download("zeltra-design-schematic.svg", "image/svg+xml", text);
        note(said + " is downloaded as zeltra-design-schematic.svg.");
      }));
    byId("download-netlist").addEventListener("click", give("SPICE netlist",
      "web_design_netlist", (text, said) => {
        download("zeltra-design.cir", "text/plain", text);
        note(said + " is downloaded as zeltra-design.cir.");
      }));
    byId("download-csv").addEventListener("click", give("CSV", "web_design_csv", (text, said) => {
      download("zeltra-design.csv", "text/csv", text);
      note(said + " is downloaded as zeltra-design.csv" +
           (text.split("\n").length > 2 ? ", " + (text.split("\n").length - 2).toLocaleString(
             "en-US") + " rows." : "."));
    }));
  }

  // --- The start -----------------------------------------------------------------------------------

  // The core's workers: their script is the page's own copy of core.js and worker.js (the
  // element #design-worker, which no browser runs), and the module's code either the page's own
  // copy too (#design-core, the page as one file, zeltra-design.html) or its file beside the page
  // (design-core.bin, index.html where it is served, which then paints sooner: the module is no
  // part of it). Opened from file://, index.html, which cannot fetch its module, gives way to
  // the one file beside it.
  const MODULE = document.querySelector("meta[name=design-core]").content;

  function startCore() {
    const script = byId("design-worker");
    const held = MODULE === "inline" ? byId("design-core") : null;
    if (!script || typeof Worker !== "function" || typeof DecompressionStream !== "function") {
      byId("result-title").textContent = "The designer's core did not load.";
      return;
    }
    const url = URL.createObjectURL(new Blob([script.textContent], {type: "text/javascript"}));
    const code = held ? {code: held.textContent} : {url: new URL(MODULE, location.href).href};
    quick = new Core(url, code);
    whole = new Core(url, code);
    recompute(0);
  }

  // Served over http(s), the page is an installable app that works offline: its manifest and its
  // service worker (sw.js), which keeps the page's files. A page opened from file:// has neither.
  function installable() {
    if (!/^https?:$/.test(location.protocol)) return;
    const manifest = document.createElement("link");
    manifest.rel = "manifest";
    manifest.href = "manifest.webmanifest";
    document.head.append(manifest);
    if ("serviceWorker" in navigator)
      navigator.serviceWorker.register("sw.js").catch(() => {});
  }

  function start() {
    if (MODULE !== "inline" && location.protocol === "file:") {
      location.replace("zeltra-design.html" + location.search + location.hash);
      return;
    }
    const entries = entriesOfQuery(location.search);
    if (entries.length === 0) {
      form.elements.R.value = "4k7";
      form.elements.C.value = "100n";
    } else {
      fillFields(entries);
      linkEntries = entries;
    }
    form.addEventListener("input", onChange);
    form.addEventListener("submit", (e) => e.preventDefault());
    setUpButtons();
    installable();
    // The core starts once the page is read and painted: the form and the heading first.
    const afterPaint = () => requestAnimationFrame(() => setTimeout(startCore, 0));
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", afterPaint);
    else afterPaint();
  }

  start();
})();
