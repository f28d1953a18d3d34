// What the page must do in every browser: its first screen before the
// module loads, keys by letter, Z and X, a note saved as VGM, ESC and the
// start again.  Runs in the browser VELDRAN_BROWSER names: chromium
// (playwright-core) or firefox (Firefox ESR through puppeteer-core).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { browser_tests, expected_screen, read_vgm, running, saved_in_page, screen_text, text_of,
         today_in } from './support.mjs';

const browser_name = process.env.VELDRAN_BROWSER || 'chromium';
const start_up_writes = [0x9f, 0xbf, 0xdf, 0xff];
const tests = browser_tests(browser_name);

async function fresh_page() {
  const result = await tests.page();
  await running(result.page);
  return result;
}

// The VGM the page saves now: its writes after start-up, its tag's date
// and the file's name.
async function played(page) {
  const before_save = today_in();
  const { name, bytes } = await saved_in_page(page, '#save-vgm');
  const vgm = read_vgm(bytes);
  assert.deepEqual(vgm.writes.slice(0, 4).map((w) => w.value), start_up_writes);
  assert.ok([before_save, today_in()].includes(vgm.tag[8]), `GD3 date ${vgm.tag[8]}, today ${before_save}`);
  assert.match(name, /^veldran-\d{4}-\d{2}-\d{2}-\d{6}\.vgm$/);
  return vgm.writes.slice(4).map((w) => w.value);
}

describe(`the page in ${browser_name}`, () => {
  it('shows the program\'s first screen before its module has loaded, then runs on the same text', async () => {
    const release = tests.server.hold('/veldran.wasm');
    const result = await tests.page();
    const { page } = result;
    try {
      const early = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('cursor'));
        return { state: document.body.dataset.state, text: document.getElementById('screen').textContent,
                 cursor: [style.getPropertyValue('--row').trim(), style.getPropertyValue('--column').trim()] };
      });
      assert.equal(early.state, 'loading');
      assert.deepEqual(early.text.split('\n'), expected_screen('+0'));
      assert.deepEqual(early.cursor, ['8', '13']);
    } finally {
      release();
    }
    await running(page);
    assert.deepEqual(await screen_text(page), expected_screen('+0'));
    assert.deepEqual(result.errors, []);
  });

  it('fits the screen in the window: upright and on its side the part in use, readable; on a desktop all of it', async () => {
    for (const [width, height, rows, least_font] of [[390, 844, 10, 14], [844, 390, 10, 14], [1280, 800, 25, 5]]) {
      const result = await tests.page({ width, height });
      await running(result.page);
      const shape = await result.page.evaluate(() => {
        const root = document.documentElement;
        const screen = document.getElementById('screen');
        // Rows by the distance from the first row's glyphs to the second's.
        const range = document.createRange();
        const top = (offset) => {
          range.setStart(screen.firstChild, offset);
          range.setEnd(screen.firstChild, offset + 1);
          return range.getBoundingClientRect().top;
        };
        const box = screen.getBoundingClientRect();
        return { box: box.toJSON(), rows: box.height / (top(81) - top(0)), font: parseFloat(getComputedStyle(screen).fontSize),
                 viewport: [root.clientWidth, root.clientHeight], document_width: root.scrollWidth };
      });
      const { box, viewport: [shown_width, shown_height] } = shape;
      assert.ok(shape.document_width <= shown_width, `${width}x${height}: document ${shape.document_width} px wide`);
      assert.ok(box.left >= -0.5 && box.right <= shown_width + 0.5 && box.top >= -0.5 && box.bottom <= shown_height + 0.5,
                `${width}x${height}: screen at ${JSON.stringify(box)}`);
      assert.ok(box.width >= 0.3 * shown_width, `${width}x${height}: screen only ${box.width} px wide`);
      assert.equal(Math.round(shape.rows), rows, `${width}x${height}: ${shape.rows} rows shown`);
      assert.ok(shape.font >= least_font, `${width}x${height}: text ${shape.font} px high`);
    }
  });

  it('plays keys by letter and names the note sounding below the screen, for a screen reader too', async () => {
    const { page } = await fresh_page();
    assert.equal(await text_of(page, '#note'), 'silent');
    const line = await page.evaluate(() => {
      const note = document.getElementById('note');
      return { live: document.getElementById('spoken').getAttribute('aria-live'), top: note.getBoundingClientRect().top,
               screen_bottom: document.getElementById('screen').getBoundingClientRect().bottom };
    });
    // What the line shows is said, a note at a time (see speech.test.mjs).
    assert.equal(line.live, 'polite');
    assert.ok(line.top >= line.screen_bottom - 0.5, `the note at ${line.top} px, the screen ends at ${line.screen_bottom} px`);
    await page.keyboard.press('h');
    assert.equal(await text_of(page, '#note'), 'A4 440.4 Hz');
    await page.keyboard.press('J');
    assert.equal(await text_of(page, '#note'), 'B4 492.8 Hz');
    await page.keyboard.press(' ');
    assert.equal(await text_of(page, '#note'), 'silent');
    assert.deepEqual(await played(page), [0x8e, 0x0f, 0x90, 0x83, 0x0e, 0x90, 0x9f]);
    assert.deepEqual(await screen_text(page), expected_screen('+0'));
  });

  it('shifts the octave with Z and X, on the screen and in the note', async () => {
    const { page } = await fresh_page();
    assert.match(await text_of(page, '#status'), /Z lower, X higher/);
    await page.keyboard.press('x');
    await page.keyboard.press('X');
    assert.deepEqual(await screen_text(page), expected_screen('+2'));
    await page.keyboard.press('z');
    assert.deepEqual(await screen_text(page), expected_screen('+1'));
    await page.keyboard.press('h');
    assert.equal(await text_of(page, '#note'), 'A5 880.8 Hz');
    assert.deepEqual(await played(page), [0x8f, 0x07, 0x90]);
  });

  it('ends on ESC, says so beside "Start again", and keys during and after the restart reach the new run', async () => {
    const { page } = await fresh_page();
    await page.keyboard.press('x');
    await page.keyboard.press('h');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    assert.equal(await text_of(page, '#note'), 'silent');
    assert.deepEqual(await screen_text(page), expected_screen('+1'));
    const shown = await page.evaluate(() => {
      const end = document.getElementById('end');
      return { visible: !end.hidden && end.getBoundingClientRect().height > 0, text: end.textContent.replace(/\s+/g, ' ').trim() };
    });
    assert.deepEqual(shown, { visible: true, text: 'The program has ended Start again' });
    // Keys after the end reach nothing.
    await page.keyboard.press('j');
    assert.deepEqual(await played(page), [0x8f, 0x07, 0x90, 0x9f]);
    // One key while the new run starts, one once it runs.
    await page.evaluate(() => {
      document.getElementById('again').click();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'h', code: 'KeyH', bubbles: true, cancelable: true }));
    });
    await running(page);
    await page.keyboard.press('j');
    assert.deepEqual(await screen_text(page), expected_screen('+0'));
    assert.equal(await page.evaluate(() => document.getElementById('end').hidden), true);
    assert.deepEqual(await played(page), [0x8e, 0x0f, 0x90, 0x83, 0x0e, 0x90]);
  });
});
