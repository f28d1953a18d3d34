// The page's "MIDI keyboard" control in the browser VELDRAN_BROWSER names
// (chromium or firefox).  These machines have no MIDI device (and Chromium
// finds inputs only through ALSA's sequencer, Firefox only with a site
// permission add-on), so notes come from a stand-in MIDIInput the page is
// given before its scripts run; without it, the control must say what it
// found instead of failing.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { decode_take } from '../../platform/web/take.js';
import { browser_tests, expected_screen, read_vgm, running, saved_in_page, screen_text,
         text_of } from './support.mjs';

const browser_name = process.env.VELDRAN_BROWSER || 'chromium';
const tests = browser_tests(browser_name);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Web MIDI with one input, which the test plays through window.stand_in.
function stand_in_midi() {
  const input = { name: 'Stand-in keyboard', onmidimessage: null };
  const access = { inputs: new Map([['stand-in', input]]), onstatechange: null };
  Object.defineProperty(Navigator.prototype, 'requestMIDIAccess', { configurable: true, value: async () => access });
  window.stand_in = (bytes) => input.onmidimessage({ data: new Uint8Array(bytes), timeStamp: performance.now() });
}

function no_web_midi() {
  delete Navigator.prototype.requestMIDIAccess;
}

async function opened(before_load) {
  const result = await tests.page({ before_load });
  await running(result.page);
  return result;
}

async function connect(page) {
  // The control keeps what it said, which the message line (that may say
  // something else next, such as that there is no sound device) said too.
  // On a small screen the control is among the settings under "More".
  await page.evaluate(() => {
    if (getComputedStyle(document.getElementById('more')).display !== 'none')
      document.getElementById('settings').showPopover();
  });
  await page.click('#midi');
  await page.waitForFunction(() => document.getElementById('midi').title !== '');
  return page.evaluate(() => document.getElementById('midi').title);
}

describe(`the MIDI keyboard control in ${browser_name}`, () => {
  it('plays a stand-in input\'s notes through the program, and the take holds the keys they became', async () => {
    const { page, errors } = await opened(stand_in_midi);
    assert.equal(await connect(page), 'Playing from Stand-in keyboard');
    // A5 (an octave up), its release, A4 (back down), out of reach, A4's
    // release by velocity 0 in running status.
    for (const message of [[0x90, 81, 100], [0x80, 81, 64], [0x99, 69, 90], [0x90, 20, 100], [69, 0]]) {
      await page.evaluate((bytes) => window.stand_in(bytes), message);
      await pause(60);
    }
    const writes = read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes.slice(4).map((w) => w.value);
    assert.deepEqual(writes, [0x8f, 0x07, 0x90, 0x9f, 0x8e, 0x0f, 0x90, 0x9f]);
    assert.deepEqual(await screen_text(page), expected_screen('+0'));
    assert.equal(await text_of(page, '#notice'), 'G#0 is below the lowest note VELDRAN plays');
    await page.click('#share');
    await page.waitForFunction(() => !document.getElementById('link').hidden);
    const link = await page.evaluate(() => document.getElementById('link').value);
    const take = decode_take(link.slice(link.indexOf('#') + 1));
    assert.deepEqual(take.map((key) => String.fromCharCode(key.code)).join(''), 'XH ZH ');
    assert.deepEqual(errors, []);
  });

  it('follows the keys typed meanwhile, so a note lands in the octave the program is at', async () => {
    const { page, errors } = await opened(stand_in_midi);
    await connect(page);
    await page.keyboard.press('x');
    await page.keyboard.press('x');
    await page.evaluate(() => window.stand_in([0x90, 81, 100]));
    await pause(60);
    const writes = read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes.slice(4).map((w) => w.value);
    // From +2, A5 takes one Z: divider 127.
    assert.deepEqual(writes, [0x8f, 0x07, 0x90]);
    assert.deepEqual(await screen_text(page), expected_screen('+1'));
    assert.deepEqual(errors, []);
  });

  it('says what it found where there is no MIDI device, and plays on from the keys', async () => {
    const { page, errors } = await opened();
    const said = await connect(page);
    assert.match(said, /^(No MIDI keyboard is connected\.|The browser gave no MIDI access: .+|This browser has no Web MIDI .+)$/);
    await page.keyboard.press('h');
    await pause(60);
    const writes = read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes.slice(4).map((w) => w.value);
    assert.deepEqual(writes, [0x8e, 0x0f, 0x90]);
    assert.deepEqual(errors, []);
  });

  it('says so where the browser has no Web MIDI at all', async () => {
    const { page, errors } = await opened(no_web_midi);
    assert.equal(await connect(page), 'This browser has no Web MIDI (Safari has none; Firefox asks for a site permission add-on).');
    assert.deepEqual(errors, []);
  });
});
