// The page on a phone and on a desktop window, in chromium's device
// emulation: the screen inside the viewport at every size (upright on a
// phone the part in use, at a size to read, with the whole screen one tap
// away), the on-screen keys shown where the pointer is a finger, and taps
// (one finger or several) playing as keys do.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { devices } from 'playwright-core';

import { download, expected_screen, launch_browser, read_vgm, running, screen_lines, serve } from './support.mjs';

const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const sizes = [
  ['a phone upright', { ...phone, viewport: { width: 390, height: 844 } }, true],
  ['a phone on its side', { ...phone, viewport: { width: 844, height: 390 } }, true],
  ['a Pixel 7', devices['Pixel 7'], true],
  ['a Pixel 7 on its side', devices['Pixel 7 landscape'], true],
  ['a desktop window', { viewport: { width: 1280, height: 800 } }, false],
];

let browser;
let server;
const contexts = [];

before(async () => {
  server = await serve();
  browser = await launch_browser();
});

after(async () => {
  for (const context of contexts)
    await context.close().catch(() => {});
  if (browser)
    await browser.close();
  if (server)
    await server.close();
});

async function page_as({ defaultBrowserType, ...options }) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  contexts.push(context);
  const page = await context.newPage();
  await page.goto(server.url);
  await running(page);
  return page;
}

// Where the screen lies against the viewport and its room, and whether the
// document is wider than the viewport.
function layout(page) {
  return page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const room = document.getElementById('view').getBoundingClientRect();
    const root = document.documentElement;
    return { box: box.toJSON(), room: room.toJSON(), viewport: [root.clientWidth, root.clientHeight],
             inner: [window.innerWidth, window.innerHeight], document_width: root.scrollWidth };
  });
}

function assert_fits(shape, what) {
  const [width, height] = shape.viewport;
  const { box, room } = shape;
  assert.deepEqual(shape.inner, shape.viewport, `${what}: the layout viewport is the screen's`);
  assert.ok(shape.document_width <= width, `${what}: document ${shape.document_width} px wide in ${width}`);
  assert.ok(box.left >= -0.5 && box.right <= width + 0.5 && box.top >= -0.5 && box.bottom <= height + 0.5,
            `${what}: screen at ${JSON.stringify(box)} in ${width}x${height}`);
  // As large as fits: it fills its room one way or the other.
  assert.ok(box.width >= 0.97 * room.width || box.height >= 0.97 * room.height,
            `${what}: ${box.width}x${box.height} in a room of ${room.width}x${room.height}`);
}

async function tap(page, name) {
  await page.tap(`#keys button[data-k="${name}"]`);
}

describe('the page on every screen', () => {
  for (const [what, options, keys_by_default] of sizes)
    it(`fits ${what} (${options.viewport.width}x${options.viewport.height}), keys ${keys_by_default ? 'shown' : 'hidden'}`, async () => {
      const page = await page_as(options);
      assert_fits(await layout(page), what);
      assert.equal(await page.isVisible('#keys'), keys_by_default);
      if (!keys_by_default)
        await page.check('#show-keys');
      assert_fits(await layout(page), `${what} with the keys`);
      const heights = await page.$$eval('#keys button', (buttons) => buttons.map((b) => b.getBoundingClientRect().height));
      assert.ok(Math.min(...heights) >= 40, `keys ${Math.min(...heights)} px high`);
      assert.equal(await page.isVisible('#note'), true);
    });

  it('fits a phone in its first paint, before any script has run', async () => {
    const release = server.hold('/veldran.js');
    try {
      const context = await browser.newContext(sizes[0][1]);
      contexts.push(context);
      const page = await context.newPage();
      // The module script is held, so the document is parsed but never loaded.
      await page.goto(server.url, { waitUntil: 'commit' });
      await page.waitForSelector('#bar', { state: 'attached' });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'loading');
      const shape = await layout(page);
      assert_fits({ ...shape, room: { width: shape.room.width * 0.97, height: shape.room.height * 0.97 } }, 'the first paint');
    } finally {
      release();
    }
  });

  it('fits again when the window changes size', async () => {
    const page = await page_as({ viewport: { width: 1280, height: 800 } });
    for (const [width, height] of [[390, 844], [844, 390], [600, 300], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      // The layout settles within a frame; the next shows the result.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert_fits(await layout(page), `${width}x${height}`);
    }
  });

  it('plays a tap on H as divider 254, and a tap on Z moves the indicator', async () => {
    const page = await page_as(sizes[0][1]);
    await tap(page, 'H');
    assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
    await tap(page, 'Z');
    assert.deepEqual(await screen_lines(page), expected_screen('-1'));
    await tap(page, 'SPACE');
    const writes = read_vgm(await download(page, '#save-vgm')).writes.slice(4).map((w) => w.value);
    // 0x8E 0x0F: divider 0x0F << 4 | 0xE = 254.
    assert.deepEqual(writes, [0x8e, 0x0f, 0x90, 0x9f]);
  });

  it('takes two fingers at once as two keys', async () => {
    const page = await page_as(sizes[1][1]);
    const centre = async (name) => {
      const box = await page.locator(`#keys button[data-k="${name}"]`).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const [h, j] = [await centre('H'), await centre('J')];
    const session = await page.context().newCDPSession(page);
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...h, id: 1 }] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...h, id: 1 }, { ...j, id: 2 }] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.equal(await page.textContent('#note'), 'B4 492.8 Hz');
    const writes = read_vgm(await download(page, '#save-vgm')).writes.slice(4).map((w) => w.value);
    assert.deepEqual(writes, [0x8e, 0x0f, 0x90, 0x83, 0x0e, 0x90]);
  });
});

