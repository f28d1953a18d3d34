// The page's sound path in Debian's chromium: the context made at load and
// only resumed by the first gesture; port writes through the shared ring
// where the page is cross-origin isolated (a write for a frame already
// rendered sounds at the first frame of the quantum being rendered and is
// counted late, writes keep their order, a full ring loses nothing); the
// service worker's isolation from the second load on; the fallback by
// message where the page is not isolated.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { isolation, launch_browser, measure_frequency, running, serve, sound_started } from './support.mjs';
import { install_tap, worklet_report } from './tap.mjs';

let browser;
let plain;
let isolated;
const contexts = [];

before(async () => {
  plain = await serve();
  isolated = await serve(undefined, { isolated: true });
  browser = await launch_browser();
});

after(async () => {
  for (const context of contexts)
    await context.close().catch(() => {});
  if (browser)
    await browser.close();
  for (const server of [plain, isolated])
    if (server)
      await server.close();
});

async function open(server, before_load = null) {
  const context = await browser.newContext();
  contexts.push(context);
  if (before_load)
    await context.addInitScript(before_load);
  const page = await context.newPage();
  await page.goto(server.url);
  await running(page);
  return page;
}

// Until the page's worklet node exists.
const node_built = (page) => page.waitForFunction(() => window.veldran.audio.node !== null);

// The context the page makes, counted, and suspended as a browser that
// waits for a gesture leaves it; each resume() counted.
function counted_contexts() {
  const Real = window.AudioContext;
  window.made = { contexts: 0, resumes: 0 };
  window.AudioContext = class extends Real {
    constructor(...options) {
      super(...options);
      ++window.made.contexts;
      this.suspend();
    }
    resume() {
      ++window.made.resumes;
      return super.resume();
    }
  };
}

// Writes put straight into the page's ring, each [frames after the frame
// the worklet renders next, port, value]; the frame the first is for.
function ring_writes(writes) {
  const [head, records] = window.veldran.audio.ring;
  const position = Atomics.load(head, 2) * 128;
  let next = head[0];
  for (const [ahead, port, value] of writes) {
    records.set([position + ahead, port, value], 3 * next);
    next = (next + 1) % (records.length / 3);
  }
  Atomics.store(head, 0, next);
  return { position, meant: position + writes[0][0] };
}

const route = [0x61, 0x68];
// Divider 1 flips far above hearing, so its band-limited output is a level:
// once it runs (a new divider waits for the counter's next reload), a
// volume byte is a step at the write's own frame.
const level = [[0, ...route], [0, 0xc0, 0x81], [0, 0xc0, 0x00]];
// Divider 254 (A4, 440.4 Hz) at full volume on tone channel 0.
const a4 = [[0xc0, 0x8e], [0xc0, 0x0f], [0xc0, 0x90]];
const a4_hz = 3579545 / (32 * 254);

// Until the context has rendered past `frame`, however slowly it runs.
function rendered_past(page, frame) {
  return page.waitForFunction((past) => window.veldran_tap.now() > past, frame);
}

async function isolated_page_with_tap() {
  const page = await open(isolated);
  await page.keyboard.press('Shift');
  await node_built(page);
  assert.equal(await page.evaluate(() => window.crossOriginIsolated && window.veldran.audio.ring !== null), true);
  await sound_started(page);
  await page.evaluate(install_tap);
  return page;
}

