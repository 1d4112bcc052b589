// The page's module against the program: random designs from a fixed seed, each through the
// module's entries (core.js beside core.wasm in the build, as page.js calls them) and through
// this machine's zeltra-design, must give the same bytes: web_design_json what `--json` prints (or, for a
// command line that cannot be run, its one line and status 2), web_design_svg what `--plot FILE`
// writes, web_design_schematic and web_design_netlist what `--schematic FILE` and `--netlist FILE`
// write, web_design_csv what `--csv` prints; and every value the page shows (web_design_view)
// is a text that the program's text shows. Then a trap inside an entry ends the module with the
// runtime's report and its status.
//
//   node tests/web/entry_test.js CORE.JS ZELTRA-DESIGN [DESIGNS [SEED]]
//
// Prints one line per difference and a summary; exits 1 when anything differs.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [corePath, program, designCount = "400", seedText = "1"] = process.argv.slice(2);
if (!corePath || !program) {
  console.error("usage: entry_test.js CORE.JS ZELTRA-DESIGN [DESIGNS [SEED]]");
  process.exit(2);
}

// xorshift32: the same designs from the same seed.
let state = Number(seedText) >>> 0 || 1;
function next() {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state;
}
const below = (n) => next() % n;
const pick = (items) => items[below(items.length)];
const chance = (percent) => below(100) < percent;

// Good values and, now and then, one that the reader refuses.
const VALUES = {
  "-R": [["4k7", "10k", "1M5", "R47", "470R", "100", "2.2k", "33kohm", "1e3", "680\u03a9", "1_000",
          "0.5", "4K7", "220 ohm"], ["4x7", "-1", "k", "1e16"]],
  "-C": [["100n", "4n7", "0.1u", "2p2", "1\u00b5F", "10nF", "1e-9F", "100", "47u"], ["1nH", "0"]],
  "-F": [["1k", "1.5kHz", "50", "50Hz", "20k", "1e6", "0.1", "1234.5"], ["1kHz5", "-5"]],
  "--tau": [["1ms", "470us", "1s", "10ns", "2.2e-3", "4m7"], ["1h"]],
  "--series": [["E6", "E12", "E24", "E48", "E96", "E192", "e24"], ["E25"]],
  "--tolerance": [["1%", "1%,10%", "5,20", "0.1%,2%"], ["100%"]],
  "--sweep": [["10..100k:5", "1..1M:61", "20..20k", "100..1k:2"], ["1k..10", "10..1k:1"]],
  "--pairs": [["1", "3", "10"], ["0"]],
  "--r-range": [["1k..100k", "100..1M"], ["10k..1k"]],
  "--c-range": [["1n..1u", "100p..10u"], ["1n"]],
  "--digits": [["3", "6", "9", "17"], ["18"]],
};
const GIVENS = [["-R", "-C"], ["-R", "-F"], ["-C", "-F"], ["-R", "--tau"], ["-C", "--tau"],
                ["-F"], ["--tau"]];
const WRONG_GIVENS = [["-R"], ["-R", "-C", "-F"], ["-F", "--tau"], []];
const FREQUENCIES = ["50", "1k", "20k", "338.6", "1M", "0.5", "10Hz", "2k5"];

function value(name) {
  const [good, bad] = VALUES[name];
  return chance(4) ? pick(bad) : pick(good);
}

// One random command line (the arguments after the program's name), as the page would build it
// or as a link might hold it.
function randomDesign() {
  const args = [];
  const option = (name, text) => {
    if (chance(30) && name.startsWith("--")) args.push(name + "=" + text);
    else args.push(name, text);
  };
  for (const given of chance(8) ? pick(WRONG_GIVENS) : pick(GIVENS)) option(given, value(given));
  if (chance(50)) option("--series", value("--series"));
  if (chance(20)) option("--cap-series", value("--series"));
  if (chance(30)) option("--tolerance", value("--tolerance"));
  if (chance(40))
    option("--at", Array.from({length: 1 + below(4)}, () => pick(FREQUENCIES)).join(","));
  if (chance(25)) option("--sweep", value("--sweep"));
  if (chance(30)) args.push("--high-pass");
  for (const name of ["--pairs", "--r-range", "--c-range", "--digits"])
    if (chance(12)) option(name, value(name));
  return args;
}

function native(args, extra) {
  const done = childProcess.spawnSync(program, args.concat(extra || []),
                                      {env: {LC_ALL: "C.UTF-8", PATH: process.env.PATH}});
  return {status: done.status, out: done.stdout.toString("utf8"),
          err: done.stderr.toString("utf8")};
}

