// The page: runs the keyboard program (veldran.wasm: player/, sound/ and
// screen/ on the emulated PCjr) and carries what crosses its edge: keys in,
// the text screen out, port writes to the AudioWorklet (audio.js), saved
// recordings to downloads.  Nothing of the machine is computed here.
import { bios_key } from './keys.js';

const screen = document.getElementById('screen');
const cursor = document.getElementById('cursor');
const display = document.getElementById('display');
const bar = document.getElementById('bar');
const notice = document.getElementById('notice');
const again = document.getElementById('again');
const choice_key = 'veldran.keys';

const wasm_module = fetch('veldran.wasm')
  .then((response) => {
    if (!response.ok)
      throw new Error(`veldran.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

function say(text) {
  notice.textContent = text;
}

// Thrown by exit_program: the program's stack goes with it.
class program_ended extends Error {}

// ---- The program -------------------------------------------------------

let program = null;
// Keys pressed before the program first waits for one.
const early_keys = [];

async function start_program() {
  const run = {
    exports: null,
    started_at: 0,      // performance.now() when the program started
    clock: 0,           // ms since then of the key being handled
    queued: [],         // keys that came while the program was busy
    sleeping: false,    // unwound inside wait_key
    rewinding: false,
    unwind: 0,          // where asyncify keeps the unwound stack
    key: 0,
    writes: [],         // port, value, time: since the program last waited
    ended: false,
    drawn: -1,
  };
  const imports = {
    platform: {
      wait_key() {
        const x = run.exports;
        if (run.rewinding) {
          x.asyncify_stop_rewind();
          run.rewinding = false;
          return run.key;
        }
        if (run.queued.length > 0) {
          const next = run.queued.shift();
          run.clock = Math.max(run.clock, next.time);
          return next.code;
        }
        run.unwind = x.unwind_data();
        x.asyncify_start_unwind(run.unwind);
        run.sleeping = true;
        return 0;
      },
      exit_program() {
        throw new program_ended();
      },
      clock_ms: () => run.clock,
      port_written(port, value, time) {
        run.writes.push(port, value, time);
      },
    },
  };
  const instance = await WebAssembly.instantiate(await wasm_module, imports);
  run.exports = instance.exports;
  run.exports.__wasm_call_ctors();
  program = run;
  run.queued = early_keys.splice(0);
  document.body.dataset.state = 'running';
  again.hidden = true;
  run.started_at = performance.now();
  run.started_on = new Date();
  run.exports.program_start();
  proceed(run);
}

// Runs the program until it waits for a key or ends.
function proceed(run) {
  try {
    run.exports.program_run();
  } catch (error) {
    if (!(error instanceof program_ended))
      throw error;
    run.ended = true;
    run.sleeping = false;
  }
  if (run.sleeping)
    run.exports.asyncify_stop_unwind();
  send_writes(run);
  draw(run);
  if (run.ended) {
    document.body.dataset.state = 'ended';
    again.hidden = false;
  }
}

function deliver(run, code, event_time) {
  if (run.ended)
    return;
  const time = Math.max(0, event_time - run.started_at);
  if (!run.sleeping) {
    run.queued.push({ code, time });
    return;
  }
  run.sleeping = false;
  run.key = code;
  run.clock = Math.max(run.clock, time);
  run.exports.asyncify_start_rewind(run.unwind);
  run.rewinding = true;
  proceed(run);
}

// ---- The screen ----------------------------------------------------------

const text = new TextDecoder('ascii');

function draw(run) {
  const x = run.exports;
  const generation = x.screen_generation();
  if (generation === run.drawn)
    return;
  run.drawn = generation;
  screen.textContent = text.decode(new Uint8Array(x.memory.buffer, x.screen_lines(), 25 * 81 - 1));
  const row = x.cursor_row();
  const column = x.cursor_column();
  cursor.style.transform = `translate(${column}ch, ${row * 1.2 + 1.0}em)`;
  cursor.dataset.row = row;
  cursor.dataset.column = column;
  if (performance.getEntriesByName('first screen').length === 0)
    performance.mark('first screen');
}

// The 80x25 screen as large as the window allows below the bar.
function fit() {
  display.style.fontSize = '100px';
  const box = screen.getBoundingClientRect();
  const room_width = window.innerWidth * 0.98;
  const room_height = window.innerHeight - bar.getBoundingClientRect().height - 8;
  const size = Math.max(4, Math.min((100 * room_width) / box.width, (100 * room_height) / box.height));
  display.style.fontSize = `${size.toFixed(2)}px`;
}

// ---- Sound -------------------------------------------------------------

const audio = { context: null, node: null, lead: 0, pending: [], starting: false };

// On the first key or click, as browsers require.  When sound cannot start
// the page says so and the program plays on silently.
function start_audio() {
  if (audio.starting) {
    if (audio.context && audio.context.state === 'suspended')
      audio.context.resume();
    return;
  }
  audio.starting = true;
  open_audio().catch((error) => say(`No sound: ${error.message}`));
}

async function open_audio() {
  if (typeof AudioContext !== 'function' || typeof AudioWorkletNode !== 'function')
    throw new Error('this browser has no AudioWorklet');
  const context = new AudioContext({ latencyHint: 'interactive' });
  audio.context = context;
  const module = await wasm_module;
  await context.audioWorklet.addModule('audio.js');
  const node = new AudioWorkletNode(context, 'veldran-sound', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { module },
  });
  node.connect(context.destination);
  // The audio thread renders a device buffer's worth of quanta at a time
  // (baseLatency) and reads its messages only between such bursts, so a
  // write must also lead by that much to find its frame unrendered.
  const quanta_lead = program ? program.exports.audio_lead() : 128;
  audio.lead = quanta_lead + Math.ceil((context.baseLatency || 0) * context.sampleRate);
  audio.node = node;
  flush_audio();
  if (context.state !== 'running') {
    await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 1000))]);
    if (context.state !== 'running')
      say('No sound yet: the browser has not let it start. Press a key or click to try again.');
  }
  context.onstatechange = () => {
    if (context.state === 'running' && notice.textContent.startsWith('No sound yet'))
      say('');
  };
}

// Each write goes to the frame that is one lead behind the stream's render
// position at the time of the key event that caused it, so the writes keep
// the key events' spacing.  The worklet moves a frame that went back up to
// the one before it.
function send_writes(run) {
  const writes = run.writes;
  for (let i = 0; i < writes.length; i += 3)
    audio.pending.push(writes[i], writes[i + 1], run.started_at + writes[i + 2]);
  run.writes = [];
  flush_audio();
}

function flush_audio() {
  if (!audio.node || audio.pending.length === 0)
    return;
  const context = audio.context;
  const rate = context.sampleRate;
  const now = performance.now();
  const render_position = context.currentTime * rate;
  const message = [];
  for (let i = 0; i < audio.pending.length; i += 3) {
    const age = ((now - audio.pending[i + 2]) * rate) / 1000;
    message.push(Math.max(0, Math.round(render_position + audio.lead - age)), audio.pending[i], audio.pending[i + 1]);
  }
  audio.pending = [];
  audio.node.port.postMessage({ writes: message });
}

// ---- Recordings ----------------------------------------------------------

function save(kind) {
  const run = program;
  if (!run)
    return;
  const x = run.exports;
  const end = run.ended ? run.clock : Math.max(run.clock, performance.now() - run.started_at);
  const rate = audio.context ? audio.context.sampleRate : 48000;
  const size = kind === 'wav' ? x.save_wav_file(rate, end) : x.save_vgm_file(end, run.started_on.getFullYear(), run.started_on.getMonth() + 1, run.started_on.getDate());
  if (size === 0) {
    say(`Cannot save the ${kind.toUpperCase()}: the page ran out of memory.`);
    return;
  }
  const bytes = new Uint8Array(x.memory.buffer, x.saved_bytes(), size).slice();
  const url = URL.createObjectURL(new Blob([bytes], { type: kind === 'wav' ? 'audio/wav' : 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `veldran.${kind}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---- Events --------------------------------------------------------------

function by_position() {
  return document.querySelector('input[name="keys"]:checked').value === 'position';
}

function remember_choice() {
  try {
    localStorage.setItem(choice_key, by_position() ? 'position' : 'letter');
  } catch {
    // Storage refused (private mode): the choice lasts for this page only.
  }
}

function restore_choice() {
  let saved = null;
  try {
    saved = localStorage.getItem(choice_key);
  } catch {
    saved = null;
  }
  const radio = document.querySelector(`input[name="keys"][value="${saved === 'position' ? 'position' : 'letter'}"]`);
  radio.checked = true;
}

function on_key(event) {
  if (event.isComposing)
    return;
  // A focused control keeps the keys that work it.
  const control = event.target instanceof HTMLElement && event.target.closest('button, input, select, textarea');
  if (control && (event.key === ' ' || event.key === 'Enter'))
    return;
  if (event.key !== 'Escape')
    start_audio();
  const key = bios_key(event, by_position());
  if (!key)
    return;
  if (key.take)
    event.preventDefault();
  if (program)
    deliver(program, key.code, event.timeStamp);
  else
    early_keys.push({ code: key.code, time: 0 });
}

window.addEventListener('keydown', on_key);
window.addEventListener('pointerdown', start_audio);
window.addEventListener('resize', fit);
for (const radio of document.querySelectorAll('input[name="keys"]'))
  radio.addEventListener('change', () => {
    remember_choice();
    radio.blur();
  });
for (const [id, kind] of [['save-wav', 'wav'], ['save-vgm', 'vgm']])
  document.getElementById(id).addEventListener('click', (event) => {
    save(kind);
    event.currentTarget.blur();
  });
again.addEventListener('click', () => {
  if (audio.node)
    audio.node.port.postMessage({ restart: true });
  audio.pending = [];
  start_program();
});

// For measurements and tests: the sound's context and worklet node.
window.veldran = { audio };

restore_choice();
fit();
start_program().catch((error) => say(`VELDRAN cannot start: ${error.message}`));