// What the screen shows: its box, the rows and columns in it (by the
// distance from one row's glyphs to the next and from one column's to the
// next), and the box of every character the program wrote that is not a
// space, each measured on its own glyph.
function shown(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    const text = screen.firstChild;
    const range = document.createRange();
    const glyph = (offset) => {
      range.setStart(text, offset);
      range.setEnd(text, offset + 1);
      return range.getBoundingClientRect().toJSON();
    };
    const first = glyph(0);
    const row_pitch = glyph(81).top - first.top;
    const column_pitch = glyph(1).left - first.left;
    const cells = [];
    text.data.split('\n').forEach((line, row) => {
      for (let column = 0; column < line.length; ++column)
        if (line[column] !== ' ')
          cells.push({ row, column, ...glyph(row * 81 + column) });
    });
    const root = document.documentElement;
    const top = (id) => document.getElementById(id).getBoundingClientRect().top;
    const choice = document.getElementById('view-choice');
    return {
      box: box.toJSON(), rows: box.height / row_pitch, columns: box.width / column_pitch,
      font: parseFloat(getComputedStyle(screen).fontSize), cells,
      viewport: [root.clientWidth, root.clientHeight], document: [root.scrollWidth, root.scrollHeight],
      status_top: top('status'), keys_top: top('keys'),
      choice: choice.offsetParent === null ? null : { label: choice.textContent, height: choice.getBoundingClientRect().height },
    };
  });
}

function assert_inside(cell, box, what) {
  assert.ok(cell.left >= box.left - 0.5 && cell.right <= box.right + 0.5 && cell.top >= box.top - 0.5 &&
            cell.bottom <= box.bottom + 0.5, `${what}: ${JSON.stringify(cell)} outside ${JSON.stringify(box)}`);
}

function assert_all_written_cells_shown(view, what) {
  const [width, height] = view.viewport;
  assert.ok(view.cells.length > 100, `${what}: only ${view.cells.length} characters`);
  for (const cell of view.cells) {
    assert_inside(cell, view.box, `${what}, row ${cell.row} column ${cell.column} on the screen`);
    assert_inside(cell, { left: 0, top: 0, right: width, bottom: height }, `${what}, row ${cell.row} column ${cell.column} in the viewport`);
  }
  assert.ok(view.document[0] <= width && view.document[1] <= height, `${what}: the page scrolls, ${view.document} in ${view.viewport}`);
}

