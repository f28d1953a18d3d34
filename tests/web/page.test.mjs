// The page in Debian's chromium: the help screen, keys, sound, the saved
// recordings, the end of the program, the on-screen keys and the offline
// copy, as a person at the keyboard meets them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { cursor_at, download, expected_screen, launch_browser, measure_frequency, open_page,
         read_midi, read_vgm, read_wav, running, screen_lines, serve, site, sound_started, today_in } from './support.mjs';

const start_up_writes = [0x9f, 0xbf, 0xdf, 0xff];
// 3,579,545 Hz / (32 x 254), key H at octave 0.
const a440_hz = 3579545 / (32 * 254);

let browser;
let server;
const pages = [];

before(async () => {
  server = await serve();
  browser = await launch_browser();
});

after(async () => {
  for (const { context } of pages)
    await context.close().catch(() => {});
  if (browser)
    await browser.close();
  if (server)
    await server.close();
});

async function fresh_page() {
  const opened = await open_page(browser, server);
  pages.push(opened);
  return opened;
}

// Everything written to the chip after start-up, as VGM values.
async function played(page) {
  const vgm = read_vgm(await download(page, '#save-vgm'));
  assert.deepEqual(vgm.writes.slice(0, 4).map((w) => w.value), start_up_writes);
  assert.equal(vgm.tag[4], 'IBM PCjr');
  assert.match(vgm.tag[6], /^veldran \d/);
  assert.match(vgm.tag[8], /^\d{4}\/\d{2}\/\d{2}$/);
  return vgm.writes.slice(4);
}

async function peak_level(page) {
  return page.evaluate(() => {
    const analyser = window.test_analyser;
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    return Math.max(...samples.map(Math.abs));
  });
}

