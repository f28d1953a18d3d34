// The MIDI mapping as the page runs it: the wasm module's own exports, in
// Node, bytes in, the keys they become and the notices out.  (The same
// mapping's octave arithmetic is checked against the program natively in
// midi_keys_test; here, that the page gets it whole.)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';

const site = process.env.VELDRAN_WEB_SITE;
if (!site)
  throw new Error('set VELDRAN_WEB_SITE (build/test/web, say)');
const module = await WebAssembly.compile(fs.readFileSync(path.join(site, 'veldran.wasm')));

async function fresh_mapping() {
  const never = () => { throw new Error('the program is not run here'); };
  const instance = await WebAssembly.instantiate(module, {
    platform: { wait_key: never, exit_program: never, clock_ms: () => 0, port_written: () => {} },
  });
  const x = instance.exports;
  x.__wasm_call_ctors();
  // Each step: MIDI bytes, or a string of keys typed on the keyboard.
  return (steps) => {
    let keys = '';
    const notices = [];
    for (const step of steps) {
      if (typeof step === 'string') {
        for (const key of step)
          x.midi_hear_key(key.charCodeAt(0));
        continue;
      }
      for (const byte of step) {
        const count = x.midi_byte(byte);
        keys += String.fromCharCode(...new Uint8Array(x.memory.buffer, x.midi_key_codes(), count));
        const notice = new Uint8Array(x.memory.buffer, x.midi_notice(), 80);
        if (notice[0] !== 0)
          notices.push(String.fromCharCode(...notice.subarray(0, notice.indexOf(0))));
      }
    }
    return { keys, notices };
  };
}

describe('the MIDI mapping in the wasm module', () => {
  const cases = [
    ['A4 is H', [[0x90, 69, 100]], 'H', []],
    ['A5 from octave 0: X, then H; its release', [[0x90, 81, 100], [0x80, 81, 64]], 'XH ', []],
    ['C#5 takes W an octave up', [[0x90, 73, 100]], 'XW', []],
    ['velocity 0 in running status across a clock byte', [[0x93, 69, 100, 69, 0xf8, 0]], 'H ', []],
    ['the release of a replaced note is nothing', [[0x90, 69, 100, 0x90, 71, 100, 0x80, 69, 0]], 'HJ', []],
    ['system exclusive in the middle is skipped', [[0x90, 69, 100, 0xf0, 0x7e, 71, 100, 0xf7, 0x90, 71, 100]], 'HJ', []],
    ['typed octave keys are followed', ['xX', [0x90, 69, 100]], 'ZZH', []],
    ['a typed note replaces the MIDI one', [[0x90, 69, 100], 'g', [0x80, 69, 0]], 'H', []],
    ['out of reach, told once', [[0x90, 20, 100, 0x90, 21, 100, 0x90, 111, 100]], '',
     ['G#0 is below the lowest note VELDRAN plays', 'D#8 is above the highest note VELDRAN plays']],
    ['below A2, as typed, told once', [[0x90, 44, 100, 0x90, 43, 100]], 'ZZYG',
     ["G#2 sounds as A2, the chip's lowest note"]],
  ];
  for (const [name, steps, keys, notices] of cases) {
    it(name, async () => {
      const play = await fresh_mapping();
      assert.deepEqual(play(steps), { keys, notices });
    });
  }
});
