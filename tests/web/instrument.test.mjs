// The page as an instrument, in chromium: the on-screen keys laid out as a
// piano and named by their notes, lit by what sounds however it was
// played, a finger sliding across them, hold to play, only music in the
// take, the focus left where the user put it, and a bar that never moves.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { decode_take } from '../../platform/web/take.js';
import { launch_browser, read_vgm, running, saved_in_page, serve } from './support.mjs';

const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const desktop = { viewport: { width: 1280, height: 800 } };
const upright = { ...phone, viewport: { width: 390, height: 844 } };
const sideways = { ...phone, viewport: { width: 844, height: 390 } };
// Each sharp and the two naturals it sits between.
const sharps = [['W', 'A', 'S'], ['E', 'S', 'D'], ['T', 'F', 'G'], ['Y', 'G', 'H'], ['U', 'H', 'J']];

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

async function page_as(options, address = server.url) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  contexts.push(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address);
  await running(page);
  page.errors = errors;
  return page;
}

// Every on-screen key: its box, its text, whether it is lit, its colour.
function key_boxes(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#keys button')].map((button) => [
    button.dataset.k,
    { ...button.getBoundingClientRect().toJSON(), text: button.textContent, lit: button.classList.contains('lit'),
      background: getComputedStyle(button).backgroundColor },
  ])));
}

async function lit_keys(page) {
  return Object.entries(await key_boxes(page)).filter(([, key]) => key.lit).map(([name]) => name);
}

// The chip writes after start-up, from the VGM the page saves.
async function played(page) {
  return read_vgm((await saved_in_page(page, '#save-vgm')).bytes).writes.slice(4).map((w) => w.value);
}

// The take as the page would share it now: [code, ...].
async function take_codes(page) {
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('sheet').open);
  const link = await page.inputValue('#link');
  await page.click('#close');
  return decode_take(link.slice(link.indexOf('#') + 1)).map((key) => key.code);
}

