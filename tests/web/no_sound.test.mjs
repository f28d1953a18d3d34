// What the page says when it cannot play, in the browser VELDRAN_BROWSER
// names (chromium or firefox): a browser with no output device is told
// from one that has not yet let sound start, and either way the keys play
// on, silently, with the note named.
//
// Firefox runs without audio hardware as its own switch makes it (a null
// cubeb context): its context then stays suspended and resume() never
// settles.  Chromium, without a device, plays into a fake output that runs
// as a real one would, so it cannot be made to show the fault; there the
// page gets a context that does what Firefox's does.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { browser_tests, expected_screen, running, screen_text, text_of } from './support.mjs';

const browser_name = process.env.VELDRAN_BROWSER || 'chromium';
const tests = browser_tests(browser_name, { firefox_prefs: { 'media.cubeb.force_null_context': true } });

const no_device = 'No sound: no sound output device was found; playing goes on silently.';
const not_yet = 'No sound yet: the browser has not let it start. Press a key or click to try again.';

// Run in the page before its scripts, each whole in itself.
function context_that_never_starts() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    get state() { return 'suspended'; }
    resume() { return new Promise(() => {}); }
  };
}

// Sound refused as each browser says it: Firefox answers
// getAutoplayPolicy; Chromium's rules follow the page's user activation.
function sound_refused() {
  if (typeof navigator.getAutoplayPolicy === 'function')
    navigator.getAutoplayPolicy = () => 'disallowed';
  else
    Object.defineProperty(navigator, 'userActivation', { value: { hasBeenActive: false, isActive: false } });
}

const in_chromium = (...scripts) => (browser_name === 'firefox' ? [] : scripts);
const cases = [
  { name: 'no output device', text: no_device, scripts: in_chromium(context_that_never_starts) },
  { name: 'sound not yet allowed', text: not_yet, scripts: [...in_chromium(context_that_never_starts), sound_refused] },
];

describe(`the page without sound in ${browser_name}`, () => {
  for (const { name, text, scripts } of cases) {
    it(`says "${text}" with ${name}, and plays on`, async () => {
      const before_load = scripts.length > 0 ? scripts.map((script) => `(${script})();`).join('\n') : null;
      const { page, errors } = await tests.page({ before_load });
      await running(page);
      await page.keyboard.press('h');
      // (As a string: the two drivers pass arguments in different places.)
      await page.waitForFunction(`document.getElementById('notice').textContent === ${JSON.stringify(text)}`);
      assert.equal(await text_of(page, '#note'), 'A4 440.4 Hz');
      await page.keyboard.press('x');
      await page.keyboard.press('j');
      assert.equal(await text_of(page, '#note'), 'B5 989.9 Hz');
      assert.deepEqual(await screen_text(page), expected_screen('+1'));
      assert.equal(await text_of(page, '#notice'), text, 'the keys since change nothing');
      assert.deepEqual(errors, []);
    });
  }
});
