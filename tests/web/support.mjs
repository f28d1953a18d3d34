// What the web page's tests share: a static server for the built page (web/
// in the build directory, as CTest's VELDRAN_WEB_SITE says) on a port of its
// own, Debian's chromium driven by playwright-core and Debian's Firefox ESR
// by puppeteer-core over WebDriver BiDi, and readers for the WAV
// and VGM files the page saves.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const site = process.env.VELDRAN_WEB_SITE;
if (!site || !fs.existsSync(path.join(site, 'index.html')))
  throw new Error('set VELDRAN_WEB_SITE to the built page (build/test/web, say)');

const content_types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                        '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml' };

// A plain static server on 127.0.0.1 and a port the system picks, so runs
// side by side never meet.  It sends no special headers, as any static
// server would not (`isolated` adds serve.py's cross-origin isolation);
// `paths` keeps every path asked for.  `root` may change
// (a new build at the same address); `hold(path)` keeps that path's answers
// back until the function it returns is called; `stop()` closes the port,
// as a network that went away.
export const isolation = { 'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp' };

export async function serve(root = site, { isolated = false } = {}) {
  const paths = [];
  const held = new Map();
  const answer = (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(served.root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(served.root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': content_types[path.extname(file)] || 'application/octet-stream',
                              ...(isolated ? isolation : {}) });
    response.end(fs.readFileSync(file));
  };
  const server = http.createServer((request, response) => {
    paths.push(request.url);
    const waiting = held.get(new URL(request.url, 'http://x').pathname);
    if (waiting)
      waiting.push(() => answer(request, response));
    else
      answer(request, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const close = () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
  const served = {
    url: `http://127.0.0.1:${server.address().port}/`,
    root,
    paths,
    hold(held_path) {
      const waiting = [];
      held.set(held_path, waiting);
      return () => {
        held.delete(held_path);
        for (const go of waiting.splice(0))
          go();
      };
    },
    stop: close,
    close: () => (server.listening ? close() : Promise.resolve()),
  };
  return served;
}

// Headless chromium that plays sound without a gesture and reaches for no
// network of its own.  playwright passes --no-sandbox itself.
export function launch_browser() {
  return chromium.launch({
    executablePath: process.env.VELDRAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--autoplay-policy=no-user-gesture-required',
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

// Headless Firefox ESR over WebDriver BiDi, with sound allowed to start
// without a gesture, and any more `prefs`.
export function launch_firefox(prefs = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: process.env.VELDRAN_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0, ...prefs },
  });
}

// The same few verbs in either browser, for the tests both run: a fresh
// page of `width` x `height` on the site (at `address`, the site's own by
// default), with the page's errors kept, and `before_load` (a function or
// its source) run in it before the page's own scripts.
// Firefox gets `firefox_prefs`.
export async function open_browser(name, { firefox_prefs = {} } = {}) {
  if (name === 'firefox') {
    const browser = await launch_firefox(firefox_prefs);
    return {
      async new_page(server, { width = 1024, height = 640, address = server.url, before_load = null } = {}) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        await page.setViewport({ width, height });
        if (before_load)
          await page.evaluateOnNewDocument(before_load);
        await page.goto(address);
        return { page, errors, close: () => context.close() };
      },
      close: () => browser.close(),
    };
  }
  const browser = await launch_browser();
  return {
    async new_page(server, { width = 1024, height = 640, address = server.url, before_load = null } = {}) {
      const context = await browser.newContext({ viewport: { width, height } });
      if (before_load)
        await context.addInitScript(before_load);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(address);
      return { page, errors, close: () => context.close() };
    },
    close: () => browser.close(),
  };
}

// For a file of tests in the browser `name` (as open_browser, with its
// `options`): the site served and the browser started before them, and
// every page they opened closed after them.  `page(options)` opens one as
// new_page does.
export function browser_tests(name, options = {}) {
  const opened = [];
  const tests = {
    server: null,
    browser: null,
    async page(options) {
      const result = await tests.browser.new_page(tests.server, options);
      opened.push(result);
      return result;
    },
  };
  before(async () => {
    tests.server = await serve();
    tests.browser = await open_browser(name, options);
  });
  after(async () => {
    for (const { close } of opened)
      await close().catch(() => {});
    if (tests.browser)
      await tests.browser.close();
    if (tests.server)
      await tests.server.close();
  });
  return tests;
}

// Until the program waits for its first key, whatever the browser.
export async function running(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'running');
}

// The file a save button makes, caught in the page as the link that would
// download it is clicked: its name and bytes.
export async function saved_in_page(page, button) {
  const { name, bytes } = await page.evaluate((selector) => new Promise((resolve, reject) => {
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function caught() {
      HTMLAnchorElement.prototype.click = click;
      fetch(this.href).then((response) => response.arrayBuffer())
        .then((content) => resolve({ name: this.download, bytes: Array.from(new Uint8Array(content)) }), reject);
    };
    document.querySelector(selector).click();
  }), button);
  return { name, bytes: Buffer.from(bytes) };
}

// The screen's text, as the page holds it.
export function screen_text(page) {
  return page.evaluate(() => document.getElementById('screen').textContent.split('\n'));
}

export function text_of(page, selector) {
  return page.evaluate((chosen) => document.querySelector(chosen).textContent, selector);
}

// Today's date in a time zone (the machine's when none is given), as GD3
// writes it; `before` and `after` a save, the date is one of the two.
export function today_in(time_zone) {
  const format = new Intl.DateTimeFormat('en-CA', { timeZone: time_zone, year: 'numeric', month: '2-digit', day: '2-digit' });
  return format.format(new Date()).replaceAll('-', '/');
}

// A fresh page on the served site, loaded until the program waits for its
// first key.  `errors` collects what the page threw, `requests` every URL
// it asked for.
export async function open_page(browser, server) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1024, height: 640 } });
  const page = await context.newPage();
  const errors = [];
  const requests = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.state === 'running' &&
                                   document.getElementById('screen').textContent.includes('VELDRAN'));
  return { page, context, errors, requests };
}