// WCAG's relative luminance of "rgb(r, g, b)", and the contrast of two.
function luminance(colour) {
  const [r, g, b] = colour.match(/\d+/g).slice(0, 3).map((value) => {
    const c = Number(value) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);

async function centre(page, name) {
  const box = await page.locator(`#keys button[data-k="${name}"]`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('the on-screen keys', () => {
  for (const [what, options, least] of [['a desktop', desktop, 0], ['a phone upright', upright, 44],
                                        ['a phone on its side', sideways, 44], ['a small phone', { ...phone, viewport: { width: 320, height: 568 } }, 44]])
    it(`sit as a piano's on ${what}, each sharp over the gap between its naturals`, async () => {
      const page = await page_as(options);
      if (!options.hasTouch)
        await page.check('#show-keys');
      const boxes = await key_boxes(page);
      for (const [sharp, left, right] of sharps) {
        const [s, l, r] = [boxes[sharp], boxes[left], boxes[right]];
        assert.ok(Math.abs(l.top - r.top) < 1, `${left} and ${right} in one row`);
        assert.ok(s.bottom <= l.top + 1 && s.top < l.top, `${sharp} above ${left}`);
        const gap = (l.right + r.left) / 2;
        assert.ok(Math.abs(s.x + s.width / 2 - gap) < 1, `${sharp}'s centre at ${s.x + s.width / 2}, the gap between ${left} and ${right} at ${gap}`);
      }
      // No sharp between E and F, nor between B and c.
      for (const [left, right] of [['D', 'F'], ['J', 'K']])
        if (Math.abs(boxes[left].top - boxes[right].top) < 1)
          for (const [sharp] of sharps) {
            const x = boxes[sharp].x + boxes[sharp].width / 2;
            assert.ok(!(x > boxes[left].right - 1 && x < boxes[right].left + 1 && boxes[sharp].bottom <= boxes[left].top + 1),
                      `${sharp} over the gap between ${left} and ${right}`);
          }
      for (const [name, box] of Object.entries(boxes))
        assert.ok(box.width >= least && box.height >= least, `${what}: ${name} is ${box.width}x${box.height}`);
      const page_colour = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.ok(contrast(boxes.W.background, boxes.A.background) >= 3, `sharps ${boxes.W.background} on naturals ${boxes.A.background}`);
      assert.ok(contrast(boxes.W.background, page_colour) >= 3, `sharps ${boxes.W.background} on the page`);
      assert.deepEqual(page.errors, []);
    });

  it('name each key by its letter and the note it plays at the octave in force, as the module names them', async () => {
    const page = await page_as(upright);
    // The names a screen reader gives the keys, which are what they show.
    const names = async () => Object.fromEntries((await page.locator('#keys').ariaSnapshot()).split('\n')
      .map((line) => /button "(.+)"/.exec(line)).filter(Boolean).map(([, name]) => [name.split(' ')[0], name]));
    const at_start = await names();
    assert.deepEqual([at_start.A, at_start.W, at_start.H, at_start.U, at_start.L, at_start.Z, at_start.SPACE],
                     ['A · C4', 'W · C#4', 'H · A4', 'U · A#4', 'L · D5', 'Z · lower', 'SPACE']);
    await page.keyboard.press('x');
    const higher = await names();
    assert.deepEqual([higher.A, higher.H, higher.L], ['A · C5', 'H · A5', 'L · D6']);
    // Three octaves down the chip holds its longest period: every key
    // plays the same lowest note, and says so.
    for (const key of 'zzzz')
      await page.keyboard.press(key);
    const lowest = await names();
    assert.deepEqual([lowest.A, lowest.H, lowest.L], ['A · A2', 'H · A2', 'L · A2']);
  });

  // [what, how to play it, the key lit after]
  const lighting = [
    ['a typed key', async (page) => page.keyboard.press('h'), ['H']],
    ['a key typed with Shift', async (page) => page.keyboard.press('Shift+T'), ['T']],
    ['a tapped key', async (page) => page.tap('#keys button[data-k="J"]'), ['J']],
    ['a note replaced by another', async (page) => { await page.keyboard.press('h'); await page.keyboard.press('w'); }, ['W']],
    ['a note and then SPACE', async (page) => { await page.keyboard.press('h'); await page.keyboard.press(' '); }, []],
    ['a tapped note and a tapped SPACE', async (page) => {
      await page.tap('#keys button[data-k="H"]');
      await page.tap('#keys button[data-k="SPACE"]');
    }, []],
    ['a note, then the octave moved', async (page) => { await page.keyboard.press('h'); await page.keyboard.press('x'); }, ['H']],
    ['a key that is no note', async (page) => page.keyboard.press('q'), []],
  ];
  for (const [what, play, lit] of lighting)
    it(`light while they sound: ${what}`, async () => {
      const page = await page_as(upright);
      assert.deepEqual(await lit_keys(page), []);
      await play(page);
      assert.deepEqual(await lit_keys(page), lit);
    });

  it('light for notes that come from elsewhere than a key: a link\'s take', async () => {
    // h after 100 ms, j 300 ms later.
    const link = `${server.url}#${Buffer.from([1, 2, 100, 0x68, 0xac, 0x02, 0x6a]).toString('base64url')}`;
    const page = await page_as(upright, link);
    await page.click('#play-take');
    await page.waitForFunction(() => document.querySelector('#keys button[data-k="H"]').classList.contains('lit'));
    await page.waitForFunction(() => document.querySelector('#keys button[data-k="J"]').classList.contains('lit'));
    assert.deepEqual(await lit_keys(page), ['J']);
  });

  it('play each key a finger slides onto, and a second finger on its own', async () => {
    const page = await page_as(upright);
    const session = await page.context().newCDPSession(page);
    const [a, s, d, h] = [await centre(page, 'A'), await centre(page, 'S'), await centre(page, 'D'), await centre(page, 'H')];
    const touches = [
      { type: 'touchStart', touchPoints: [{ ...a, id: 1 }] },
      { type: 'touchMove', touchPoints: [{ x: (a.x + s.x) / 2 - 10, y: a.y, id: 1 }] },
      { type: 'touchMove', touchPoints: [{ ...s, id: 1 }] },
      { type: 'touchMove', touchPoints: [{ x: s.x + 5, y: s.y, id: 1 }] },
      { type: 'touchMove', touchPoints: [{ ...d, id: 1 }] },
    ];
    // Moves go to the page a frame at a time.
    for (const touch of touches) {
      await session.send('Input.dispatchTouchEvent', touch);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    }
    assert.deepEqual(await lit_keys(page), ['D']);
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...d, id: 1 }, { ...h, id: 2 }] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    // A (0x8c 0x1a), S (0x8d 0x17), D (0x83 0x15), then H: each once.
    assert.deepEqual(await played(page), [0x8c, 0x1a, 0x90, 0x8d, 0x17, 0x90, 0x83, 0x15, 0x90, 0x8e, 0x0f, 0x90]);
    assert.deepEqual(await lit_keys(page), ['H']);
  });

  it('play each key the mouse slides onto with its button down, and none once it is up', async () => {
    const page = await page_as(desktop);
    await page.check('#show-keys');
    const [g, h, j] = [await centre(page, 'G'), await centre(page, 'H'), await centre(page, 'J')];
    await page.mouse.move(g.x, g.y);
    await page.mouse.down();
    await page.mouse.move(h.x, h.y, { steps: 4 });
    await page.mouse.up();
    await page.mouse.move(j.x, j.y, { steps: 4 });
    // G (divider 285: 0x8d 0x11), H.
    assert.deepEqual(await played(page), [0x8d, 0x11, 0x90, 0x8e, 0x0f, 0x90]);
  });
});

describe('hold to play', () => {
  it('silences the note when its key is released, not when a key it replaced is, and is remembered', async () => {
    const page = await page_as(desktop);
    await page.keyboard.down('h');
    await page.keyboard.up('h');
    assert.deepEqual(await lit_keys(page), ['H'], 'off: the note sounds on after its key is released');
    await page.check('#hold');
    await page.keyboard.down('j');
    await page.keyboard.down('k');
    await page.keyboard.up('j');
    assert.equal(await page.textContent('#note'), 'C5 522.7 Hz', 'the release of a replaced note changes nothing');
    await page.keyboard.up('k');
    assert.equal(await page.textContent('#note'), 'silent');
    // Z and X are no notes: their release leaves the note alone.
    await page.keyboard.down('h');
    await page.keyboard.press('x');
    assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
    await page.keyboard.up('h');
    assert.deepEqual(await played(page), [0x8e, 0x0f, 0x90, 0x83, 0x0e, 0x90, 0x86, 0x0d, 0x90, 0x9f, 0x8e, 0x0f, 0x90, 0x9f]);
    await page.reload();
    await running(page);
    assert.equal(await page.isChecked('#hold'), true);
  });

  it('silences a touch key when its finger lifts, once the last finger lifts', async () => {
    const page = await page_as(upright);
    await page.evaluate(() => { localStorage.setItem('veldran.hold', 'on'); });
    await page.reload();
    await running(page);
    const session = await page.context().newCDPSession(page);
    const [h, l] = [await centre(page, 'H'), await centre(page, 'L')];
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...h, id: 1 }] });
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...h, id: 1 }, { ...l, id: 2 }] });
    // The first finger alone: the second lifts.
    await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ ...h, id: 1 }] });
    assert.equal(await page.textContent('#note'), 'D5 588.7 Hz');
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.equal(await page.textContent('#note'), 'silent');
    assert.deepEqual(await lit_keys(page), []);
  });
});

