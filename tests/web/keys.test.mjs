// KeyboardEvent to BIOS keystrokes, by letter and by position, and which
// keys the page keeps from the browser.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { bios_key } from '../../platform/web/keys.js';

// An event as the browser gives it; getModifierState answers for Caps Lock
// and AltGr.
function keydown(key, code, { shift = false, ctrl = false, alt = false, meta = false, caps = false, altgr = false } = {}) {
  return {
    key, code, shiftKey: shift, ctrlKey: ctrl, altKey: alt, metaKey: meta,
    getModifierState: (name) => (name === 'CapsLock' ? caps : name === 'AltGraph' ? altgr : false),
  };
}

const cases = [
  // [what, event, by_position, code, take]
  ['a letter', keydown('h', 'KeyH'), false, 0x68, true],
  ['a letter with Shift', keydown('H', 'KeyH', { shift: true }), false, 0x48, true],
  ['a letter, by position', keydown('h', 'KeyH'), true, 0x68, true],
  ['Caps Lock by position', keydown('H', 'KeyH', { caps: true }), true, 0x48, true],
  ['Caps Lock and Shift by position', keydown('h', 'KeyH', { caps: true, shift: true }), true, 0x68, true],
  ['AZERTY "q" at US A, by letter', keydown('q', 'KeyA'), false, 0x71, true],
  ['AZERTY "q" at US A, by position', keydown('q', 'KeyA'), true, 0x61, true],
  ['QWERTZ "z" at US Y, by position', keydown('z', 'KeyY'), true, 0x79, true],
  ['QWERTZ "y" at US Z, by position', keydown('y', 'KeyZ'), true, 0x7a, true],
  ['AZERTY "&" at US 1, by position', keydown('&', 'Digit1'), true, 0x31, true],
  ['a shifted symbol by position', keydown('?', 'Slash', { shift: true }), true, 0x3f, true],
  ['Space', keydown(' ', 'Space'), false, 0x20, true],
  ['Space by position', keydown(' ', 'Space'), true, 0x20, true],
  ['";", which folds to ESC', keydown(';', 'Semicolon'), false, 0x3b, true],
  ['Escape', keydown('Escape', 'Escape'), false, 0x1b, true],
  ['Enter', keydown('Enter', 'Enter'), false, 0x0d, true],
  ['Backspace', keydown('Backspace', 'Backspace'), false, 0x08, true],
  ['Tab keeps moving the focus', keydown('Tab', 'Tab'), false, 0x09, false],
  ['Ctrl+A', keydown('a', 'KeyA', { ctrl: true }), false, 0x01, false],
  ['Ctrl+W stays the browser\'s', keydown('w', 'KeyW', { ctrl: true }), false, 0x17, false],
  ['Ctrl+C copies', keydown('c', 'KeyC', { ctrl: true }), false, 0x03, false],
  ['Ctrl at US A by position', keydown('q', 'KeyA', { ctrl: true }), true, 0x01, false],
  ['Ctrl+digit', keydown('1', 'Digit1', { ctrl: true }), false, 0x00, false],
  ['Alt+letter', keydown('h', 'KeyH', { alt: true }), false, 0x00, false],
  ['Meta+letter', keydown('r', 'KeyR', { meta: true }), false, 0x00, false],
  ['AltGr character', keydown('@', 'KeyQ', { ctrl: true, alt: true, altgr: true }), false, 0x40, true],
  ['AltGr character by position', keydown('@', 'KeyQ', { ctrl: true, alt: true, altgr: true }), true, 0x40, true],
  ['a cursor key', keydown('ArrowUp', 'ArrowUp'), false, 0x00, false],
  ['F1', keydown('F1', 'F1'), false, 0x00, false],
  ['F5 still reloads', keydown('F5', 'F5'), true, 0x00, false],
  ['a character outside ASCII', keydown('é', 'Digit2'), false, 0x00, false],
  ['a numpad digit by position', keydown('7', 'Numpad7'), true, 0x37, true],
];

// The US keyboard's symbol keys as printed on their caps, row by row: each
// key's KeyboardEvent.code, then what the row types without and with Shift.
const us_symbol_rows = [
  [['Backquote', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0',
    'Minus', 'Equal'], '`1234567890-=', '~!@#$%^&*()_+'],
  [['BracketLeft', 'BracketRight', 'Backslash'], '[]\\', '{}|'],
  [['Semicolon', 'Quote'], ';\'', ':"'],
  [['Comma', 'Period', 'Slash'], ',./', '<>?'],
];

describe('keys by position: every US symbol key, plain and shifted', () => {
  for (const [codes, plain, shifted] of us_symbol_rows)
    codes.forEach((code, i) => {
      for (const [shift, typed] of [[false, plain[i]], [true, shifted[i]]])
        it(`${code}${shift ? ' with Shift' : ''} types "${typed}"`, () => {
          // The layout's own character there is none of the US ones.
          const event = keydown('\u00e9', code, { shift });
          assert.deepEqual(bios_key(event, true), { code: typed.charCodeAt(0), take: true });
        });
    });
});

describe('keys', () => {
  for (const [what, event, by_position, code, take] of cases)
    it(what, () => assert.deepEqual(bios_key(event, by_position), { code, take }));

  for (const key of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'Dead', 'Process'])
    it(`${key} alone is no keystroke`, () => assert.equal(bios_key(keydown(key, key), false), null));
});