describe('the page', () => {
  it('shows the help screen as text, with the cursor behind the indicator', async () => {
    const { page, errors } = await fresh_page();
    assert.deepEqual(await screen_lines(page), expected_screen('+0'));
    assert.deepEqual(await cursor_at(page), [8, 13]);
    const style = await page.evaluate(() => {
      const shown = getComputedStyle(document.getElementById('screen'));
      return { colour: shown.color, background: shown.backgroundColor, font: shown.fontFamily };
    });
    assert.equal(style.colour, 'rgb(170, 170, 170)');
    assert.equal(style.background, 'rgb(0, 0, 0)');
    assert.match(style.font, /monospace/);
    assert.deepEqual(errors, []);
  });

  it('loads only its own files, from its own server', async () => {
    server.paths.length = 0;
    const { page, requests } = await fresh_page();
    await page.keyboard.press('h');
    await sound_started(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.ok(requests.length > 0);
    for (const url of requests)
      assert.ok(url.startsWith(server.url), `${url} is not on ${server.url}`);
    assert.deepEqual([...new Set(server.paths)].sort(),
                     ['/', '/audio.js', '/icon.svg', '/index.html', '/keys.js', '/midi.js', '/sw.js', '/take.js', '/veldran.js', '/veldran.wasm',
                      '/veldran.webmanifest']);
  });

  it('shifts the octave: X X shows "+2" with the cursor at row 8, column 13', async () => {
    const { page } = await fresh_page();
    await page.keyboard.press('x');
    await page.keyboard.press('X');
    assert.deepEqual(await screen_lines(page), expected_screen('+2'));
    assert.deepEqual(await cursor_at(page), [8, 13]);
  });

  it('changes nothing for cursor and function keys', async () => {
    const { page } = await fresh_page();
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'F1', 'Home', 'Shift'])
      await page.keyboard.press(key);
    assert.deepEqual(await screen_lines(page), expected_screen('+0'));
    assert.deepEqual(await cursor_at(page), [8, 13]);
    assert.deepEqual(await played(page), []);
  });

  it('saves a WAV in which H sounds at 440.40 Hz', async () => {
    const { page } = await fresh_page();
    await page.keyboard.press('h');
    await page.waitForTimeout(700);
    const wav = read_wav(await download(page, '#save-wav'));
    assert.deepEqual([wav.pcm, wav.channels, wav.bits], [1, 1, 16]);
    assert.equal(wav.rate, await page.evaluate(() => window.veldran.audio.context.sampleRate));
    // The last 400 ms, well after the note began and the high-pass settled.
    const tail = wav.samples.subarray(wav.samples.length - Math.round(0.4 * wav.rate));
    assert.ok(Math.max(...tail) > 8000, 'the note sounds in the WAV');
    const hz = measure_frequency(tail, wav.rate);
    assert.ok(Math.abs(hz - a440_hz) / a440_hz < 0.001, `measured ${hz} Hz`);
  });

  it('saves a VGM with two notes and SPACE at the times they were played', async () => {
    const { page } = await fresh_page();
    await page.evaluate(() => {
      window.key_times = [];
      window.addEventListener('keydown', (event) => window.key_times.push(event.timeStamp), true);
    });
    await page.keyboard.press('h');
    await page.waitForTimeout(300);
    await page.keyboard.press('j');
    await page.waitForTimeout(250);
    await page.keyboard.press(' ');
    const writes = await played(page);
    assert.deepEqual(writes.map((w) => w.value), [0x8e, 0x0f, 0x90, 0x83, 0x0e, 0x90, 0x9f]);
    const key_times = await page.evaluate(() => window.key_times);
    const at = [writes[0].time, writes[3].time, writes[6].time];
    // Bytes of one note share their key's time.
    assert.deepEqual([writes[1].time, writes[2].time, writes[4].time, writes[5].time], [at[0], at[0], at[1], at[1]]);
    for (const [later, earlier] of [[1, 0], [2, 1]]) {
      const expected = ((key_times[later] - key_times[earlier]) * 44100) / 1000;
      assert.ok(Math.abs(at[later] - at[earlier] - expected) <= 1.5,
                `${at[later] - at[earlier]} samples between keys ${earlier} and ${later}, expected ${expected}`);
    }
  });

  it('ends on ESC: silenced, the last screen kept, and offers to start again', async () => {
    const { page } = await fresh_page();
    await page.keyboard.press('x');
    await page.keyboard.press('h');
    await sound_started(page);
    await page.evaluate(() => {
      const { context, node } = window.veldran.audio;
      window.test_analyser = context.createAnalyser();
      window.test_analyser.fftSize = 2048;
      node.connect(window.test_analyser);
    });
    await page.waitForTimeout(300);
    assert.ok(await peak_level(page) > 0.2, 'the note is heard before ESC');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    await page.waitForTimeout(400);
    assert.ok(await peak_level(page) < 0.001, 'silent after ESC');
    assert.deepEqual(await screen_lines(page), expected_screen('+1'));
    assert.deepEqual(await cursor_at(page), [8, 13]);
    // Keys after the end reach nothing.
    await page.keyboard.press('j');
    const writes = await played(page);
    assert.deepEqual(writes.map((w) => w.value), [0x8f, 0x07, 0x90, 0x9f]);
    assert.equal(await page.isVisible('#again'), true);
    await page.click('#again');
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.deepEqual(await screen_lines(page), expected_screen('+0'));
    await page.keyboard.press('h');
    assert.deepEqual((await played(page)).map((w) => w.value), [0x8e, 0x0f, 0x90]);
  });

  it('gives SPACE back to the keyboard after a click on any of its controls', async () => {
    const { page } = await fresh_page();
    // Narrow and upright, so that "Whole screen" is there as well.
    await page.setViewportSize({ width: 390, height: 844 });
    const controls = ['#show-keys', '#show-keys', 'input[value="position"]', 'input[value="letter"]', '#share',
                      '#view-choice', '#view-choice'];
    for (const control of controls) {
      await page.keyboard.press('h');
      assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
      await page.click(control);
      await page.keyboard.press(' ');
      assert.equal(await page.textContent('#note'), 'silent', `SPACE after a click on ${control}`);
    }
    assert.equal(await page.textContent('#view-choice'), 'Whole screen', 'SPACE changed the view');
  });

  it('says in one line when sound cannot start, and the keyboard goes on', async () => {
    const cases = [
      { why: 'No sound: this browser has no AudioWorklet', before_load: () => { delete window.AudioWorkletNode; } },
      // As a page served over plain http from another machine: a context
      // without its audioWorklet.
      {
        why: 'No sound: the browser runs sound worklets only for pages from https:// addresses or this computer',
        before_load: () => {
          Object.defineProperty(window, 'isSecureContext', { value: false });
          Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { value: undefined });
        },
      },
    ];
    for (const { why, before_load } of cases) {
      const context = await browser.newContext({ acceptDownloads: true });
      pages.push({ context });
      await context.addInitScript(before_load);
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      await page.keyboard.press('x');
      await page.keyboard.press('h');
      await page.waitForFunction(() => document.getElementById('notice').textContent !== '');
      assert.equal(await page.textContent('#notice'), why);
      assert.deepEqual(await screen_lines(page), expected_screen('+1'));
      const wav = read_wav(await download(page, '#save-wav'));
      assert.equal(wav.rate, 48000);
      assert.deepEqual((await played(page)).map((w) => w.value), [0x8f, 0x07, 0x90]);
    }
  });

  it('names its downloads by the local date and time and dates the VGM today, in the browser\'s time zone', async () => {
    // UTC+14: the local day and hour differ from UTC's at any time.
    const zone = 'Pacific/Kiritimati';
    const context = await browser.newContext({ acceptDownloads: true, timezoneId: zone });
    pages.push({ context });
    const page = await context.newPage();
    await page.goto(server.url);
    await running(page);
    await page.keyboard.press('h');
    const stamp = () => {
      const parts = Object.fromEntries(new Intl.DateTimeFormat('en-CA', {
        timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
      }).formatToParts(new Date()).map((part) => [part.type, part.value]));
      return `${parts.year}-${parts.month}-${parts.day}-${parts.hour}${parts.minute}`;
    };
    // The Save buttons, one for each recording format, side by side.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#saves button')].map((b) => b.textContent)),
                     ['Save WAV', 'Save VGM', 'Save MIDI']);
    for (const [button, kind] of [['#save-vgm', 'vgm'], ['#save-wav', 'wav'], ['#save-mid', 'mid']]) {
      const [early, early_day] = [stamp(), today_in(zone)];
      const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      const names = [early, stamp()].map((when) => `veldran-${when}.${kind}`);
      assert.ok(names.includes(file.suggestedFilename()), `${file.suggestedFilename()}, expected ${names[0]}`);
      if (kind === 'vgm') {
        const tag = read_vgm(fs.readFileSync(await file.path())).tag;
        assert.ok([early_day, today_in(zone)].includes(tag[8]), `GD3 date ${tag[8]}, today in ${zone} ${early_day}`);
      }
      if (kind === 'mid') {
        const midi = read_midi(fs.readFileSync(await file.path()));
        assert.equal(midi.name, 'veldran');
        assert.deepEqual(midi.notes.map((n) => [n.note, n.bend, n.velocity]), [[69, 64, 120]]);
      }
    }
  });

  it('on a desktop, shows the on-screen keys when asked: laid out as the help screen draws them, played by the mouse', async () => {
    const { page } = await fresh_page();
    const keys_shown = () => page.isVisible('#keys');
    assert.equal(await keys_shown(), false, 'hidden where the pointer is fine');
    await page.check('#show-keys');
    assert.equal(await keys_shown(), true);
    const boxes = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#keys button')]
      .map((button) => [button.textContent, button.getBoundingClientRect().toJSON()])));
    assert.deepEqual(Object.keys(boxes).sort(),
                     ['A', 'D', 'E', 'ESC', 'F', 'G', 'H', 'J', 'K', 'L', 'S', 'SPACE', 'T', 'U', 'W', 'X', 'Y', 'Z']);
    for (const [name, box] of Object.entries(boxes))
      assert.ok(box.height >= 40, `${name} is ${box.height} px high`);
    // Each key's column on the help screen ("[H]" at column c) against its
    // button: one screen column is a third of the step from A to S.
    const help = expected_screen('+0');
    const third = (boxes.S.x - boxes.A.x) / 3;
    for (const row of [4, 5])
      for (const [match] of help[row].matchAll(/\[[A-Z]\]/g)) {
        const name = match[1];
        const column = help[row].indexOf(match);
        assert.ok(Math.abs(boxes[name].x - boxes.A.x - (column - help[5].indexOf('[A]')) * third) < 1,
                  `${name} sits at ${boxes[name].x}, not under column ${column}`);
      }
    assert.ok(boxes.W.y < boxes.A.y && boxes.A.y < boxes.Z.y, 'sharps over naturals over Z, X, SPACE and ESC');
    await page.click('#keys button:text-is("H")');
    assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
    // The button did not take the focus: SPACE from the keyboard silences.
    await page.keyboard.press(' ');
    assert.equal(await page.textContent('#note'), 'silent');
    await page.click('#keys button:text-is("ESC")');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    assert.deepEqual((await played(page)).map((w) => w.value), [0x8e, 0x0f, 0x90, 0x9f, 0x9f]);
    await page.uncheck('#show-keys');
    assert.equal(await keys_shown(), false);
  });

  // A copy of the site on a server of its own, visited once until its
  // worker controls the page; then `rebuilt(page, own)` runs after a new
  // build: another page and another worker at the same address.
  async function after_a_rebuild(rebuilt) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-site-'));
    fs.cpSync(site, copy, { recursive: true });
    const own = await serve(copy);
    try {
      const context = await browser.newContext({ acceptDownloads: true });
      pages.push({ context });
      const page = await context.newPage();
      await page.goto(own.url);
      await running(page);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const worker = fs.readFileSync(path.join(copy, 'sw.js'), 'utf8');
      const version = /veldran-([0-9a-f]+)/.exec(worker)[1];
      fs.writeFileSync(path.join(copy, 'sw.js'), worker.replace(version, 'a-new-build'));
      const index = fs.readFileSync(path.join(copy, 'index.html'), 'utf8');
      fs.writeFileSync(path.join(copy, 'index.html'), index.replace('<title>VELDRAN</title>', '<title>VELDRAN, built again</title>'));
      await rebuilt(page, own);
    } finally {
      await own.close();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  }

  it('after one visit, loads and plays with no server; a new build replaces the kept files', async () => {
    await after_a_rebuild(async (page, own) => {
      await page.reload();
      await running(page);
      for (let tries = 0; (await page.evaluate(() => caches.keys())).join() !== 'veldran-a-new-build'; ++tries) {
        assert.ok(tries < 300, 'the new build\'s cache took the old one\'s place');
        await page.waitForTimeout(100);
      }
      await page.reload();
      await running(page);
      assert.equal(await page.title(), 'VELDRAN, built again');
      // No network.
      await own.stop();
      await page.reload();
      await running(page);
      assert.equal(await page.title(), 'VELDRAN, built again');
      await page.keyboard.press('h');
      assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
      await sound_started(page);
      assert.deepEqual((await played(page)).map((w) => w.value), [0x8e, 0x0f, 0x90]);
      // A take's link opened afresh: the worker sees the fragment in the
      // page's address, and still answers with the page.
      const opened = await page.context().newPage();
      try {
        await opened.goto(`${own.url}#AQRkaMgBeGRo2AQb`);
        await running(opened);
        assert.ok(await opened.isVisible('#play-take'), 'offline, the link shows "Play the take"');
      } finally {
        await opened.close();
      }
    });
  });

  it('after a rebuild, runs the new build by the second load, reloaded every half second', async () => {
    await after_a_rebuild(async (page) => {
      const titles = [];
      for (let load = 0; load < 2; ++load) {
        await page.reload();
        await running(page);
        titles.push(await page.title());
        await page.waitForTimeout(500);
      }
      assert.equal(titles[1], 'VELDRAN, built again', `the loads showed ${titles.join(', then ')}`);
    });
  });

  it('can be installed as an app: chromium finds nothing missing', async () => {
    // Not in a private window, where chromium installs nothing.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-profile-'));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.VELDRAN_CHROMIUM || '/usr/bin/chromium', headless: true,
    });
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      await running(page);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const session = await context.newCDPSession(page);
      assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
      const manifest = JSON.parse((await session.send('Page.getAppManifest')).data);
      assert.equal(manifest.name, 'VELDRAN');
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  it('by position plays C from the key at the US "A" where the layout has "q", and remembers the choice', async () => {
    const { page } = await fresh_page();
    const press_q_at_a = () => page.evaluate(() => window.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'q', code: 'KeyA', bubbles: true, cancelable: true })));
    await press_q_at_a();
    assert.deepEqual(await played(page), [], 'by letter, "q" is no note');
    await page.check('input[value="position"]');
    await press_q_at_a();
    assert.deepEqual((await played(page)).map((w) => w.value), [0x8c, 0x1a, 0x90]);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.equal(await page.isChecked('input[value="position"]'), true);
  });
});