describe('only music in the take', () => {
  it('keeps navigation keys, shortcuts and keys typed into a control from the program', async () => {
    const page = await page_as(desktop);
    for (const key of ['Tab', 'Shift+Tab', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'PageDown', 'PageUp', 'Home', 'End',
                       'F2', 'Control+a', 'Control+c', 'Alt+h', 'Meta+h', 'Control+Shift+h'])
      await page.keyboard.press(key);
    await page.evaluate(() => document.activeElement.blur && document.activeElement.blur());
    await page.keyboard.press('h');
    assert.deepEqual(await take_codes(page), [0x68]);
    // In the link's sheet: selecting, copying, typing.
    await page.click('#share');
    await page.focus('#link');
    for (const key of ['Control+a', 'Control+c', 'j', 'Space', 'Escape'])
      await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => document.getElementById('sheet').open), false, 'ESC closed the sheet');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', 'ESC in the sheet did not end the program');
    assert.deepEqual(await take_codes(page), [0x68]);
    // The radio group keeps its keys.
    await page.focus('input[value="letter"]');
    for (const key of ['ArrowRight', 'ArrowLeft', 'h', 'Space'])
      await page.keyboard.press(key);
    assert.deepEqual(await take_codes(page), [0x68]);
    assert.deepEqual(page.errors, []);
  });
});

