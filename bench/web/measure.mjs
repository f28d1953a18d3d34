// The web page's figures, measured in Debian's headless chromium:
//
//   node bench/web/measure.mjs [build/web/web]
//
// page weight; the first screen against its floor, the same index.html
// with the text inline and no script at all, loaded side by side in one
// run; when the program takes over; the sound, measured by a tap on the
// worklet's output (tests/web/tap.mjs): key event to the first changed
// sample in chromium, the keys' spacing kept, the first key of a fresh page
// against later ones, and late writes over 120 keys in Firefox ESR playing
// into a PulseAudio null sink this script starts; and the module's work
// per render quantum with one note sounding.  Uses the tests'
// playwright-core and puppeteer-core, which CTest's web_npm_ci installs
// into build/test/tests/web (or the directory VELDRAN_NODE_PACKAGES names),
// and Debian's pulseaudio.  A site built before the ring can be measured
// too: the figures need only window.veldran.audio.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const packages = process.env.VELDRAN_NODE_PACKAGES ||
  fileURLToPath(new URL('../../build/test/tests/web/', import.meta.url));
const require = createRequire(path.join(packages, 'package.json'));
const { chromium } = require('playwright-core');
const puppeteer = require('puppeteer-core');
const { install_tap, worklet_report } = await import('../../tests/web/tap.mjs');

const site = path.resolve(process.argv[2] || 'build/web/web');
// First paints are timed in steps of a few ms: enough loads that the
// medians are steady on a busy machine.
const loads = 40;

// The floor: the page's own HTML, its first screen inline, without the
// module script, so nothing of the page's code can delay its paint.
const floor_html = fs.readFileSync(path.join(site, 'index.html'), 'utf8')
  .replace(/<script type="module"[^>]*><\/script>/, '');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml' };
// Cross-origin isolated as serve.py serves it (the tap needs shared memory);
// `/plain/` serves the same files without, as a static server would.
const isolation = { 'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp' };
const server = http.createServer((request, response) => {
  let name = new URL(request.url, 'http://x').pathname;
  const plain = name.startsWith('/plain/');
  if (plain)
    name = name.slice('/plain'.length);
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
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream',
                            ...(plain ? {} : isolation) });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const chromium_args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                       '--disable-component-update', '--disable-sync'];
const launch_chromium = (args = []) => chromium.launch({
  executablePath: process.env.VELDRAN_CHROMIUM || '/usr/bin/chromium', headless: true, args: [...chromium_args, ...args],
});
const browser = await launch_chromium(['--autoplay-policy=no-user-gesture-required']);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const most = (values) => Math.max(...values);
const least = (values) => Math.min(...values);

// In the page, before its key handler: each key event's time and number,
// stored where the tap's worklet sees it at its next quantum, which then
// keeps the frame and the clock it saw it at.
function mark_keys() {
  const { context } = window.veldran.audio;
  const seen = new SharedArrayBuffer(8 + 16 * 4096);
  const key = new Int32Array(seen, 0, 1);
  const at = new Float64Array(seen, 8);
  window.keys_marked = { events: [], at };
  window.addEventListener('keydown', (event) => {
    window.keys_marked.events.push(performance.timeOrigin + event.timeStamp);
    Atomics.store(key, 0, window.keys_marked.events.length);
  }, true);
  const code = `registerProcessor('veldran-key-seen', class extends AudioWorkletProcessor {
    constructor(options) { super(); this.key = new Int32Array(options.processorOptions.seen, 0, 1);
                           this.at = new Float64Array(options.processorOptions.seen, 8); this.last = 0; }
    process() {
      const key = Atomics.load(this.key, 0);
      for (; this.last < key; ++this.last) {
        this.at[2 * this.last] = currentFrame;
        this.at[2 * this.last + 1] = Date.now();
      }
      return true;
    }
  });`;
  return context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' }))).then(() => {
    const node = new AudioWorkletNode(context, 'veldran-key-seen', { numberOfInputs: 0, numberOfOutputs: 1, processorOptions: { seen } });
    node.connect(context.destination);
  });
}

// For every key since mark_keys: the frame of the first quantum after it,
// and the first sample from there on that steps.
function keys_heard() {
  const { events, at } = window.keys_marked;
  const rate = window.veldran.audio.context.sampleRate;
  return { rate, keys: events.map((event, i) => ({
    event, seen_frame: at[2 * i], seen_ms: at[2 * i + 1], sounded: window.veldran_tap.first_change(at[2 * i]) })) };
}

