// The design core's worker: core.js (createDesignCore) comes before this text in the worker's
// script, which page.js makes from the page's own copy of both. The page sends where the module's
// code is, once: {code}, the page's own copy (gzipped, in base85: RFC 1924's letters, five of them
// for four bytes, the last group shorter), or {url}, its file beside the page where the page is
// served (gzipped). Then it calls ({id, entry, args}); each call answers {id, text}. The core ends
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

  const BASE85 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";

  function decoded(text) {
    const digit = new Uint8Array(128);
    for (let i = 0; i < BASE85.length; i++) digit[BASE85.charCodeAt(i)] = i;
    const whole = Math.floor(text.length / 5);
    const rest = text.length % 5;
    const bytes = new Uint8Array(whole * 4 + (rest ? rest - 1 : 0));
    const group = (at, count) => {
      let n = 0;
      for (let i = 0; i < 5; i++) n = n * 85 + (i < count ? digit[text.charCodeAt(at + i)] : 84);
      return n;
    };
    let out = 0;
    for (let at = 0; at < whole * 5; at += 5) {
      const n = group(at, 5);
      bytes[out++] = n >>> 24;
      bytes[out++] = (n >>> 16) & 255;
      bytes[out++] = (n >>> 8) & 255;
      bytes[out++] = n & 255;
    }
    if (rest) {
      const n = group(whole * 5, rest);
      for (let i = 0; i < rest - 1; i++) bytes[out++] = (n >>> (24 - 8 * i)) & 255;
    }
    return bytes;
  }

  function inflated(response) {
    const stream = response.body.pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }

  function moduleCode(message) {
    if (message.url)
      return fetch(message.url).then((r) => {
        if (!r.ok) throw new Error(message.url + ": " + r.status);
        return inflated(r);
      });
    return inflated(new Response(decoded(message.code.trim())));
  }

  function started(code) {
    return createDesignCore({
      wasmBinary: code,
      print: (line) => printed.push(line),
      printErr: (line) => printed.push(line),
    }).ready;
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.code || message.url) {
      moduleCode(message).then(started).then((module) => {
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