describe('a phone held upright', () => {
  const upright = [['390x844', 390, 844, 14], ['320x568', 320, 568, 12]];
  for (const [what, width, height, least_text] of upright)
    it(`shows the part in use at ${what}, readable, with the note line under it and the keys below`, async () => {
      const page = await page_as({ ...phone, viewport: { width, height } });
      const view = await shown(page);
      // The help screen writes rows 0 to 9, columns 0 to 36.
      assert.ok(Math.round(view.rows) === 10 && Math.round(view.columns) === 37, `${what}: ${view.rows} rows, ${view.columns} columns`);
      assert.ok(view.font >= least_text, `${what}: text ${view.font} px high`);
      assert.ok(view.box.width >= 0.97 * width, `${what}: only ${view.box.width} px wide`);
      assert_all_written_cells_shown(view, what);
      assert.ok(view.box.top < 1 && view.status_top >= view.box.bottom - 0.5 && view.status_top < view.box.bottom + 2,
                `${what}: screen ${view.box.top} to ${view.box.bottom}, note line at ${view.status_top}`);
      assert.ok(view.keys_top > view.status_top, `${what}: the keys at ${view.keys_top}`);
      assert.ok(view.choice && view.choice.label === 'Whole screen' && view.choice.height >= 40, JSON.stringify(view.choice));
    });

  it('shows the whole screen at a tap, for the rest of the visit, and the part in use again at another', async () => {
    const page = await page_as({ ...phone, viewport: { width: 390, height: 844 } });
    await page.tap('#view-choice');
    const whole = await shown(page);
    assert.ok(Math.round(whole.rows) === 25 && Math.round(whole.columns) === 80, `${whole.rows} rows, ${whole.columns} columns`);
    assert.equal(whole.choice.label, 'Part in use');
    assert_all_written_cells_shown(whole, 'the whole screen');
    assert.ok(whole.box.bottom <= whole.viewport[1], `the last row ends at ${whole.box.bottom}`);
    // Remembered across a reload in the same visit.
    await page.reload();
    await running(page);
    const again = await shown(page);
    assert.ok(Math.round(again.rows) === 25 && again.choice.label === 'Part in use', `${again.rows} rows after a reload`);
    await page.tap('#view-choice');
    const part = await shown(page);
    assert.ok(Math.round(part.rows) === 10 && part.choice.label === 'Whole screen', `${part.rows} rows`);
    // A note still plays from the keys below.
    await tap(page, 'H');
    const writes = read_vgm(await download(page, '#save-vgm')).writes.slice(4).map((w) => w.value);
    assert.deepEqual(writes, [0x8e, 0x0f, 0x90]);
  });

  it('gives up size to the keys when the window is shorter, and takes it back', async () => {
    const page = await page_as({ ...phone, viewport: { width: 390, height: 844 } });
    for (const [height, least_text] of [[430, 5], [844, 14]]) {
      await page.setViewportSize({ width: 390, height });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const view = await shown(page);
      assert.ok(Math.round(view.rows) === 10, `390x${height}: ${view.rows} rows`);
      assert.ok(view.font >= least_text, `390x${height}: text ${view.font} px high`);
      assert_all_written_cells_shown(view, `390x${height}`);
    }
  });

  it('shows the part in use on its side too, readable, the keys beside it and the whole screen a tap away', async () => {
    const page = await page_as({ ...phone, viewport: { width: 844, height: 390 } });
    const view = await shown(page);
    assert.ok(Math.round(view.rows) === 10 && Math.round(view.columns) === 37, `${view.rows} rows, ${view.columns} columns`);
    assert.ok(view.font >= 14, `text ${view.font} px high`);
    assert_all_written_cells_shown(view, '844x390');
    assert.ok(view.choice && view.choice.label === 'Whole screen' && view.choice.height >= 40, JSON.stringify(view.choice));
    await page.tap('#view-choice');
    const whole = await shown(page);
    assert.ok(Math.round(whole.rows) === 25 && Math.round(whole.columns) === 80, `${whole.rows} rows, ${whole.columns} columns`);
    assert_all_written_cells_shown(whole, '844x390, the whole screen');
  });

  it('keeps the whole screen, as before, on a tablet and on a desktop', async () => {
    for (const [what, options] of [['a tablet upright, 768x1024', { ...phone, viewport: { width: 768, height: 1024 } }],
                                   ['1280x800', { viewport: { width: 1280, height: 800 } }]]) {
      const page = await page_as(options);
      const view = await shown(page);
      assert.ok(Math.round(view.rows) === 25 && Math.round(view.columns) === 80, `${what}: ${view.rows} rows, ${view.columns} columns`);
      assert.equal(view.choice, null, `${what}: the choice is offered`);
      assert_all_written_cells_shown(view, what);
      assert_fits(await layout(page), what);
    }
  });
});
