// The page's service worker: keeps every file of the page, so after one
// visit it loads and plays with no network.  The cache is named by the
// build (a hash of the files it keeps), so a new build's worker fetches
// every file afresh and drops the old build's cache once it takes over.
const cache_name = 'veldran-@VERSION@';
const files = [@FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cache_name)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('veldran-') && name !== cache_name)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// From the cache first; whatever it lacks comes from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET')
    return;
  event.respondWith(caches.open(cache_name)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