describe('ESC', () => {
  it('closes the open settings or the link\'s sheet and leaves the program running; then ends it', async () => {
    const page = await page_as(upright);
    await page.keyboard.press('h');
    for (const opener of ['#more', '#share']) {
      await page.click(opener);
      await page.keyboard.press('Escape');
      assert.deepEqual(await page.evaluate(() => [Boolean(document.querySelector(':popover-open')), document.getElementById('sheet').open,
                                                  document.body.dataset.state]), [false, false, 'running'], opener);
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
  });
});

describe('the focus', () => {
  it('stays where the user put it: arrows move through the key choice, and the keyboard plays beside a button', async () => {
    const page = await page_as(desktop);
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.value || document.activeElement.tagName);
    await page.focus('input[value="letter"]');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(), 'position');
    assert.equal(await page.isChecked('input[value="position"]'), true);
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focused(), 'letter', 'the second arrow stayed in the group');
    assert.equal(await page.isChecked('input[value="letter"]'), true);
    // Tab to Share: a note key still plays, and the focus stays there.
    await page.focus('#share');
    await page.keyboard.press('h');
    assert.equal(await page.textContent('#note'), 'A4 440.4 Hz');
    assert.equal(await focused(), 'share');
    // A click on a checkbox works it and leaves the focus where it was.
    await page.evaluate(() => document.activeElement.blur());
    await page.click('#hold');
    assert.equal(await page.isChecked('#hold'), true);
    assert.equal(await focused(), 'BODY');
    await page.keyboard.press(' ');
    assert.equal(await page.textContent('#note'), 'silent');
  });
});

describe('the bar', () => {
  // Every control, line and key's box, to the pixel.
  function controls(page) {
    return page.evaluate(() => [...document.querySelectorAll('button, input, label, #note, #screen, legend')]
      .filter((element) => element.offsetParent !== null && !element.closest('dialog, [popover]:popover-open'))
      .map((element) => `${element.id || element.dataset.k || element.textContent.trim().slice(0, 20)} ${JSON.stringify(element.getBoundingClientRect().toJSON())}`));
  }

  for (const [what, options] of [['1280x800', desktop], ['390x844', upright]])
    it(`moves nothing at ${what} when Share, Save or a message appears`, async () => {
      const page = await page_as(options);
      // What moved, named, from the first frame after the page settled.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.evaluate(() => {
        window.shifts = [];
        const name = (node) => (node ? `${node.nodeName} ${node.id || node.parentNode?.id || node.parentNode?.dataset?.k || ''}` : '?');
        new PerformanceObserver((list) => window.shifts.push(...list.getEntries().map((entry) =>
          `${entry.value} ${entry.sources.map((source) => name(source.node)).join(', ')}`)))
          .observe({ type: 'layout-shift' });
      });
      const at_first = await controls(page);
      await page.click('#share');
      assert.match(await page.textContent('#notice'), /the take is empty/);
      assert.deepEqual(await controls(page), at_first, 'the message moved something');
      await page.keyboard.press('h');
      assert.equal(await page.textContent('#notice'), '', 'the message went at the next key');
      assert.deepEqual(await controls(page), at_first);
      await page.click('#share');
      assert.equal(await page.evaluate(() => document.getElementById('sheet').open), true);
      assert.deepEqual(await controls(page), at_first, 'the link moved something');
      await page.click('#close');
      assert.ok((await page.textContent('#notice')).length > 0);
      assert.deepEqual(await controls(page), at_first);
      await saved_in_page(page, '#save-wav');
      await saved_in_page(page, '#save-vgm');
      await page.evaluate(() => document.getElementById('notice').textContent = 'This take is too long for a link (8000 characters at most); Save VGM keeps it whole.');
      assert.deepEqual(await controls(page), at_first, 'a long message moved something');
      assert.deepEqual(await page.evaluate(() => window.shifts), []);
    });

  it('shows the link to the take as it is now, and a notice that matches it', async () => {
    const page = await page_as(desktop);
    await page.keyboard.press('h');
    assert.deepEqual(await take_codes(page), [0x68]);
    await page.keyboard.press('j');
    assert.equal(await page.textContent('#notice'), '', 'the notice about the last link went at the next key');
    assert.deepEqual(await take_codes(page), [0x68, 0x6a]);
  });
});
