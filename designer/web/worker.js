// The design core's worker: core.js (createDesignCore) comes before this text in the worker's
// script, which page.js makes from the page's own copy of both. The page sends the module's code
// once ({code}), then calls ({id, entry, args}); each call answers {id, text}. The core ends
// itself after a trap: then the worker answers {stopped, status, report} and nothing more.
"use strict";

(function () {
  let core = null;
  let stopped = false;
  const printed = [];
  const waiting = [];

  function call(entry, args) {
    const bytes = new TextEncoder().encode(args.map((a) => a + "\0").join(""));
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    try {
      return core.UTF8ToString(core["_" + entry](at, bytes.length));
    } finally {
      if (!stopped) core._free(at);
    }
  }

  function answer(message) {
    if (stopped) return;
    let text;
    try {
      text = call(message.entry, message.args);
    } catch (e) {
      stopped = true;
      postMessage({
        stopped: true,
        status: core.exitStatus !== undefined ? String(core.exitStatus) : "unknown",
        report: printed.join("\n") || String(e && e.message ? e.message : e),
      });
      return;
    }
    postMessage({id: message.id, text: text});
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.code) {
      createDesignCore({
        wasmBinary: message.code,
        print: (line) => printed.push(line),
        printErr: (line) => printed.push(line),
      }).ready.then((module) => {
        core = module;
        waiting.splice(0).forEach(answer);
      }, (e) => postMessage({stopped: true, status: "none", report: String(e)}));
    } else if (core === null) {
      waiting.push(message);
    } else {
      answer(message);
    }
  };
})();
