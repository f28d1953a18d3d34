// A take played on the page, shared as a link, and given to the native
// program (veldran --headless --take LINK, VELDRAN_NATIVE): its writes are
// the page's own, each within 1 ms of where the page wrote it, and it ends
// as ESC would a second after the last key.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { browser_tests, read_vgm, running, saved_in_page } from './support.mjs';

const native = process.env.VELDRAN_NATIVE;
if (!native)
  throw new Error('set VELDRAN_NATIVE to the veldran program');

const one_ms = 44.1;
const tests = browser_tests('chromium');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `veldran-take-native-${process.pid}-`));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('a take from the page in the native program', () => {
  it('makes the page\'s writes, each within 1 ms of the page\'s time', async () => {
    const { page, errors } = await tests.page({ address: tests.server.url });
    await running(page);
    // Notes, both octave keys, SPACE, a key without a note, uneven gaps.
    const tune = 'hjxk zaqsdzw';
    const gaps = [70, 35, 120, 55, 90, 45, 150, 65];
    for (let i = 0; i < tune.length; ++i) {
      await page.keyboard.press(tune[i]);
      await pause(gaps[i % gaps.length]);
    }
    const on_the_page = read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes;
    await page.click('#share');
    await page.waitForFunction(() => !document.getElementById('link').hidden);
    const link = await page.evaluate(() => document.getElementById('link').value);
    assert.deepEqual(errors, []);

    const vgm = path.join(scratch, 'take.vgm');
    const run = spawnSync(native, ['--headless', '--audio', 'none', '--vgm', vgm, '--take', link],
                          { input: '', encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 0, run.stderr);
    const native_writes = read_vgm(fs.readFileSync(vgm)).writes;
    // The page's take has no ESC: the native run adds its silencing byte a
    // second after the last key.
    const last = native_writes.pop();
    assert.equal(last.value, 0x9f);
    assert.deepEqual(native_writes.map((w) => w.value), on_the_page.map((w) => w.value));
    native_writes.forEach((w, i) => {
      const off = (w.time - on_the_page[i].time) / one_ms;
      assert.ok(Math.abs(off) <= 1, `write ${i} (${w.value.toString(16)}) ${off.toFixed(3)} ms from the page's`);
    });
    const last_key_ms = on_the_page[on_the_page.length - 1].time / one_ms;
    assert.ok(Math.abs(last.time / one_ms - last_key_ms - 1000) <= 1, `ESC at ${last.time / one_ms} ms`);
  });
});