describe('the page\'s sound', () => {
  it('makes its context and worklet at load; the first key only resumes them and sounds', async () => {
    const page = await open(isolated, counted_contexts);
    await node_built(page);
    assert.deepEqual(await page.evaluate(() => ({ ...window.made, state: window.veldran.audio.context.state })),
                     { contexts: 1, resumes: 0, state: 'suspended' });
    await page.keyboard.press('h');
    await sound_started(page);
    await page.keyboard.press('j');
    const made = await page.evaluate(() => window.made);
    assert.equal(made.contexts, 1, 'no second context');
    assert.ok(made.resumes >= 1, 'the key resumed the context');
    // H and J, three writes each, after the start's.
    let report = await page.evaluate(worklet_report);
    for (let tries = 0; report.writes < 6 && tries < 100; ++tries)
      report = await page.evaluate(worklet_report);
    assert.ok(report.writes >= 6, 'the keys\' writes reached the worklet');
  });

  it('through the ring: a write on time sounds at its frame, one for a rendered frame at the first frame of the quantum being rendered, counted late', async () => {
    const page = await isolated_page_with_tap();
    // The first changed sample comes a fixed delay after a step's frame
    // (the band-limited step's own), found on time and expected late.
    const cases = [
      { name: 'on time', ahead: 4000, late: 0 },
      { name: 'rendered already', ahead: -3000, late: 1 },
    ];
    // The new divider's first reload comes within 1,024 chip steps.
    await rendered_past(page, (await page.evaluate(ring_writes, level)).position + 512);
    let delay = null;
    for (const { name, ahead, late } of cases) {
      const before_writes = await page.evaluate(worklet_report);
      const { position, meant } = await page.evaluate(ring_writes, [[ahead, 0xc0, 0x90]]);
      await rendered_past(page, Math.max(position, meant) + 512);
      const sounded = await page.evaluate((from) => window.veldran_tap.first_change(from), position);
      const report = await page.evaluate(worklet_report);
      assert.equal(report.late_writes - before_writes.late_writes, late, `${name}: late writes`);
      if (late === 0) {
        delay = sounded - meant;
        assert.ok(delay >= 0 && delay < 8, `${name}: meant for ${meant}, sounded at ${sounded}`);
      } else {
        // Within a frame or two: a step lands between samples where its time
        // falls, and on a loaded machine the tap may see a quantum's frames
        // a frame or two apart from the worklet's count.
        const off = (sounded - delay) % 128;
        assert.ok(sounded > meant && (off <= 3 || off >= 125),
                  `${name}: meant for ${meant}, sounded at ${sounded}, not ${delay} after a quantum's first frame`);
      }
      // Silence between the cases.
      await rendered_past(page, (await page.evaluate(ring_writes, [[0, 0xc0, 0x9f]])).position + 512);
    }
  });

  it('through the ring: a data byte timed before its register byte waits for it, so the two never swap', async () => {
    const page = await isolated_page_with_tap();
    // The register byte at +6000, its data bytes timed at +3000.
    const { position, meant } = await page.evaluate(ring_writes, [[6000, ...route], [6000, ...a4[0]], [3000, ...a4[1]], [3000, ...a4[2]]]);
    await rendered_past(page, meant + 2048 + 8192 + 256);
    const heard = await page.evaluate((from) => {
      const tap = window.veldran_tap;
      const start = tap.first_change(from);
      return { start, samples: Array.from(tap.samples.subarray((start + 2048) % tap.samples.length, (start + 2048) % tap.samples.length + 8192)) };
    }, position);
    // Its first edge soon after the register byte: within half a period (50
    // frames) on an idle machine, within two quanta as the tap sees it on a
    // loaded one.  The pitch says the bytes kept their order.
    assert.ok(heard.start >= meant && heard.start < meant + 256, `sounded at ${heard.start}, meant ${meant}`);
    const hz = measure_frequency(heard.samples, await page.evaluate(() => window.veldran.audio.context.sampleRate));
    assert.ok(Math.abs(hz - a4_hz) / a4_hz < 0.002, `${hz} Hz, not A4`);
  });

  it('through the ring: keys while the audio thread stands still fill it, and every write arrives in order once it runs', async () => {
    const page = await isolated_page_with_tap();
    const start = await page.evaluate(worklet_report);
    await page.evaluate(async () => {
      const { context } = window.veldran.audio;
      context.resume = () => Promise.resolve();
      await context.suspend();
    });
    // 120 keys of three writes each, more than the ring holds; the last is J.
    for (let i = 0; i < 120; ++i)
      await page.keyboard.press(i % 2 ? 'j' : 'h');
    assert.ok(await page.evaluate(() => window.veldran.audio.pending.length) > 0, 'the ring filled');
    await page.evaluate(() => { delete window.veldran.audio.context.resume; return window.veldran.audio.context.resume(); });
    await page.waitForFunction(() => window.veldran.audio.pending.length === 0);
    let end = await page.evaluate(worklet_report);
    for (let tries = 0; end.writes - start.writes < 360 && tries < 100; ++tries)
      end = await page.evaluate(worklet_report);
    assert.equal(end.writes - start.writes, 360, 'every write reached the worklet');
    // Long enough into the last note to measure it.
    await rendered_past(page, await page.evaluate(() => window.veldran_tap.now()) + 8192 + 2048);
    const { samples, rate } = await page.evaluate(() => {
      const tap = window.veldran_tap;
      const last = tap.now() - 1;
      const samples = [];
      for (let frame = last - 8192; frame < last; ++frame)
        samples.push(tap.samples[frame % tap.samples.length]);
      return { samples, rate: window.veldran.audio.context.sampleRate };
    });
    // J: 3,579,545 / (32 x 227).
    const hz = measure_frequency(samples, rate);
    assert.ok(Math.abs(hz - 3579545 / (32 * 227)) < 1, `${hz} Hz after the keys, not J's`);
  });

  it('is cross-origin isolated from the second load on any server, by the service worker\'s answers, even offline', async () => {
    const copy = await serve();
    try {
      const context = await browser.newContext();
      contexts.push(context);
      const page = await context.newPage();
      await page.goto(copy.url);
      await running(page);
      assert.equal(await page.evaluate(() => window.crossOriginIsolated), false, 'the first load, from a plain server');
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      for (const step of ['second load', 'offline']) {
        if (step === 'offline')
          await copy.stop();
        await page.reload();
        await running(page);
        const seen = await page.evaluate(async () => {
          const answer = await fetch('veldran.wasm');
          return { isolated: window.crossOriginIsolated,
                   headers: [answer.headers.get('cross-origin-opener-policy'), answer.headers.get('cross-origin-embedder-policy')] };
        });
        assert.deepEqual(seen, { isolated: true, headers: Object.values(isolation) }, step);
        await page.keyboard.press('h');
        await sound_started(page);
        assert.equal(await page.evaluate(() => window.veldran.audio.ring !== null), true, `${step}: writes go through the ring`);
      }
    } finally {
      await copy.close();
    }
  });

  it('not isolated, sends writes by message, leading the stream by the longest burst the worklet has seen and more', async () => {
    const page = await open(plain);
    await page.keyboard.press('Shift');
    await sound_started(page);
    assert.equal(await page.evaluate(() => window.veldran.audio.ring), null);
    // Once the worklet has told of a burst.
    await page.waitForFunction(() => window.veldran.audio.jump > 0);
    await page.evaluate(() => {
      const { audio } = window.veldran;
      const { context, node } = audio;
      window.leads = [];
      let key = 0;
      let position = 0;
      window.addEventListener('keydown', (event) => {
        key = event.timeStamp;
        position = context.currentTime;
      }, true);
      const post = node.port.postMessage.bind(node.port);
      node.port.postMessage = (message) => {
        // Only where the stream did not move while the page handled the key
        // is the position the page read known.
        if (message.writes && position === context.currentTime) {
          const rate = context.sampleRate;
          // The lead given, with the time the key took to reach its handler.
          window.leads.push({ lead: message.writes[0] - context.currentTime * rate + ((performance.now() - key) * rate) / 1000,
                              jump: audio.jump });
        }
        post(message);
      };
    });
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.press(i % 2 ? 'j' : 'h');
      await page.waitForTimeout(15 + (i * 7) % 30);
    }
    const leads = await page.evaluate(() => window.leads);
    assert.ok(leads.length >= 10, `${leads.length} of 20 keys measured`);
    for (const { lead, jump } of leads)
      assert.ok(lead >= jump + 127 && jump >= 128, `a write led the stream by ${lead} frames, the longest burst seen ${jump}`);
  });
});
