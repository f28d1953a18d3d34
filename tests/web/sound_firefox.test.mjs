// The page's sound in Debian's Firefox ESR, playing into a PulseAudio null
// sink as into a sound card: the context and worklet are made at load, and
// a key's writes reach the worklet through the shared ring where the page
// is cross-origin isolated and by message where it is not.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { with_pulseaudio } from './pulse.mjs';
import { launch_firefox, serve } from './support.mjs';
import { worklet_report } from './tap.mjs';

let plain;
let isolated;

before(async () => {
  plain = await serve();
  isolated = await serve(undefined, { isolated: true });
});

after(async () => {
  for (const server of [plain, isolated])
    if (server)
      await server.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the page\'s sound in Firefox ESR', () => {
  it('reaches the worklet through the ring where isolated and by message where not, from a context made at load', async () => {
    await with_pulseaudio(async (pulse_server) => {
      const had = process.env.PULSE_SERVER;
      process.env.PULSE_SERVER = pulse_server;
      const browser = await launch_firefox();
      try {
        for (const [server, ring] of [[isolated, true], [plain, false]]) {
          const context = await browser.createBrowserContext();
          try {
            const page = await context.newPage();
            await page.goto(server.url);
            // Before any key.
            await page.waitForFunction('document.body.dataset.state === "running" && window.veldran.audio.node !== null');
            assert.equal(await page.evaluate('window.veldran.audio.ring !== null'), ring, `${server.url}: the ring`);
            await page.keyboard.press('h');
            await page.waitForFunction('window.veldran.audio.context.state === "running"');
            const start = await page.evaluate(worklet_report);
            await page.keyboard.press('j');
            await page.keyboard.press(' ');
            for (let tries = 0; (await page.evaluate(worklet_report)).writes - start.writes < 4; ++tries) {
              assert.ok(tries < 100, `ring ${ring}: the writes of J and SPACE reached the worklet`);
              await sleep(50);
            }
            assert.equal((await page.evaluate(worklet_report)).writes - start.writes, 4);
          } finally {
            await context.close();
          }
        }
      } finally {
        await browser.close();
        if (had === undefined)
          delete process.env.PULSE_SERVER;
        else
          process.env.PULSE_SERVER = had;
      }
    });
  });
});
