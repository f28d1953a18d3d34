// The page's service worker: keeps every file of the page, so after one
// visit it loads and plays with no network.  The cache is named by the
// build (a hash of the files it keeps), so a new build's worker fetches
// every file afresh, takes over at once and drops the old build's cache.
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

// The network first, past the browser's HTTP cache (a revalidation, cheap
// for a file that has not changed), so that a new build runs at the first
// load after it, however soon that comes and however long the browser
// takes to check for a new worker.  The kept copy when the network does
// not answer (offline); what the network gives is kept, so the copy is
// the newest build seen.
const kept_urls = new Set(files.map((file) => new URL(file, self.location).href));

// Every answer is cross-origin isolated, as serve.py's are, so that the page
// shares memory with its sound worklet from the second load on whatever
// server it came from (and offline).
function isolated(response) {
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, { status: response.status, headers });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  // A take's link asks with its fragment: the same page.
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (request.method !== 'GET' || !kept_urls.has(url.href))
    return;
  event.respondWith(fetch(request, { cache: 'no-cache' })
    .then((response) => {
      if (response.ok) {
        const copy = response.clone();
        event.waitUntil(caches.open(cache_name).then((cache) => cache.put(url.href, copy)));
      }
      return response;
    })
    .catch(() => caches.open(cache_name)
      .then((cache) => cache.match(url.href))
      .then((kept) => kept || Response.error()))
    .then((response) => (response.type === 'error' ? response : isolated(response))));
});
