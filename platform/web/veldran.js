// The page: runs the keyboard program (veldran.wasm: player/, sound/ and
// screen/ on the emulated PCjr) and carries what crosses its edge: keys (the
// keyboard's and the on-screen ones) in, the text screen and the name of
// the note sounding out, port writes to the AudioWorklet (audio.js), saved
// recordings to downloads.  Nothing of the machine is computed here.
import { bios_key } from './keys.js';
import { start_midi } from './midi.js';
import { decode_take, encode_take, longest_link } from './take.js';

const element = (id) => document.getElementById(id);
const screen = element('screen');
const cursor = element('cursor');
const view = element('view');
const display = element('display');
const notice = element('notice');
const note = element('note');
const end = element('end');
const again = element('again');
const show_keys = element('show-keys');
const play_take = element('play-take');
const take_refused = element('take-refused');
const link_box = element('link');
const view_choice = element('view-choice');
const choice_key = 'veldran.keys';
const view_key = 'veldran.view';

const wasm_module = fetch('veldran.wasm')
  .then((response) => {
    if (!response.ok)
      throw new Error(`veldran.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

// The worklet's code, fetched with the page's other files rather than at
// the first key, so that a page open while a new build arrives never runs
// the new worklet against its own module.
const worklet_url = fetch('audio.js')
  .then((response) => {
    if (!response.ok)
      throw new Error(`audio.js: ${response.status} ${response.statusText}`);
    return response.blob();
  })
  .then((code) => URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
worklet_url.catch(() => {});

function say(text) {
  notice.textContent = text;
}

// Thrown by exit_program: the program's stack goes with it.
class program_ended extends Error {}

// ---- The program -------------------------------------------------------

let program = null;
// Keys pressed while no program runs yet (at first load, or while it starts
// again): the new run takes them at its start.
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
    take: [],           // code, time: every key the program was given
  };
  // The one way a key reaches the program, so the take holds what it got.
  const given = (code) => {
    run.take.push({ code, time: run.clock });
    return code;
  };
  const imports = {
    platform: {
      wait_key() {
        const x = run.exports;
        if (run.rewinding) {
          x.asyncify_stop_rewind();
          run.rewinding = false;
          return given(run.key);
        }
        if (run.queued.length > 0) {
          const next = run.queued.shift();
          run.clock = Math.max(run.clock, next.time);
          return given(next.code);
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
  make_save_buttons(run.exports);
  program = run;
  run.queued = early_keys.splice(0);
  for (const key of run.queued)
    run.exports.midi_hear_key(key.code);
  document.body.dataset.state = 'running';
  end.hidden = true;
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
  show_note(run);
  if (run.ended) {
    document.body.dataset.state = 'ended';
    end.hidden = false;
    // Enter (or a tap) starts it again.
    again.focus();
  }
}

// A MIDI input's keys have been counted by its mapping already; every other
// key is told to it, so that it knows the octave.
function deliver(run, code, event_time, from_midi = false) {
  if (run.ended)
    return;
  if (!from_midi)
    run.exports.midi_hear_key(code);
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
  cursor.style.setProperty('--row', row);
  cursor.style.setProperty('--column', column);
  cursor.dataset.row = row;
  cursor.dataset.column = column;
  display.style.setProperty('--rows-in-use', x.rows_in_use());
  display.style.setProperty('--columns-in-use', x.columns_in_use());
  if (performance.getEntriesByName('first screen').length === 0)
    performance.mark('first screen');
}

// What the fixed screen cannot say: the note the first tone channel plays,
// named by the module as the terminal names it (ESC silences it before the
// end).  Set only when it changes: the line is a live region, and a screen
// reader says each new note once.
function show_note(run) {
  const x = run.exports;
  const at = x.note_name();
  const bytes = new Uint8Array(x.memory.buffer, at, x.memory.buffer.byteLength - at);
  const name = text.decode(bytes.subarray(0, bytes.indexOf(0)));
  if (note.textContent !== name)
    note.textContent = name;
}

// The screen (all of it, or upright the part in use) as large as its room
// allows.  The room (#view) is sized by the layout alone and clips what it
// holds, so nothing measured here can widen the page; the screen's size at
// the current font gives its shape.  Upright, the room is as high as the
// screen, which may take whatever height the rows below it leave.
function fit() {
  for (let pass = 0; pass < 2; ++pass) {
    const room = view.getBoundingClientRect();
    const room_width = room.width;
    let room_height = room.height;
    if (getComputedStyle(document.body).getPropertyValue('--part').trim() === '1') {
      // The gap the layout leaves above the keys, less what overflows.
      const keys = element('keys');
      const bar = element('bar');
      const below = (keys.offsetHeight > 0 ? keys : bar).getBoundingClientRect().top;
      room_height += below - element('status').getBoundingClientRect().bottom +
                     document.documentElement.clientHeight - bar.getBoundingClientRect().bottom;
    }
    const size = parseFloat(getComputedStyle(display).fontSize);
    const box = screen.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || room_width === 0 || room_height === 0)
      return;
    const fitting = Math.min((size * room_width) / box.width, (size * room_height) / box.height);
    display.style.fontSize = `${Math.max(2, Math.floor(fitting * 100) / 100)}px`;
  }
}
// ---- Sound -------------------------------------------------------------

const audio = { context: null, node: null, ring: null, jump: 0, pending: [], opened: null, asked: false };
const ring_records = 256;

// Made at load, suspended where the browser wants a gesture first, so that
// the first key or click has only to resume it.  When sound cannot start
// the page says so at that key and the program plays on silently.
function start_audio() {
  const context = audio.context;
  if (context && context.state === 'suspended')
    context.resume();
  if (audio.asked)
    return;
  audio.asked = true;
  audio.opened.then(async () => {
    if (context.state !== 'running') {
      await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 1000))]);
      if (context.state !== 'running')
        say(sound_allowed(context) ? no_output_device : not_allowed_yet);
    }
  }).catch((error) => say(`No sound: ${error.message}`));
}

async function open_audio() {
  // Served over plain http from elsewhere (a phone on the local network,
  // say) the browser gives the page no worklet, only a context without one.
  if (!window.isSecureContext)
    throw new Error('the browser runs sound worklets only for pages from https:// addresses or this computer');
  if (typeof AudioContext !== 'function' || typeof AudioWorkletNode !== 'function')
    throw new Error('this browser has no AudioWorklet');
  const context = new AudioContext({ latencyHint: 'interactive' });
  audio.context = context;
  // Shared memory needs a cross-origin isolated page (serve.py's headers,
  // or the service worker's from the second load on).
  const ring = window.crossOriginIsolated ? new SharedArrayBuffer(16 + 24 * ring_records) : null;
  const module = await wasm_module;
  await context.audioWorklet.addModule(await worklet_url);
  const node = new AudioWorkletNode(context, 'veldran-sound', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { module, ring },
  });
  node.port.onmessage = (event) => { audio.jump = event.data.jump || audio.jump; };
  node.connect(context.destination);
  audio.ring = ring && [new Int32Array(ring, 0, 3), new Float64Array(ring, 16)];
  audio.node = node;
  flush_audio();
  // A device that fails later (Chromium tells of it; Firefox does not).
  context.addEventListener('error', () => say(no_output_device));
  context.onstatechange = () => {
    if (context.state === 'running' && notice.textContent.startsWith('No sound'))
      say('');
  };
}

const no_output_device = 'No sound: no sound output device was found; playing goes on silently.';
const not_allowed_yet = 'No sound yet: the browser has not let it start. Press a key or click to try again.';

// Whether the browser's autoplay rules let this context start: asked where
// the browser answers (Firefox's navigator.getAutoplayPolicy), else taken
// from the page's user activation, after which every browser lets sound
// start.  A context that may start and still does not has nowhere to play
// (Firefox without an output device keeps it suspended and never settles
// resume()); one that may not waits for a key or a click the browser counts.
function sound_allowed(context) {
  if (typeof navigator.getAutoplayPolicy === 'function')
    return navigator.getAutoplayPolicy(context) === 'allowed';
  return Boolean(navigator.userActivation && navigator.userActivation.hasBeenActive);
}

// Each write goes to the frame that is one lead past the stream's render
// position at the time of the key event that caused it, so writes made
// together keep their key events' spacing.  The worklet moves a frame that
// went back up to the one before it.
function send_writes(run) {
  const writes = run.writes;
  for (let i = 0; i < writes.length; i += 3)
    audio.pending.push(run.started_at + writes[i + 2], writes[i], writes[i + 1]);
  run.writes = [];
  flush_audio();
}

// Through the ring the worklet reads at every quantum, the position is the
// quantum it renders next, and one quantum of lead is room for the time the
// key took to get here.  By message, which the audio thread reads only
// between its bursts, the lead adds the longest burst it has been seen to
// render (before any, the device buffer the context reports).  A full ring
// keeps the rest, in order, for the next try.
function flush_audio() {
  const { context, node, ring, pending } = audio;
  if (!node || pending.length === 0)
    return;
  const rate = context.sampleRate;
  const now = performance.now();
  const position = ring ? Atomics.load(ring[0], 2) * 128 : context.currentTime * rate;
  const lead = 128 + (ring ? 0 : Math.max(audio.jump, Math.ceil(context.baseLatency * rate) || 0));
  const frames = pending.map((value, i) => (i % 3 ? value : Math.max(0, Math.round(position + lead - ((now - value) * rate) / 1000))));
  audio.pending = [];
  if (!ring) {
    node.port.postMessage({ writes: frames });
    return;
  }
  const [head, records] = ring;
  let next = head[0];
  let i = 0;
  for (; i < frames.length && (next + 1) % ring_records !== Atomics.load(head, 1); i += 3) {
    records.set(frames.slice(i, i + 3), 3 * next);
    next = (next + 1) % ring_records;
  }
  Atomics.store(head, 0, next);
  if (i < frames.length) {
    audio.pending = pending.slice(i);
    setTimeout(flush_audio, 3);
  }
}

// ---- Recordings ----------------------------------------------------------

// yyyy-mm-dd-hhmm in local time, so saves sort by when they were made.
function local_stamp(date) {
  const two = (value) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-` +
         `${two(date.getHours())}${two(date.getMinutes())}`;
}

// The module's recording formats: each one's name ('WAV') and extension
// ('wav'), from its NUL-ended texts.
function recording_formats(x) {
  const texts = (address) => {
    const bytes = new Uint8Array(x.memory.buffer, address);
    return text.decode(bytes.subarray(0, bytes.indexOf(0)));
  };
  return Array.from({ length: x.recording_format_count() }, (_, format) =>
    [texts(x.recording_format_name(format)), texts(x.recording_format_extension(format)).slice(1)]);
}

function save(format) {
  const run = program;
  if (!run)
    return;
  const x = run.exports;
  const [name, extension] = recording_formats(x)[format];
  const end = run.ended ? run.clock : Math.max(run.clock, performance.now() - run.started_at);
  const rate = audio.context ? audio.context.sampleRate : 48000;
  const size = x.save_recording_file(format, rate, end, run.started_on.getFullYear(),
                                     run.started_on.getMonth() + 1, run.started_on.getDate());
  if (size === 0) {
    say(`Cannot save the ${name}: the page ran out of memory.`);
    return;
  }
  const bytes = new Uint8Array(x.memory.buffer, x.saved_bytes(), size).slice();
  const url = URL.createObjectURL(new Blob([bytes], { type: extension === 'wav' ? 'audio/wav' : 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `veldran-${local_stamp(new Date())}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// One Save button for each of the module's formats ("Save WAV", id
// save-wav), made once, where index.html keeps their place.
function make_save_buttons(x) {
  const place = element('saves');
  if (!place.firstChild)
    recording_formats(x).forEach(([name, extension], format) => {
      const button = document.createElement('button');
      button.id = `save-${extension}`;
      button.type = 'button';
      button.textContent = `Save ${name}`;
      button.onclick = () => {
        save(format);
        button.blur();
      };
      place.append(button, ' ');
    });
}

// ---- Takes as links ------------------------------------------------------

// The take the page's link holds, if any, and the replay under way.
let link_take = null;
let replay = null;

function read_link() {
  const fragment = location.hash.slice(1);
  link_take = fragment ? decode_take(fragment) : null;
  play_take.hidden = !link_take;
  take_refused.textContent = fragment && !link_take ? 'this link holds no take VELDRAN can play' : '';
}

// A fresh run given the take's keys at their times: each goes in as a key
// event of its own time would, however late its timer fires.
async function replay_take() {
  const keys = link_take;
  const started = start_again();
  const playing = { next: 0, timer: 0 };
  replay = playing;
  play_take.disabled = true;
  await started;
  const run = program;
  // A key of the user's came first.
  if (replay !== playing)
    return;
  if (!run || !keys) {
    stop_replay();
    return;
  }
  const step = () => {
    while (playing.next < keys.length && run.started_at + keys[playing.next].time <= performance.now()) {
      const key = keys[playing.next++];
      deliver(run, key.code, run.started_at + key.time);
    }
    if (playing.next < keys.length && !run.ended)
      playing.timer = setTimeout(step, run.started_at + keys[playing.next].time - performance.now());
    else
      stop_replay();
  };
  step();
}

// A key of the user's own, or a new run, ends the replay where it is.
function stop_replay() {
  if (!replay)
    return;
  clearTimeout(replay.timer);
  replay = null;
  play_take.disabled = false;
}

function share() {
  const run = program;
  if (!run || run.take.length === 0) {
    say('Play something first: the take is empty.');
    return;
  }
  const fragment = encode_take(run.take);
  const link = `${location.href.split('#')[0]}#${fragment}`;
  if (!fragment || link.length > longest_link) {
    say(`This take is too long for a link (${longest_link} characters at most); Save VGM keeps it whole.`);
    element('save-vgm').focus();
    return;
  }
  // Shown as well, for browsers that keep the clipboard to themselves.
  link_box.value = link;
  link_box.hidden = false;
  say('');
  const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject();
  copied.then(() => say('The link to this take is on the clipboard.'), () => say('Copy the link shown to share the take.'));
}

// ---- Events --------------------------------------------------------------

function by_position() {
  return document.querySelector('input[name="keys"]:checked').value === 'position';
}

// The value kept under `key` in window[storage] (localStorage for good,
// sessionStorage for the visit), after storing `value` there if given; null
// when there is none or the browser refuses storage (private mode), where a
// choice lasts for this page only.
function stored(storage, key, value) {
  try {
    if (value !== undefined)
      window[storage].setItem(key, value);
    return window[storage].getItem(key);
  } catch {
    return null;
  }
}

function remember_choice() {
  stored('localStorage', choice_key, by_position() ? 'position' : 'letter');
}

function restore_choice() {
  const saved = stored('localStorage', choice_key);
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
  press(key.code, event.timeStamp);
}

function press(code, event_time) {
  stop_replay();
  if (program)
    deliver(program, code, event_time);
  else
    early_keys.push({ code, time: 0 });
}

// ---- On-screen keys ------------------------------------------------------

// Each button's keystroke: a letter as typed without Shift, SPACE and ESC
// their own codes.
function button_code(button) {
  const name = button.textContent;
  return name === 'SPACE' ? 0x20 : name === 'ESC' ? 0x1b : name.toLowerCase().charCodeAt(0);
}

// A key plays when the finger lands, as a key of the keyboard does when it
// goes down; each finger is a pointer of its own, so several can press at
// once.  Keeping the default keeps the button from taking the focus (and
// the keyboard's SPACE with it).
function on_button_down(event) {
  if (event.button !== 0)
    return;
  event.preventDefault();
  const button = event.currentTarget;
  button.classList.add('down');
  start_audio();
  press(button_code(button), event.timeStamp);
}

function on_button_up(event) {
  event.currentTarget.classList.remove('down');
}

function set_keys_shown(shown) {
  document.body.classList.toggle('show-keys', shown);
  document.body.classList.toggle('hide-keys', !shown);
  fit();
}

// Upright on a narrow screen: the part in use or the whole screen, as the
// user last chose during this visit.
function show_whole_screen(whole) {
  document.body.classList.toggle('whole', whole);
  view_choice.textContent = whole ? 'Part in use' : 'Whole screen';
  fit();
}


window.addEventListener('keydown', on_key);
window.addEventListener('pointerdown', start_audio);
new ResizeObserver(fit).observe(view);
for (const button of element('keys').querySelectorAll('button')) {
  button.addEventListener('pointerdown', on_button_down);
  for (const name of ['pointerup', 'pointercancel', 'pointerleave'])
    button.addEventListener(name, on_button_up);
  // Enter or SPACE on a button reached by Tab.
  button.addEventListener('click', (event) => {
    if (event.detail === 0) {
      start_audio();
      press(button_code(button), event.timeStamp);
    }
  });
}
show_keys.checked = matchMedia('(pointer: coarse)').matches;
show_keys.addEventListener('change', () => {
  set_keys_shown(show_keys.checked);
  show_keys.blur();
});
for (const radio of document.querySelectorAll('input[name="keys"]'))
  radio.addEventListener('change', () => {
    remember_choice();
    radio.blur();
  });
function start_again() {
  stop_replay();
  // In order with the writes, which the new run's start up follows.
  audio.pending = [performance.now(), 0, 0];
  flush_audio();
  // Until the new run waits for its first key, keys wait for it.
  program = null;
  end.hidden = true;
  return start_program().catch((error) => say(`VELDRAN cannot start: ${error.message}`));
}
again.addEventListener('click', start_again);
play_take.addEventListener('click', () => {
  start_audio();
  play_take.blur();
  replay_take();
});
element('share').addEventListener('click', (event) => {
  share();
  event.currentTarget.blur();
});
window.addEventListener('hashchange', read_link);
view_choice.addEventListener('click', () => {
  const whole = !document.body.classList.contains('whole');
  stored('sessionStorage', view_key, whole ? 'whole' : 'part');
  show_whole_screen(whole);
  view_choice.blur();
});
window.addEventListener('resize', fit);

// For measurements and tests: the sound's context and worklet node.
window.veldran = { audio };

audio.opened = open_audio();
audio.opened.catch(() => {});
start_midi({ program: () => program, deliver, say });
restore_choice();
read_link();
show_whole_screen(stored('sessionStorage', view_key) === 'whole');
start_program().catch((error) => say(`VELDRAN cannot start: ${error.message}`));
// The offline copy is a convenience: without it the page works as before.
// Each load asks for a new worker, its script never from the HTTP cache;
// the page itself comes from the network whenever it answers (sw.js).
if ('serviceWorker' in navigator)
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .then((registration) => registration.update()).catch(() => {});
