// The worklet's sound, rendered by the wasm module in Node, against the
// native build of the same stream (render_writes): the same write list at
// the same rate must give the same samples, bit for bit.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';

const site = process.env.VELDRAN_WEB_SITE;
const native = process.env.VELDRAN_RENDER_WRITES;
if (!site || !native)
  throw new Error('set VELDRAN_WEB_SITE (build/test/web, say) and VELDRAN_RENDER_WRITES (the native renderer)');

const quantum = 128;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `veldran-render-${process.pid}-`));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const module = await WebAssembly.compile(fs.readFileSync(path.join(site, 'veldran.wasm')));

// [quantum, frame, port, value]: each write is given before that quantum
// renders.  Everything the chip does: the routing, all three tones and both
// kinds of noise (one driven by tone 2), attenuation steps, divider 0 (1024)
// and 1023, writes sharing a frame, a frame that goes back (moved up to the
// one before), writes that come after their frame has rendered, and a
// register byte whose data byte arrives a quantum later.
function write_list(rate) {
  const second = rate;
  const list = [[0, 0, 0x61, 0x68]];
  for (const value of [0x9f, 0xbf, 0xdf, 0xff])
    list.push([0, 0, 0xc0, value]);
  const at = (seconds) => Math.round(seconds * second);
  const give = (seconds) => Math.max(0, Math.floor(at(seconds) / quantum) - 1);
  const note = (seconds, bytes) => { for (const value of bytes) list.push([give(seconds), at(seconds), 0xc0, value]); };
  note(0.01, [0x8e, 0x0f, 0x90]);                      // A 440 on tone 0
  note(0.1, [0xa0 | 0x0, 0x3f, 0xb4]);                 // tone 1, divider 1008, quieter
  note(0.2, [0xc0, 0x00, 0xd0]);                       // tone 2, divider 0: 1024
  note(0.3, [0xe4, 0xf2]);                             // white noise, rate 0
  note(0.4, [0xe7]);                                   // white noise from tone 2
  note(0.45, [0xc7, 0x01]);                            // tone 2 divider 23
  note(0.5, [0xe3, 0xf0]);                             // periodic noise
  note(0.6, [0x8f, 0x3f]);                             // tone 0 divider 1023
  for (let step = 0; step < 16; ++step)
    note(0.62 + step * 0.01, [0x90 | step]);           // every attenuation
  list.push([give(0.8), at(0.8), 0xc0, 0x85], [give(0.8), at(0.8) - 500, 0xc0, 0x02]);  // went back
  list.push([Math.floor(at(0.9) / quantum) + 3, at(0.9), 0xc0, 0x9f]);                   // late
  list.push([Math.floor(at(0.95) / quantum) + 1, at(0.95) + 10, 0xc0, 0x8a]);            // late, then
  list.push([Math.floor(at(0.95) / quantum) + 2, at(0.95) + 300, 0xc0, 0x05]);           // its data byte
  note(1.0, [0x90, 0xbf, 0xdf, 0xff]);
  list.push([give(1.1), at(1.1), 0x61, 0x08]);         // routed away: silent
  list.push([give(1.2), at(1.2), 0x61, 0x68]);
  note(1.3, [0x9f]);
  list.sort((a, b) => a[0] - b[0]);
  return { list, frames: at(1.5) + 77 };
}

function render_native(rate, list, frames) {
  const list_file = path.join(scratch, `writes-${rate}.txt`);
  const out_file = path.join(scratch, `native-${rate}.raw`);
  fs.writeFileSync(list_file, list.map((write) => write.join(' ')).join('\n') + '\n');
  const result = spawnSync(native, [String(rate), String(frames), list_file, out_file], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const bytes = fs.readFileSync(out_file);
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

async function render_wasm(rate, list, frames) {
  const refuse = () => { throw new Error('no program here'); };
  const { exports: wasm } = await WebAssembly.instantiate(module, {
    platform: { wait_key: refuse, exit_program: refuse, clock_ms: refuse, port_written: refuse },
  });
  wasm.__wasm_call_ctors();
  wasm.audio_start(rate);
  const out = new Int16Array(frames);
  let next = 0;
  for (let q = 0; q * quantum < frames; ++q) {
    for (; next < list.length && list[next][0] <= q; ++next)
      wasm.audio_write(list[next][1], list[next][2], list[next][3]);
    // The worklet's floats are the 16-bit samples over 32,768, exactly.
    const floats = new Float32Array(wasm.memory.buffer, wasm.audio_render(quantum), quantum);
    out.set(floats.subarray(0, Math.min(quantum, frames - q * quantum)).map((value) => value * 32768), q * quantum);
  }
  return { samples: out, late_writes: wasm.audio_late_writes() };
}

describe('wasm and native render the same samples', () => {
  for (const rate of [44100, 48000, 96000]) {
    it(`at ${rate} Hz`, async () => {
      const { list, frames } = write_list(rate);
      const expected = render_native(rate, list, frames);
      const { samples, late_writes } = await render_wasm(rate, list, frames);
      assert.equal(samples.length, expected.length);
      assert.ok(expected.some((sample) => Math.abs(sample) > 8000), 'the list sounds');
      assert.ok(late_writes >= 2, 'the late writes took the late path');
      const first = samples.findIndex((sample, i) => sample !== expected[i]);
      assert.equal(first, -1, `first difference at frame ${first}: wasm ${samples[first]}, native ${expected[first]}`);
    });
  }
});
