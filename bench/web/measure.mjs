// The web page's figures, measured in Debian's headless chromium:
//
//   node bench/web/measure.mjs [build/web/web]
//
// page weight; the first screen against its floor, the same index.html
// with the text inline and no script at all, loaded side by side in one
// run; when the program takes over; the key-to-frame latency of the sound
// with the context's own latencies; and the worklet's work per render
// quantum with one note sounding.  Uses the tests' playwright-core, which
// CTest's web_npm_ci installs into build/test/tests/web (or the directory
// VELDRAN_NODE_PACKAGES names).
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const packages = process.env.VELDRAN_NODE_PACKAGES ||
  fileURLToPath(new URL('../../build/test/tests/web/', import.meta.url));
const require = createRequire(path.join(packages, 'package.json'));
const { chromium } = require('playwright-core');

const site = path.resolve(process.argv[2] || 'build/web/web');
// First paints are timed in steps of a few ms: enough loads that the
// medians are steady on a busy machine.
const loads = 40;
const keys = 200;

// The floor: the page's own HTML, its first screen inline, without the
// module script, so nothing of the page's code can delay its paint.
const floor_html = fs.readFileSync(path.join(site, 'index.html'), 'utf8')
  .replace(/<script type="module"[^>]*><\/script>/, '');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname;
  if (name === '/floor.html') {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end(floor_html);
    return;
  }
  const file = path.join(site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: process.env.VELDRAN_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const most = (values) => Math.max(...values);

try {
  // Page weight.
  let bytes = 0;
  let gzipped = 0;
  for (const name of fs.readdirSync(site)) {
    const content = fs.readFileSync(path.join(site, name));
    bytes += content.length;
    gzipped += zlib.gzipSync(content, { level: 9 }).length;
    console.log(`  ${name}: ${content.length} bytes`);
  }
  console.log(`page weight: ${bytes} bytes (${gzipped} gzipped)`);

  // First screen: from the start of navigation to the first paint, which
  // holds the help screen, for the page and for its floor, one after the
  // other in fresh contexts (a first visit: no service worker yet); and
  // when the program, once loaded, draws the same screen.
  const first_paint = async (address) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(address);
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
    const painted = await page.evaluate(() => ({
      at: performance.getEntriesByName('first-contentful-paint')[0].startTime,
      shows: document.getElementById('screen').textContent.includes('VELDRAN'),
    }));
    if (!painted.shows)
      throw new Error(`${address}: the first paint has no screen`);
    let program = null;
    if (address === url) {
      await page.waitForFunction(() => performance.getEntriesByName('first screen').length > 0);
      program = await page.evaluate(() => performance.getEntriesByName('first screen')[0].startTime);
    }
    await context.close();
    return { paint: painted.at, program };
  };
  const page_paint = [];
  const floor_paint = [];
  const program_drawn = [];
  for (let i = 0; i < loads; ++i) {
    const [first, second] = i % 2 ? [url + 'floor.html', url] : [url, url + 'floor.html'];
    for (const address of [first, second]) {
      const measured = await first_paint(address);
      (address === url ? page_paint : floor_paint).push(measured.paint);
      if (measured.program !== null)
        program_drawn.push(measured.program);
    }
  }
  const ratio = median(page_paint) / median(floor_paint);
  console.log(`first screen (first paint): median ${median(page_paint).toFixed(1)} ms, slowest ${most(page_paint).toFixed(1)} ms; ` +
              `inline floor median ${median(floor_paint).toFixed(1)} ms, slowest ${most(floor_paint).toFixed(1)} ms; ` +
              `${ratio.toFixed(2)}x the floor (goal 1.15x or less), ${loads} loads each`);
  console.log(`the program draws the same screen: median ${median(program_drawn).toFixed(1)} ms, ` +
              `slowest ${most(program_drawn).toFixed(1)} ms`);

  // Latency: each key's writes, the frame they were sent for, and where the
  // stream stood.
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  await page.keyboard.press('h');
  await page.waitForFunction(() => window.veldran.audio.node && window.veldran.audio.context.state === 'running');
  await page.waitForTimeout(500);
  await page.evaluate(() => {
    const { context, node } = window.veldran.audio;
    window.measured = { keys: [], sends: [], ahead: [] };
    window.addEventListener('keydown', (event) => window.measured.keys.push(event.timeStamp), true);
    const post = node.port.postMessage.bind(node.port);
    node.port.postMessage = (message) => {
      if (message.writes)
        window.measured.sends.push({ now: performance.now(), position: context.currentTime * context.sampleRate,
                                     frame: message.writes[0] });
      post(message);
    };
    node.port.onmessage = (event) => { window.measured.report = event.data; };
  });
  const before = await page.evaluate(() => new Promise((resolve) => {
    window.veldran.audio.node.port.onmessage = (event) => resolve(event.data);
    window.veldran.audio.node.port.postMessage({ report: 1 });
  }));
  for (let i = 0; i < keys; ++i) {
    await page.keyboard.press(i % 2 ? 'j' : 'h');
    await page.evaluate(() => {
      const { context } = window.veldran.audio;
      const stamp = context.getOutputTimestamp();
      window.measured.ahead.push(context.currentTime - stamp.contextTime);
    });
    await page.waitForTimeout(20 + (i * 7) % 40);
  }
  const after = await page.evaluate(() => new Promise((resolve) => {
    window.veldran.audio.node.port.onmessage = (event) => resolve(event.data);
    window.veldran.audio.node.port.postMessage({ report: 2 });
  }));
  const result = await page.evaluate(() => ({ ...window.measured, rate: window.veldran.audio.context.sampleRate,
                                              base: window.veldran.audio.context.baseLatency,
                                              output: window.veldran.audio.context.outputLatency,
                                              lead: window.veldran.audio.lead }));
  const rate = result.rate;
  const to_frame = [];
  const handling = [];
  result.sends.forEach((send, i) => {
    const age = ((send.now - result.keys[i]) * rate) / 1000;
    to_frame.push(send.frame - (send.position - age));
    handling.push(send.now - result.keys[i]);
  });
  console.log(`sound: ${rate} Hz, baseLatency ${(result.base * 1000).toFixed(1)} ms, outputLatency ${(result.output * 1000).toFixed(1)} ms`);
  console.log(`key event to its frame in the stream: median ${median(to_frame).toFixed(0)} frames, ` +
              `most ${most(to_frame).toFixed(0)} (lead ${result.lead} = 128 + baseLatency); ` +
              `${after.late_writes - before.late_writes} of ${keys * 3} writes came after their frame ` +
              `(most ${after.most_late_frames} frames late)`);
  console.log(`key event to its handler: median ${median(handling).toFixed(2)} ms, most ${most(handling).toFixed(2)} ms`);
  console.log(`stream rendered ahead of the output: median ${(median(result.ahead) * 1000).toFixed(1)} ms, ` +
              `most ${(most(result.ahead) * 1000).toFixed(1)} ms`);

  // The worklet's work per quantum, one note sounding.
  const bench = await page.evaluate(() => new Promise((resolve) => {
    window.veldran.audio.node.port.onmessage = (event) => event.data.bench && resolve(event.data.bench);
    window.veldran.audio.node.port.postMessage({ bench: 40000 });
  }));
  const per_quantum_us = (bench.ms * 1000) / bench.quanta;
  const quantum_us = (128 / bench.rate) * 1e6;
  console.log(`worklet, one note: ${per_quantum_us.toFixed(2)} us per 128-frame quantum ` +
              `(${((100 * per_quantum_us) / quantum_us).toFixed(2)} % of a core at ${bench.rate} Hz)`);
  await context.close();
} finally {
  await browser.close();
  server.close();
}