async function page_ready_after_key(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  await page.keyboard.press('Shift');
  await page.waitForFunction(() => window.veldran.audio.node && window.veldran.audio.context.state === 'running');
}

// Notes that sound at once (the highest octave, where a tone's first edge
// comes within a few frames), each from silence, so the first sample that
// steps is the note's.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function play(page, notes, pause) {
  for (let i = 0; i < notes; ++i) {
    await page.keyboard.press(i % 2 ? 'k' : 'l');
    await sleep(pause(i));
    await page.keyboard.press(' ');
    await sleep(30);
  }
}

// Key event to first changed sample, in quanta, and how far each note's
// distance from the one before strays from its key event's, in frames.
function latencies({ rate, keys }) {
  const notes = keys.filter((key, i) => i % 2 === 0 && key.sounded >= 0);
  const quanta = notes.map((key) => (key.sounded - key.seen_frame) / 128);
  const spacing = notes.slice(1).map((key, i) =>
    Math.abs(key.sounded - notes[i].sounded - ((key.event - notes[i].event) * rate) / 1000));
  return { quanta, spacing, heard: notes.length };
}

const fixed = (value, digits = 2) => value.toFixed(digits);

// The late writes between two of the worklet's reports.
function late(before, after) {
  const count = after.late_writes - before.late_writes;
  const of = after.writes === undefined ? '' : ` of ${after.writes - before.writes}`;
  return `${count}${of} writes late${count > 0 ? ` (the latest ever ${after.most_late_frames} frames)` : ''}`;
}

async function chromium_sound() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page_ready_after_key(page);
  for (let i = 0; i < 3; ++i)
    await page.keyboard.press('x');
  await page.evaluate(install_tap);
  await page.evaluate(mark_keys);
  await page.waitForTimeout(300);
  const before = await page.evaluate(worklet_report);
  const notes = 60;
  await play(page, notes, (i) => 40 + (i * 37) % 80);
  await page.waitForTimeout(200);
  const after = await page.evaluate(worklet_report);
  const { quanta, spacing, heard } = latencies(await page.evaluate(keys_heard));
  const facts = await page.evaluate(() => ({ base: window.veldran.audio.context.baseLatency, ring: Boolean(window.veldran.audio.ring) }));
  console.log(`chromium, key event to the first changed sample (${heard} of ${notes} notes heard, ` +
              `${facts.ring ? 'through the ring' : 'by message'}): median ${fixed(median(quanta))} quanta, ` +
              `least ${fixed(least(quanta))}, most ${fixed(most(quanta))}, ` +
              `${quanta.filter((value) => value > 2.5).length} over 2.5; baseLatency ${fixed(facts.base * 1000, 1)} ms`);
  console.log(`  notes' spacing against their key events': median ${fixed(median(spacing), 0)} frames off, most ${fixed(most(spacing), 0)}; ` +
              `${late(before, after)}, ` +
              `longest burst ${after.jump === undefined ? '?' : after.jump} frames`);
  await context.close();
}

// The first key of a freshly loaded page against its later keys, in ms from
// the key event to the first changed sample, in a chromium that wants a
// gesture before sound (as browsers do): the first key is that gesture.
async function first_key() {
  const gesture_browser = await launch_chromium();
  const first = [];
  const later = [];
  try {
    for (let load = 0; load < 10; ++load) {
      const context = await gesture_browser.newContext();
      const page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      await page.waitForTimeout(500);
      if (!(await page.evaluate(() => window.veldran.audio.node))) {
        console.log('chromium, first key after load: this page makes its sound at the first key, not measured');
        await context.close();
        return;
      }
      await page.evaluate(install_tap);
      await page.evaluate(mark_keys);
      await page.waitForTimeout(200);
      for (let i = 0; i < 3; ++i)
        await page.keyboard.press('x');
      await play(page, 4, () => 60);
      await page.waitForTimeout(200);
      const { rate, keys } = await page.evaluate(keys_heard);
      // The first key that plays is the fourth (after X X X).
      keys.slice(3).forEach((key, i) => {
        if (i % 2 === 0 && key.sounded >= 0)
          (i === 0 ? first : later).push(key.seen_ms - key.event + ((key.sounded - key.seen_frame) * 1000) / rate);
      });
      await context.close();
    }
  } finally {
    await gesture_browser.close();
  }
  console.log(`chromium, first key after load to its first changed sample: median ${fixed(median(first), 1)} ms, most ${fixed(most(first), 1)} ` +
              `(the context resumed by it, X X X before it); later keys median ${fixed(median(later), 1)} ms, most ${fixed(most(later), 1)}; ` +
              `${first.length} loads, clocks to 1 ms`);
}

