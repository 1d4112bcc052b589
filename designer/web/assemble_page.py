#!/usr/bin/env python3
"""Makes the page's site: index.html, one file with its style, its scripts and the module inside,
and beside it what makes it an installable app where it is served (its manifest, its icons, its
service worker).

Usage: assemble_page.py SRC_DIR CORE_JS CORE_WASM RSVG_CONVERT SITE_DIR

SRC_DIR holds index.html, page.css, page.js, worker.js, icon.svg, manifest.webmanifest, sw.js and
robots.txt.
The page's sources stay apart (index.html links page.css, page.js and core.js); the page that is
served is one file, which works from file:// as well (nothing is fetched). Its style and its
script are inline, so that the form and the heading paint before the module is read. The module
(core.js with worker.js, which page.js runs in Web Workers, and the WebAssembly code) goes in last,
gzipped and in base85 (RFC 1924's letters, none of which is "/", so no "</" ends the element), in
the element #design-core, which no browser runs: page.js inflates it once
the page is read. The page's Content-Security-Policy allows its own inline script and style by
their hashes, the workers of its own blobs and WebAssembly, nothing from the network. The PNG icons
are rendered from icon.svg by rsvg-convert.
"""
import base64
import gzip
import hashlib
import os
import struct
import subprocess
import sys
import urllib.parse

src, core_js_path, wasm_path, rsvg_convert, site = sys.argv[1:6]


def read(name):
    with open(os.path.join(src, name), encoding="utf-8") as f:
        return f.read()


def write(name, data):
    with open(os.path.join(site, name), "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def inline(text, marker, replacement):
    if text.count(marker) != 1:
        sys.exit(f"assemble_page.py: index.html must hold {marker!r} once")
    return text.replace(marker, replacement)


def element(tag, body, what, attributes=""):
    # An inline script or style ends at the first "</tag": none may be inside.
    if ("</" + tag) in body.lower():
        sys.exit(f"assemble_page.py: {what} holds </{tag}, which would end it in the page")
    return f"<{tag}{attributes}>{body}</{tag}>"


def compact(text):
    # The page's script and style without their comment lines and indentation (a fifth of their
    # bytes, which a phone on a slow link reads before its first paint). Only whole comment lines
    # go: a line's end after code stays as it is.
    lines = []
    in_block = False
    for line in text.splitlines():
        stripped = line.strip()
        if in_block:
            in_block = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if stripped.startswith("//") or not stripped:
            continue
        lines.append(stripped)
    return "\n".join(lines)


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


os.makedirs(site, exist_ok=True)
css = compact(read("page.css"))
script = compact(read("page.js"))
with open(core_js_path, encoding="utf-8") as f:
    worker_script = (f.read() + "\n" + read("worker.js")).encode("utf-8")
with open(wasm_path, "rb") as f:
    wasm = f.read()
held = gzip.compress(struct.pack("<I", len(worker_script)) + worker_script + wasm, 9, mtime=0)
icon = read("icon.svg")

policy = "; ".join([
    "default-src 'none'",
    "script-src " + digest(script) + " 'wasm-unsafe-eval'",
    "style-src " + digest(css),
    "img-src 'self' data: blob:",
    "worker-src 'self' blob:",
    "manifest-src 'self'",
    "connect-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
])
page = read("index.html")
page = inline(page, '<meta charset="utf-8">',
              '<meta charset="utf-8">\n<meta http-equiv="Content-Security-Policy" content="' +
              policy + '">')
page = inline(page, '<link rel="icon" href="icon.svg" type="image/svg+xml">',
              '<link rel="icon" href="data:image/svg+xml,' +
              urllib.parse.quote(" ".join(icon.split()), safe=" =:/'") + '" type="image/svg+xml">')
page = inline(page, '<link rel="stylesheet" href="page.css">', element("style", css, "page.css"))
page = inline(page, '<script src="page.js"></script>', element("script", script, "page.js"))
page = inline(page, '<script src="core.js"></script>',
              element("script", base64.b85encode(held).decode("ascii"), "the module",
                      ' type="application/octet-stream" id="design-core"'))
write("index.html", page)

version = hashlib.sha256(page.encode("utf-8")).hexdigest()[:16]
write("sw.js", inline(read("sw.js"), "@VERSION@", version))
write("manifest.webmanifest", read("manifest.webmanifest"))
write("icon.svg", icon)
write("robots.txt", read("robots.txt"))
for size in (192, 512):
    subprocess.run([rsvg_convert, "-w", str(size), "-h", str(size), os.path.join(src, "icon.svg"),
                    "-o", os.path.join(site, "icon-%d.png" % size)], check=True)
