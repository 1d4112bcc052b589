#!/usr/bin/env python3
"""Makes the page one file: index.html with its style, its scripts and the module inside.

Usage: assemble_page.py INDEX_HTML PAGE_CSS PAGE_JS CORE_JS CORE_WASM OUT_HTML

The page's sources stay apart (index.html links page.css, core.js and page.js); the page that is
served is one file, since a fresh browser spends longer on each file it loads than on the bytes
(from file:// most of all). The module's code (CORE_WASM) goes in as base64 in the global
designCoreWasm, which page.js hands to the module's factory (emscripten's wasmBinary), so that
nothing is fetched and the first design still shows while the page loads.
"""
import base64
import sys

index_path, css_path, page_js_path, core_js_path, wasm_path, out_path = sys.argv[1:7]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def inline(text, marker, replacement):
    if text.count(marker) != 1:
        sys.exit(f"assemble_page.py: {index_path} must hold {marker!r} once")
    return text.replace(marker, replacement)


def element(tag, body, what):
    # An inline script or style ends at the first "</tag": none may be inside.
    if ("</" + tag) in body.lower():
        sys.exit(f"assemble_page.py: {what} holds </{tag}, which would end it in the page")
    return f"<{tag}>\n{body}\n</{tag}>"


with open(wasm_path, "rb") as f:
    code = base64.b64encode(f.read()).decode("ascii")
page = read(index_path)
page = inline(page, '<link rel="stylesheet" href="page.css">',
              element("style", read(css_path), css_path))
page = inline(page, '<script src="core.js"></script>',
              element("script", f'var designCoreWasm = "{code}";', wasm_path) + "\n" +
              element("script", read(core_js_path), core_js_path))
page = inline(page, '<script src="page.js"></script>',
              element("script", read(page_js_path), page_js_path))
with open(out_path, "w", encoding="utf-8") as f:
    f.write(page)
