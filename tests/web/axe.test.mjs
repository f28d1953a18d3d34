// axe-core over the page in each of its states, every rule it runs by
// default (WCAG A and AA and its best practices), in the browser
// VELDRAN_BROWSER names (chromium or firefox); and what a screen reader is
// told as the keys play.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, it } from 'node:test';

import { browser_tests, running } from './support.mjs';

const browser_name = process.env.VELDRAN_BROWSER || 'chromium';
const tests = browser_tests(browser_name);
const require = createRequire(path.join(process.env.VELDRAN_NODE_PACKAGES || '.', 'package.json'));
const axe_source = require('node:fs').readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const press = (page, key) => page.keyboard.press(key);
const good_link = () => `${tests.server.url}#${Buffer.from([1, 1, 10, 0x68]).toString('base64url')}`;

// [state, page size, address, what brings it about]
const states = [
  ['first load', [1280, 800], null, async () => {}],
  ['after a key', [1280, 800], null, async (page) => press(page, 'h')],
  ['ended', [1280, 800], null, async (page) => {
    await press(page, 'Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
  }],
  ['a link', [1280, 800], good_link, async () => {}],
  ['a bad link', [1280, 800], () => `${tests.server.url}#AQ`, async () => {}],
  ['shared', [1280, 800], null, async (page) => {
    await press(page, 'h');
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('sheet').open);
  }],
  ['keys shown', [1280, 800], null, async (page) => {
    await page.click('#show-keys');
    await press(page, 'h');
  }],
  ['upright', [390, 844], null, async (page) => {
    await page.evaluate(() => document.body.classList.add('show-keys'));
    await page.click('#more');
  }],
  ['sideways', [844, 390], null, async (page) => page.evaluate(() => document.body.classList.add('show-keys'))],
];

describe(`axe-core in ${browser_name}`, () => {
  for (const [state, [width, height], address, bring_about] of states)
    it(`finds nothing wrong: ${state} at ${width}x${height}`, async () => {
      const { page, errors } = await tests.page({ width, height, ...(address ? { address: address() } : {}) });
      await running(page);
      await bring_about(page);
      await wait(100);
      await page.evaluate(axe_source);
      const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
      assert.deepEqual(violations, []);
      assert.deepEqual(errors, []);
    });
});

describe(`what a screen reader hears in ${browser_name}`, () => {
  it('each note, a repeated one too, the octave and the end, the newest of a burst replacing the rest', async () => {
    const { page } = await tests.page();
    await running(page);
    await page.evaluate(() => {
      window.heard = [];
      new MutationObserver(() => window.heard.push(document.getElementById('spoken').textContent.trim()))
        .observe(document.getElementById('spoken'), { childList: true, characterData: true, subtree: true });
    });
    const said = async (keys) => {
      for (const key of keys)
        await press(page, key);
      await wait(1600);
    };
    await said(['h']);
    await said(['h']);
    await said(['x']);
    // A burst: the first at once, then only the last.
    await said(['a', 's', 'd', 'f', 'g']);
    await said(['Escape']);
    assert.deepEqual(await page.evaluate(() => window.heard), ['A4', 'A4', 'Octave +1', 'C5', 'G5', 'The program has ended']);
    const label = await page.evaluate(() => document.getElementById('screen').getAttribute('aria-label'));
    assert.match(label, /octave \+1.*the program has ended/);
  });
});