// Once the first key or click has started the sound.
export async function sound_started(page) {
  await page.waitForFunction(() => window.veldran.audio.node !== null &&
                                   window.veldran.audio.context.state === 'running');
}

export async function screen_lines(page) {
  return (await page.textContent('#screen')).split('\n');
}

export async function cursor_at(page) {
  return page.evaluate(() => {
    const cursor = document.getElementById('cursor');
    return [Number(cursor.dataset.row), Number(cursor.dataset.column)];
  });
}

// The bytes of the file a button downloads.
export async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return fs.readFileSync(await file.path());
}

// The rows the help screen must show, each 80 characters.
export function expected_screen(indicator) {
  const rows = [
    '',
    '  VELDRAN',
    '  ===================================',
    '',
    '   [W][E]       [T][Y][U]   <- sharps',
    '  [A][S][D][F][G][H][J][K][L]',
    '   C  D  E  F  G  A  B  c  d',
    '',
    `  Octave: ${indicator}   (Z/X to shift)`,
    '  SPACE = silence     ESC = quit',
  ];
  while (rows.length < 25)
    rows.push('');
  return rows.map((row) => row.padEnd(80));
}

// A 16-bit mono PCM WAV: its rate and samples.
export function read_wav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => bytes.subarray(at, at + 4).toString('latin1');
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE' || tag(12) !== 'fmt ' || tag(36) !== 'data')
    throw new Error('not the WAV layout veldran writes');
  if (view.getUint32(4, true) !== bytes.length - 8)
    throw new Error('RIFF length does not match the file');
  const format = { pcm: view.getUint16(20, true), channels: view.getUint16(22, true),
                   rate: view.getUint32(24, true), bits: view.getUint16(34, true) };
  const data_bytes = view.getUint32(40, true);
  if (data_bytes !== bytes.length - 44)
    throw new Error('data length does not match the file');
  const samples = new Int16Array(data_bytes / 2);
  for (let i = 0; i < samples.length; ++i)
    samples[i] = view.getInt16(44 + 2 * i, true);
  return { ...format, samples };
}

