// A take as a link, in the browser VELDRAN_BROWSER names (chromium or
// firefox): a tune played, shared and opened in a new page comes back write
// for write; a link written by hand plays; a key of the user's takes over;
// bad links are refused with one line and leave the page working.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { browser_tests, expected_screen, read_midi, read_vgm, running, saved_in_page, screen_text,
         text_of } from './support.mjs';

const browser_name = process.env.VELDRAN_BROWSER || 'chromium';
const refused = 'this link holds no take VELDRAN can play';
// 1 ms in the VGM's 44,100 Hz samples.
const one_ms = 44.1;
const tests = browser_tests(browser_name);

async function page_at(address = tests.server.url) {
  const result = await tests.page({ address });
  await running(result.page);
  return result;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A link as a script would write it: the bytes, base64url.
const link_of = (bytes) => `${tests.server.url}#${Buffer.from(bytes).toString('base64url')}`;

async function vgm_writes(page) {
  return read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes;
}

// Plays the link's take and waits until its last key has gone in.
async function play_the_take(page) {
  assert.equal(await page.evaluate(() => document.getElementById('play-take').hidden), false);
  assert.equal(await text_of(page, '#play-take'), 'Play the take');
  await page.click('#play-take');
  await page.waitForFunction(() => !document.getElementById('play-take').disabled);
}

// Writes as (value, ms after the first write), for messages.
const timeline = (writes) => writes.map((w) => `${w.value.toString(16)}@${((w.time - writes[0].time) / one_ms).toFixed(2)}`);

describe(`a take as a link in ${browser_name}`, () => {
  it('comes back from its link write for write, each within 1 ms, and ends on the same screen', async () => {
    const { page, errors } = await page_at();
    // 24 keys, the octave moved both ways, a silence, uneven gaps.
    const tune = 'asdxfgzzhjwe klxtyu azhj';
    const gaps = [40, 95, 60, 130, 75, 50, 110, 85];
    for (let i = 0; i < tune.length; ++i) {
      await page.keyboard.press(tune[i]);
      await pause(gaps[i % gaps.length]);
    }
    const original = await vgm_writes(page);
    const original_midi = read_midi((await saved_in_page(page, '#save-mid')).bytes);
    const original_screen = await screen_text(page);
    assert.notDeepEqual(original_screen, expected_screen('+0'));
    await page.click('#share');
    await page.waitForFunction(() => !document.getElementById('link').hidden);
    const link = await page.evaluate(() => document.getElementById('link').value);
    assert.ok(link.startsWith(`${tests.server.url}#`), link);
    const fragment = link.slice(link.indexOf('#') + 1);
    assert.ok(fragment.length < 200, `${tune.length} keys took ${fragment.length} characters`);

    const shared = await page_at(link);
    await play_the_take(shared.page);
    const replayed = await vgm_writes(shared.page);
    assert.deepEqual(replayed.map((w) => w.value), original.map((w) => w.value));
    for (let i = 0; i < original.length; ++i) {
      const drift = (replayed[i].time - replayed[0].time) - (original[i].time - original[0].time);
      assert.ok(Math.abs(drift) <= one_ms, `write ${i} off by ${drift / one_ms} ms:\n${timeline(original)}\n${timeline(replayed)}`);
    }
    // Saved as MIDI, the same notes, bends and velocities, each at the same
    // tick up to the link's millisecond (two ticks); the last still sounds,
    // and ends where each file was saved.
    const replayed_midi = read_midi((await saved_in_page(shared.page, '#save-mid')).bytes);
    const notes = (midi) => midi.notes.map((n) => [n.note, n.bend, n.velocity]);
    assert.deepEqual(notes(replayed_midi), notes(original_midi));
    assert.ok(original_midi.notes.length > 10, `${original_midi.notes.length} notes`);
    const first = (midi) => midi.notes[0].on;
    replayed_midi.notes.forEach((n, i) => {
      for (const edge of i + 1 < replayed_midi.notes.length ? ['on', 'off'] : ['on']) {
        const drift = (n[edge] - first(replayed_midi)) - (original_midi.notes[i][edge] - first(original_midi));
        assert.ok(Math.abs(drift) <= 2, `note ${i} ${edge} off by ${drift} ticks`);
      }
    });
    assert.deepEqual(await screen_text(shared.page), original_screen);
    // The take travelled in the fragment only.
    assert.ok(tests.server.paths.every((path) => !path.includes('#') && !path.includes(fragment)), tests.server.paths.join(' '));
    assert.deepEqual([...errors, ...shared.errors], []);
  });

  it('plays a link written by hand, ending the program at its ESC', async () => {
    // Version 1, 4 keys: h after 100 ms, x after 200 more (varint C8 01),
    // h after 100, ESC after 600 (D8 04).
    const { page, errors } = await page_at(link_of([1, 4, 100, 0x68, 0xc8, 0x01, 0x78, 100, 0x68, 0xd8, 0x04, 0x1b]));
    await play_the_take(page);
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    assert.deepEqual(await screen_text(page), expected_screen('+1'));
    const writes = (await vgm_writes(page)).slice(4);
    assert.deepEqual(writes.map((w) => w.value), [0x8e, 0x0f, 0x90, 0x8f, 0x07, 0x90, 0x9f]);
    const stated = [100, 100, 100, 400, 400, 400, 1000];
    writes.forEach((w, i) => assert.ok(Math.abs(w.time / one_ms - stated[i]) <= 1, `write ${i} at ${w.time / one_ms} ms`));
    // As MIDI: A4 from 100 ms and A5 from 400 ms to the ESC at 1000 ms, in
    // ticks of half a millisecond; and the same file from a second replay.
    const saved = (await saved_in_page(page, '#save-mid')).bytes;
    const midi = read_midi(saved);
    assert.equal(midi.division, 1000);
    assert.deepEqual(midi.notes.map((n) => [n.note, n.bend]), [[69, 64], [81, 64]]);
    [[200, 800], [800, 2000]].forEach(([on, off], i) => {
      assert.ok(Math.abs(midi.notes[i].on - on) <= 2 && Math.abs(midi.notes[i].off - off) <= 2,
                `note ${i} from ${midi.notes[i].on} to ${midi.notes[i].off}`);
    });
    const again = await page_at(link_of([1, 4, 100, 0x68, 0xc8, 0x01, 0x78, 100, 0x68, 0xd8, 0x04, 0x1b]));
    await play_the_take(again.page);
    await again.page.waitForFunction(() => document.body.dataset.state === 'ended');
    assert.deepEqual((await saved_in_page(again.page, '#save-mid')).bytes, saved);
    assert.deepEqual([...errors, ...again.errors], []);
  });

  it('hands the keyboard back at the first key typed during the replay', async () => {
    // h after 200 ms, then j 1,300 ms later: the typed k comes between.
    const { page, errors } = await page_at(link_of([1, 2, 0xc8, 0x01, 0x68, 0x94, 0x0a, 0x6a]));
    await page.click('#play-take');
    await page.waitForFunction(() => document.getElementById('note').textContent === 'A4 440.4 Hz');
    await page.keyboard.press('k');
    assert.equal(await page.evaluate(() => document.getElementById('play-take').disabled), false);
    await pause(1600);
    const writes = (await vgm_writes(page)).slice(4).map((w) => w.value);
    // h, then k (divider 214: 0x86 0x0d), and never j.
    assert.deepEqual(writes, [0x8e, 0x0f, 0x90, 0x86, 0x0d, 0x90]);
    assert.equal(await text_of(page, '#note'), 'C5 522.7 Hz');
    assert.deepEqual(errors, []);
  });

  it('refuses a bad link with one line, plays nothing and goes on working', async () => {
    const good = Buffer.from([1, 1, 10, 0x68]).toString('base64url');
    const bad = {
      'cut short': good.slice(0, -2),
      'another version': Buffer.from([2, 1, 10, 0x68]).toString('base64url'),
      'not base64url': 'AQEKaA+/',
      'far too long': 'A'.repeat(9000),
    };
    const [first, ...rest] = Object.entries(bad);
    const { page, errors } = await page_at(`${tests.server.url}#${first[1]}`);
    const shown = () => page.evaluate(() => ({ refused: document.getElementById('take-refused').textContent,
                                               play: !document.getElementById('play-take').hidden }));
    assert.deepEqual(await shown(), { refused, play: false }, first[0]);
    for (const [why, fragment] of rest) {
      // A good link first, so each bad one must take its button away.
      await page.evaluate((f) => { location.hash = f; }, good);
      await page.waitForFunction(() => !document.getElementById('play-take').hidden);
      await page.evaluate((f) => { location.hash = f; }, fragment);
      await page.waitForFunction(() => document.getElementById('take-refused').textContent !== '');
      assert.deepEqual(await shown(), { refused, play: false }, why);
    }
    await page.keyboard.press('h');
    assert.equal(await text_of(page, '#note'), 'A4 440.4 Hz');
    assert.deepEqual((await vgm_writes(page)).slice(4).map((w) => w.value), [0x8e, 0x0f, 0x90]);
    assert.deepEqual(errors, []);
  });

  it('says a take too long for a link is one, and offers the VGM instead', async () => {
    const { page, errors } = await page_at();
    // Two bytes a key at least: 3,500 keys are well over 8,000 characters.
    await page.evaluate(() => {
      for (let i = 0; i < 3500; ++i)
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'h', code: 'KeyH', bubbles: true, cancelable: true }));
    });
    await page.click('#share');
    assert.match(await text_of(page, '#notice'), /too long for a link .* Save VGM keeps it whole/);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('link').hidden, document.activeElement.id]),
                     [true, 'save-vgm']);
    assert.deepEqual(errors, []);
  });
});