// The view's JSON line, with the SVG that follows it as its "svg".
function viewOf(text) {
  const end = text.indexOf("\n");
  const view = JSON.parse(end < 0 ? text : text.slice(0, end));
  if (end >= 0) view.svg = text.slice(end + 1);
  return view;
}

// What the module prints (its standard output): the runtime's report of a trap.
const printed = [];

function main(core) {
  const call = (entry, args) => {
    const bytes = new TextEncoder().encode(args.map((a) => a + "\0").join(""));
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    const text = core.UTF8ToString(core["_" + entry](at, bytes.length));
    core._free(at);
    return text;
  };
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "entry-test-"));
  const plot = path.join(folder, "plot.svg");
  const schematic = path.join(folder, "circuit.svg");
  const netlist = path.join(folder, "filter.cir");
  let differ = 0, designs = 0, refused = 0, plots = 0, tables = 0;
  const fail = (args, what, got, want) => {
    differ++;
    console.log("differs: " + JSON.stringify(args) + ": " + what + "\n  page:    " +
                JSON.stringify(got).slice(0, 400) + "\n  program: " +
                JSON.stringify(want).slice(0, 400));
  };
  for (let i = 0; i < Number(designCount); i++) {
    const args = randomDesign();
    designs++;
    const json = call("web_design_json", args);
    const want = native(args, ["--json"]);
    if (want.status !== 0) {
      refused++;
      const error = JSON.parse(json);
      if (error.error + "\n" !== want.err || error.status !== want.status)
        fail(args, "the refusal", json, want.err + " (status " + want.status + ")");
      const view = viewOf(call("web_design_view", args));
      if (view.error !== error.error) fail(args, "the view's refusal", view.error, error.error);
      continue;
    }
    if (json !== want.out) fail(args, "--json", json, want.out);
    // What the page shows: texts of the program's text front end.
    const view = viewOf(call("web_design_view", args));
    const text = native(args).out;
    // Each value on its own symbol's row ("  fc  = 338.6 Hz  ..."), not merely somewhere.
    const rows = text.split("\n");
    for (const [symbol, value] of view.values)
      if (!rows.some((l) => l.trimStart().startsWith(symbol + " ") && l.includes("= " + value + " ")))
        fail(args, "a value the page shows", symbol + " " + value, rows[1]);
    if (i % 4 === 0) {
      plots++;
      const svg = call("web_design_svg", args);
      const written = native(args, ["--plot=" + plot]);
      const file = written.status === 0 ? fs.readFileSync(plot, "utf8") : written.err;
      if (svg !== file) fail(args, "--plot", svg, file);
      if (view.svg !== svg) fail(args, "the view's plot", view.svg, svg);
      for (const [entry, option, file] of [["web_design_schematic", "--schematic", schematic],
                                           ["web_design_netlist", "--netlist", netlist]]) {
        const got = call(entry, args);
        const done = native(args, [option + "=" + file]);
        const want = done.status === 0 && fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
        if (got !== want) fail(args, option, got, want);
        fs.rmSync(file, {force: true});
      }
    }
    if (args.some((a) => a.startsWith("--at") || a.startsWith("--sweep"))) {
      tables++;
      const csv = call("web_design_csv", args);
      const printedCsv = native(args, ["--csv"]).out;
      if (csv !== printedCsv) fail(args, "--csv", csv, printedCsv);
    }
  }
  fs.rmSync(folder, {recursive: true, force: true});

  // A trap inside an entry: an access beyond the module's memory while the arguments are read.
  // The runtime reports it through the module's standard output and the module ends with the
  // status of an access to protected memory.
  let status = null;
  try {
    core._web_design_view(0xFFFFFFF0, 8);
  } catch (e) {
    status = core.exitStatus !== undefined ? core.exitStatus : String(e);
  }
  const report = printed.join("\n");
  const trapOk = status === 42 &&
                 report.includes("FFFFFFFF) FAULT:  Tried to address protected memory.") &&
                 report.includes("Terminating after a program fault exception occured.");
  if (!trapOk) {
    differ++;
    console.log("a trap in an entry: status " + status + ", report:\n" + report);
  }
  console.log("seed " + seedText + ": " + designs + " designs (" + refused + " refused, " + plots +
              " plots, " + tables + " tables); a trap " + (trapOk ? "reported" : "NOT reported") +
              "; " + differ + " differ");
  process.exit(differ === 0 ? 0 : 1);
}

require(path.resolve(corePath))({print: (line) => printed.push(line)}).ready.then(main, (e) => {
  console.error("the module did not start: " + e);
  process.exit(1);
});
