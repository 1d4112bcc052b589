// The page's service worker (served over http(s) only): it keeps the page's files, so that the
// page opens and designs offline: index.html and its module, and the page as one file. A query
// string (the design) is the same page. Each build names its own cache (after the page's hash), so that a new page replaces
// the old one's files.
"use strict";

const CACHE = "zeltra-design-@VERSION@";
const FILES = ["./", "index.html", "design-core.bin", "zeltra-design.html",
               "manifest.webmanifest", "icon.svg", "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() =>
    self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith("zeltra-design-") && name !== CACHE)
      .map((name) => caches.delete(name)))).then(() => self.clients.claim()));
});

// The kept file first (the page's design is in its query string, which the cache ignores), the
// network for anything else.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, {ignoreSearch: true}).then((kept) => kept || fetch(request))));
});