// Frequency of a steady tone from its rising zero crossings, placed between
// samples by linear interpolation.
export function measure_frequency(samples, rate) {
  const crossings = [];
  for (let i = 1; i < samples.length; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0)
      crossings.push(i - 1 + -samples[i - 1] / (samples[i] - samples[i - 1]));
  if (crossings.length < 3)
    return 0;
  return ((crossings.length - 1) * rate) / (crossings[crossings.length - 1] - crossings[0]);
}

// A VGM file's SN76496 writes, each with its time in 44,100 Hz samples.
export function read_vgm(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.subarray(0, 4).toString('latin1') !== 'Vgm ')
    throw new Error('no VGM signature');
  const header = { version: view.getUint32(0x08, true), clock: view.getUint32(0x0c, true),
                   total_samples: view.getUint32(0x18, true), end_offset: view.getUint32(0x04, true) + 4 };
  let at = 0x34 + view.getUint32(0x34, true);
  let time = 0;
  const writes = [];
  for (;;) {
    const command = bytes[at];
    if (command === 0x50) {
      writes.push({ value: bytes[at + 1], time });
      at += 2;
    } else if (command === 0x61) {
      time += view.getUint16(at + 1, true);
      at += 3;
    } else if (command === 0x62 || command === 0x63) {
      time += command === 0x62 ? 735 : 882;
      at += 1;
    } else if (command >= 0x70 && command <= 0x7f) {
      time += (command & 0x0f) + 1;
      at += 1;
    } else if (command === 0x66) {
      break;
    } else {
      throw new Error(`unexpected VGM command 0x${command.toString(16)} at ${at}`);
    }
  }
  return { ...header, writes, end: at + 1, length: bytes.length, samples: time, tag: read_gd3(bytes, view) };
}

// The GD3 tag's texts (track, track in Japanese, game, game in Japanese,
// system, system in Japanese, author, author in Japanese, date, maker,
// notes), or null when the log has none.
function read_gd3(bytes, view) {
  const relative = view.getUint32(0x14, true);
  if (relative === 0)
    return null;
  const at = 0x14 + relative;
  if (bytes.subarray(at, at + 4).toString('latin1') !== 'Gd3 ')
    throw new Error('the GD3 offset does not point at a tag');
  const length = view.getUint32(at + 8, true);
  if (at + 12 + length !== bytes.length)
    throw new Error('the GD3 tag does not run to the end of the file');
  const texts = bytes.subarray(at + 12, at + 12 + length).toString('utf16le').split('\0');
  return texts.slice(0, 11);
}

// A saved MIDI file as mido (Debian's python3-mido, which no one here
// wrote) reads it: the track's name, each note (ticks on and off, number,
// velocity, the bend at its start) and the tick its track ends at.  Throws
// when mido cannot read it.
export function read_midi(bytes) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-midi-'));
  const file = path.join(folder, 'saved.mid');
  try {
    fs.writeFileSync(file, bytes);
    const script = [
      'import json, mido, sys',
      'f = mido.MidiFile(sys.argv[1])',
      'assert f.type == 0 and len(f.tracks) == 1',
      'ticks, bend, name, notes = 0, 0, None, []',
      'for m in f.tracks[0]:',
      '    ticks += m.time',
      '    if m.type == "track_name": name = m.name',
      '    elif m.type == "pitchwheel": bend = m.pitch',
      '    elif m.type == "note_on" and m.velocity > 0: notes.append(dict(on=ticks, off=None, note=m.note, velocity=m.velocity, bend=bend))',
      '    elif m.type in ("note_on", "note_off") and notes and notes[-1]["note"] == m.note and notes[-1]["off"] is None: notes[-1]["off"] = ticks',
      'print(json.dumps(dict(name=name, division=f.ticks_per_beat, notes=notes, end=ticks)))',
    ].join('\n');
    const python = process.env.VELDRAN_DEBIAN_PYTHON || '/usr/bin/python3';
    return JSON.parse(execFileSync(python, ['-c', script, file], { encoding: 'utf8' }));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
