#!/usr/bin/env python3
"""Makes the page's site: the page as one file, zeltra-design.html, with its style, its scripts and
the module inside; the page where it is served, index.html, the same but for the module, which is
its own file beside it (design-core.bin); and what makes it an installable app (its manifest, its
icons, its service worker, robots.txt).

Usage: assemble_page.py SRC_DIR CORE_JS CORE_WASM RSVG_CONVERT SITE_DIR

SRC_DIR holds index.html, page.css, page.js, worker.js, icon.svg, manifest.webmanifest, sw.js and
robots.txt. The page's sources stay apart (index.html links page.css, page.js, core.js and
core.wasm). Both pages have their style and their script inline, so that the form and the heading
paint before the module is read, and core.js with worker.js (the script of the Web Workers that
page.js starts) in the element #design-worker, which no browser runs. zeltra-design.html works from
file:// alone (nothing is fetched): its module (the WebAssembly code) goes in last, gzipped and in
base85 (RFC 1924's letters, none of which is "/", so no "</" ends the element), in the element
#design-core, which the workers inflate. index.html fetches design-core.bin (the code gzipped), so
that a phone on a slow link paints it before the module comes; opened from file://, it gives way to
zeltra-design.html. The pages' Content-Security-Policy allows their own inline script and style by
their hashes, WebAssembly, the workers of their own blobs and connections to their own server;
nothing else. The PNG icons are rendered from icon.svg by rsvg-convert.
"""
import base64
import gzip
import hashlib
import os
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
    worker_script = f.read() + "\n" + read("worker.js")
with open(wasm_path, "rb") as f:
    held = gzip.compress(f.read(), 9, mtime=0)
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
              element("script", worker_script, "core.js and worker.js",
                      ' type="text/plain" id="design-worker"'))
one_file = inline(page, '<meta name="design-core" content="design-core.bin">',
                  '<meta name="design-core" content="inline">')
one_file = inline(one_file, '<script src="core.wasm"></script>',
                  element("script", base64.b85encode(held).decode("ascii"), "the module",
                          ' type="application/octet-stream" id="design-core"'))
page = inline(page, '<script src="core.wasm"></script>', "")
write("zeltra-design.html", one_file)
write("design-core.bin", held)
write("index.html", page)

version = hashlib.sha256(one_file.encode("utf-8")).hexdigest()[:16]
write("sw.js", inline(read("sw.js"), "@VERSION@", version))
write("manifest.webmanifest", read("manifest.webmanifest"))
write("icon.svg", icon)
write("robots.txt", read("robots.txt"))
for size in (192, 512):
    subprocess.run([rsvg_convert, "-w", str(size), "-h", str(size), os.path.join(src, "icon.svg"),
                    "-o", os.path.join(site, "icon-%d.png" % size)], check=True)