// A PulseAudio server with only a null sink, in a scratch directory, for
// Firefox to play into as it would a sound card; stopped after `body`.
async function with_pulseaudio(body) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-pulse-'));
  const socket = path.join(scratch, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '--log-target=stderr',
                                      '-L', 'module-null-sink sink_name=veldran', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                       { env: { ...process.env, HOME: scratch, XDG_RUNTIME_DIR: scratch, PULSE_RUNTIME_PATH: scratch }, stdio: 'ignore' });
  try {
    for (let tries = 0; !fs.existsSync(socket); ++tries) {
      if (tries > 100 || server.exitCode !== null)
        throw new Error('pulseaudio did not start (Debian\'s pulseaudio package)');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return await body(`unix:${socket}`);
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

async function firefox_sound() {
  await with_pulseaudio(async (pulse_server) => {
    const firefox = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
      executablePath: process.env.VELDRAN_FIREFOX || '/usr/bin/firefox-esr',
      env: { ...process.env, PULSE_SERVER: pulse_server },
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    });
    try {
      for (const [address, how] of [[url, 'cross-origin isolated'], [`${url}plain/`, 'not isolated']]) {
        const context = await firefox.createBrowserContext();
        const page = await context.newPage();
        await page.goto(address);
        await page.waitForFunction('document.body.dataset.state === "running"');
        await page.keyboard.press('Shift');
        await page.waitForFunction('window.veldran.audio.node && window.veldran.audio.context.state === "running"');
        await sleep(500);
        const isolated = await page.evaluate('window.crossOriginIsolated');
        if (isolated) {
          for (let i = 0; i < 3; ++i)
            await page.keyboard.press('x');
          await page.evaluate(install_tap);
          await page.evaluate(mark_keys);
        }
        const before = await page.evaluate(worklet_report);
        await play(page, 60, (i) => 40 + (i * 37) % 80);
        await sleep(300);
        const after = await page.evaluate(worklet_report);
        let heard = '';
        if (isolated) {
          const { quanta, spacing } = latencies(await page.evaluate(keys_heard));
          heard = `; key event to first changed sample median ${fixed(median(quanta))} quanta, most ${fixed(most(quanta))}; ` +
                  `spacing median ${fixed(median(spacing), 0)} frames off, most ${fixed(most(spacing), 0)}`;
        }
        console.log(`firefox-esr into a PulseAudio null sink, ${how}, 120 keys: ${late(before, after)}, ` +
                    `longest burst ${after.jump} frames${heard}`);
        await context.close();
      }
    } finally {
      await firefox.close();
    }
  });
}

// The module's work per quantum with one note sounding, as the worklet runs
// it: the live stream's calls, in Node's V8 (chromium's engine).
async function module_work() {
  const refuse = () => { throw new Error('no program here'); };
  const { instance } = await WebAssembly.instantiate(fs.readFileSync(path.join(site, 'veldran.wasm')), {
    platform: { wait_key: refuse, exit_program: refuse, clock_ms: refuse, port_written: refuse },
  });
  const wasm = instance.exports;
  wasm.__wasm_call_ctors();
  const rate = 48000;
  const quanta = 40000;
  wasm.audio_start(rate);
  wasm.audio_write(0, 0x61, 0x68);
  for (const value of [0x8e, 0x0f, 0x90])
    wasm.audio_write(0, 0xc0, value);
  const out = new Float32Array(128);
  const started = performance.now();
  for (let i = 0; i < quanta; ++i)
    out.set(new Float32Array(wasm.memory.buffer, wasm.audio_render(128), 128));
  const per_quantum_us = ((performance.now() - started) * 1000) / quanta;
  console.log(`module, one note: ${fixed(per_quantum_us)} us per 128-frame quantum ` +
              `(${fixed((100 * per_quantum_us) / ((128 / rate) * 1e6))} % of a core at ${rate} Hz)`);
}

async function sound_figures() {
  await chromium_sound();
  await first_key();
  await firefox_sound();
  await module_work();
}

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

  if (process.env.VELDRAN_BENCH === 'sound') {
    await sound_figures();
    process.exit(0);
  }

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

  await sound_figures();
} finally {
  await browser.close();
  server.close();
}
