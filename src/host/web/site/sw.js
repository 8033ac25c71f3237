// The page's service worker: on the first visit it keeps the site's own files (the page, its
// scripts, the module, the demo media: the list offline-files.json names, written by the build)
// so that a later visit plays with the network off. Requests go to the network first and fall
// back on what was kept; only the site's own files are kept, never a player's.
'use strict';
const CACHE = 'zolk-site';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const list = await (await fetch('offline-files.json', { cache: 'no-cache' })).json();
    const cache = await caches.open(CACHE);
    await cache.addAll(list.map((name) => new Request(name, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok && (await cache.match(request, { ignoreSearch: true }))) await cache.put(request, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
