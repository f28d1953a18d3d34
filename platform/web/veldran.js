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
const link_box = element('link');
const sheet = element('sheet');
const view_choice = element('view-choice');
const keys = element('keys');
const hold = element('hold');
const spoken = element('spoken');
const choice_key = 'veldran.keys';
const hold_key = 'veldran.hold';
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

// A message stays until another replaces it; a `brief` one (about a
// control, or a link) also goes at the next key.
function say(text, brief = false) {
  notice.textContent = text;
  notice.dataset.brief = brief ? 'yes' : '';
}

// What a screen reader says besides the messages: the newest of what came
// while it spoke the last replaces the rest, so speech keeps up with the
// playing.  A text said twice running changes by a space, so it is said
// again.
const speech = { timer: 0, next: null };
function speak(text) {
  if (speech.timer) {
    speech.next = text;
    return;
  }
  spoken.textContent = spoken.textContent === text ? `${text}\u00a0` : text;
  speech.timer = setTimeout(() => {
    speech.timer = 0;
    const next = speech.next;
    speech.next = null;
    if (next !== null)
      speak(next);
  }, 700);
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
    octave: null,       // the shift the keys' names were made for
    lit: 0,             // the key lit, as sounding_key() gave it
    spoken_keys: 0,     // take.length when the note was last spoken
  };
  // The one way a key reaches the program, so the take holds what it got.
  const given = (code) => {
    run.take.push({ code, time: run.clock });
    if (sheet.open)
      show_link(run);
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
  show_keys_sounding(run);
  if (run.ended) {
    document.body.dataset.state = 'ended';
    end.hidden = false;
    speak('The program has ended');
    screen.ariaLabel = `${screen_label(run)}; the program has ended`;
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
  const name = module_text(run, run.exports.note_name());
  if (note.textContent !== name)
    note.textContent = name;
}

// A NUL-ended text in the module's memory.
function module_text(run, at) {
  const bytes = new Uint8Array(run.exports.memory.buffer, at);
  return text.decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The note ("A4") the on-screen key `letter` plays at the octave in force,
// or '' for a key that plays none: the program's own note table and
// octave, named by the module.
function key_note(run, letter) {
  return letter.length === 1 ? module_text(run, run.exports.key_note(letter.charCodeAt(0))) : '';
}

function screen_label(run) {
  const shift = run.exports.octave_shift();
  return `The PCjr's screen: VELDRAN's keys, octave ${shift < 0 ? '' : '+'}${shift}`;
}

// The on-screen keys after the program ran: each named by the note it
// plays now, and the key whose note sounds lit, however it came (typed,
// tapped, from a link or a MIDI note).  A screen reader hears each note
// played, silence and each move of the octave.
function show_keys_sounding(run) {
  const x = run.exports;
  const shift = x.octave_shift();
  if (shift !== run.octave) {
    if (run.octave !== null)
      speak(`Octave ${screen_label(run).split('octave ')[1]}`);
    run.octave = shift;
    screen.ariaLabel = screen_label(run);
    for (const button of keys.querySelectorAll('button:not(.other)'))
      button.lastChild.textContent = key_note(run, button.dataset.k);
  }
  const lit = x.sounding_key();
  if (lit !== run.lit) {
    const letter = String.fromCharCode(lit).toUpperCase();
    for (const button of keys.querySelectorAll('button'))
      button.classList.toggle('lit', lit !== 0 && button.dataset.k === letter);
  }
  if (run.take.length !== run.spoken_keys) {
    if (lit !== 0 && lit === run.take[run.take.length - 1].code)
      speak(note.textContent.split(' ')[0]);
    else if (lit === 0 && run.lit !== 0 && !run.ended)
      speak(note.textContent);
  }
  run.spoken_keys = run.take.length;
  run.lit = lit;
}

// The screen (all of it, or the part in use) as large as its room allows.
// The room (#view) is sized by the layout alone and clips what it holds,
// so nothing measured here can widen the page; the screen's size at the
// current font gives its shape.  Upright, the room is as high as the
// screen, which takes the height the rows below it leave beside the
// keys' least, at most half the window.
function fit() {
  for (let pass = 0; pass < 2; ++pass) {
    const room = view.getBoundingClientRect();
    const room_width = room.width;
    let room_height = room.height;
    if (getComputedStyle(view).containerType === 'inline-size') {
      const height = document.documentElement.clientHeight;
      const rows = keys.offsetHeight > 0 ? Number(getComputedStyle(keys).getPropertyValue('--rows')) : 0;
      let others = rows * 48 + 8;
      for (const id of ['status', 'act', 'bar'])
        others += element(id).offsetHeight;
      room_height = Math.max(0.2 * height, Math.min(0.5 * height, height - others));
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

// yyyy-mm-dd-hhmmss in local time, so saves sort by when they were made and
// two in one minute keep names of their own.
function local_stamp(date) {
  const two = (value) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-` +
         `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

// The module's recording formats: each one's name ('WAV'), extension
// ('wav') and media type, from its NUL-ended texts.
function recording_formats(x) {
  const texts = (address) => {
    const bytes = new Uint8Array(x.memory.buffer, address);
    return text.decode(bytes.subarray(0, bytes.indexOf(0)));
  };
  return Array.from({ length: x.recording_format_count() }, (_, format) =>
    [texts(x.recording_format_name(format)), texts(x.recording_format_extension(format)).slice(1),
     texts(x.recording_format_media_type(format))]);
}

function save(format) {
  const run = program;
  if (!run)
    return;
  const x = run.exports;
  const [name, extension, type] = recording_formats(x)[format];
  const end = run.ended ? run.clock : Math.max(run.clock, performance.now() - run.started_at);
  const rate = audio.context ? audio.context.sampleRate : 48000;
  const size = x.save_recording_file(format, rate, end, run.started_on.getFullYear(),
                                     run.started_on.getMonth() + 1, run.started_on.getDate());
  if (size === 0) {
    say(`Cannot save the ${name}: the page ran out of memory.`, true);
    return;
  }
  const bytes = new Uint8Array(x.memory.buffer, x.saved_bytes(), size).slice();
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `veldran-${local_stamp(new Date())}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---- Takes as links ------------------------------------------------------

// The take the page's link holds, if any, and the replay under way.
let link_take = null;
let replay = null;
const refused = 'This link holds no take VELDRAN can play.';

function read_link() {
  const fragment = location.hash.slice(1);
  link_take = fragment ? decode_take(fragment) : null;
  play_take.hidden = !link_take;
  if (fragment && !link_take)
    say(refused, true);
  else if (notice.textContent === refused)
    say('');
}

// A fresh run given the take's keys at their times: each goes in as a key
// event of its own time would, however late its timer fires.
async function replay_take() {
  const keys = link_take;
  const started = start_again();
  const playing = { next: 0, timer: 0 };
  replay = playing;
  play_take.textContent = 'Stop';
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

// A key of the user's own, Stop, or a new run ends the replay where it is.
function stop_replay() {
  if (!replay)
    return;
  clearTimeout(replay.timer);
  replay = null;
  play_take.textContent = 'Play the take';
}

// The link to the take as it is now, or null when there is none (the
// message says why).
function take_link(run) {
  if (!run || run.take.length === 0) {
    say('Play something first: the take is empty.', true);
    return null;
  }
  const fragment = encode_take(run.take);
  const link = `${location.href.split('#')[0]}#${fragment}`;
  if (!fragment || link.length > longest_link) {
    say(`This take is too long for a link (${longest_link} characters at most); Save VGM keeps it whole.`, true);
    return null;
  }
  return link;
}

// While the link is shown, it follows the take (notes from a MIDI keyboard
// go on arriving).
function show_link(run) {
  const link = take_link(run);
  if (link)
    link_box.value = link;
  else
    sheet.close();
}

// The browser's own sharing where it has it; otherwise the link in a sheet
// over the page, which moves nothing, and on the clipboard where allowed.
async function share() {
  const link = take_link(program);
  if (!link)
    return;
  if (navigator.share)
    try {
      await navigator.share({ title: 'VELDRAN', url: link });
      return;
    } catch (error) {
      if (error.name === 'AbortError')
        return;
    }
  link_box.value = link;
  focus_before_sheet = document.activeElement;
  sheet.showModal();
  link_box.select();
  copy_link();
}

// Closed, the sheet gives the focus back where it was (the page itself
// after a click), so the keys play again at once.
let focus_before_sheet = null;
function close_sheet() {
  sheet.close();
  const before = focus_before_sheet;
  if (before && before !== document.body && before.isConnected)
    before.focus();
  else if (sheet.contains(document.activeElement))
    document.activeElement.blur();
}

// The notice comes when the clipboard answers, and only if the take is
// still the one copied.
function copy_link() {
  const link = link_box.value;
  const still = (text) => () => {
    if (link_box.value === link && take_link(program) === link)
      say(text, true);
  };
  const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject();
  copied.then(still('The link to this take is on the clipboard.'), still('Copy the link shown to share the take.'));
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

function restore_choices() {
  const saved = stored('localStorage', choice_key);
  document.querySelector(`input[name="keys"][value="${saved === 'position' ? 'position' : 'letter'}"]`).checked = true;
  hold.checked = stored('localStorage', hold_key) === 'on';
}

// Only music reaches the program: a text field, the radio group and the
// open sheet keep every key, any other control the keys that work it
// (SPACE, Enter), and the browser every key the page does not play with
// (Tab, arrows, Page keys, shortcuts with Ctrl, Alt or Meta).
function on_key(event) {
  if (event.isComposing || (event.repeat && hold.checked))
    return;
  // Focus left in the closed sheet (its close event comes a task later) is
  // no control's.
  let target = event.target instanceof Element ? event.target : document.body;
  if (target.closest('dialog:not([open])'))
    target = document.body;
  if (target.closest('input:not([type="checkbox"]), textarea, select, dialog'))
    return;
  if (target.closest('button, input') && (event.key === ' ' || event.key === 'Enter'))
    return;
  // ESC closes the open settings first.
  if (event.key === 'Escape' && document.querySelector(':popover-open'))
    return;
  const key = bios_key(event, by_position());
  if (!key || !key.take)
    return;
  event.preventDefault();
  if (event.key !== 'Escape')
    start_audio();
  press(key.code, event.timeStamp, event.code);
}

// Which press made the note sounding (a key's code, a finger's pointer),
// so that with "Hold to play" its release silences it, as a MIDI note-off
// does, and the release of a key whose note a later one replaced does
// nothing.
let sounding_press = null;

function press(code, event_time, source = null) {
  blink();
  stop_replay();
  if (notice.dataset.brief)
    say('');
  if (program) {
    if (key_note(program, String.fromCharCode(code).toUpperCase()))
      sounding_press = source;
    else if (code === 0x20 || code === 0x1b)
      sounding_press = null;
    deliver(program, code, event_time);
  } else {
    early_keys.push({ code, time: 0 });
  }
}

function release(source, event_time) {
  if (hold.checked && source !== null && source === sounding_press)
    press(0x20, event_time);
}

// ---- On-screen keys ------------------------------------------------------

// Each button's keystroke: a letter as typed without Shift, SPACE and ESC
// their own codes.
function button_code(button) {
  const name = button.dataset.k;
  return name === 'SPACE' ? 0x20 : name === 'ESC' ? 0x1b : name.toLowerCase().charCodeAt(0);
}

// The key under each finger (or the mouse, its button down).  A key plays
// when a finger lands on it or slides onto it, as a key of the keyboard
// does when it goes down; each finger is a pointer of its own, so several
// can press at once.  The finger is not kept by the key it landed on, so
// the browser tells of each key it enters; keeping the default keeps the
// key from taking the focus (and the keyboard's SPACE with it).
const fingers = new Map();

function touch_key(event, button) {
  const before = fingers.get(event.pointerId);
  if (before)
    before.classList.remove('down');
  fingers.set(event.pointerId, button);
  if (button.classList.contains('other'))
    button.classList.add('down');
  start_audio();
  press(button_code(button), event.timeStamp, event.pointerId);
}

function lift_finger(event) {
  const button = fingers.get(event.pointerId);
  if (!button)
    return;
  button.classList.remove('down');
  fingers.delete(event.pointerId);
  release(event.pointerId, event.timeStamp);
}

keys.addEventListener('pointerdown', (event) => {
  const button = event.target.closest('button');
  if (!button || event.button !== 0)
    return;
  event.preventDefault();
  touch_key(event, button);
});
keys.addEventListener('gotpointercapture', (event) => event.target.releasePointerCapture(event.pointerId));
keys.addEventListener('pointerover', (event) => {
  const button = event.target.closest('button');
  if (button && fingers.has(event.pointerId) && fingers.get(event.pointerId) !== button)
    touch_key(event, button);
});
for (const name of ['pointerup', 'pointercancel'])
  window.addEventListener(name, lift_finger);
// Enter or SPACE on a key reached by Tab.
keys.addEventListener('click', (event) => {
  const button = event.target.closest('button');
  if (button && event.detail === 0) {
    start_audio();
    press(button_code(button), event.timeStamp);
  }
});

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
window.addEventListener('keyup', (event) => release(event.code, event.timeStamp));
window.addEventListener('pointerdown', start_audio);
// A click on a control works it and leaves the focus where it was, so the
// keyboard goes on playing (SPACE silencing); Tab still reaches every one.
for (const id of ['bar', 'act', 'sheet'])
  element(id).addEventListener('mousedown', (event) => {
    if (event.target.closest('button, label, input:not(#link)'))
      event.preventDefault();
  });
new ResizeObserver(fit).observe(view);
show_keys.checked = matchMedia('(pointer: coarse)').matches;
set_keys_shown(show_keys.checked);
show_keys.addEventListener('change', () => set_keys_shown(show_keys.checked));
for (const radio of document.querySelectorAll('input[name="keys"]'))
  radio.addEventListener('change', () => stored('localStorage', choice_key, by_position() ? 'position' : 'letter'));
hold.addEventListener('change', () => stored('localStorage', hold_key, hold.checked ? 'on' : 'off'));
for (const button of document.querySelectorAll('button[data-format]'))
  button.addEventListener('click', () => save(Number(button.dataset.format)));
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
  if (replay) {
    stop_replay();
    return;
  }
  start_audio();
  replay_take();
});
element('share').addEventListener('click', share);
element('copy').addEventListener('click', copy_link);
element('close').addEventListener('click', close_sheet);
sheet.addEventListener('close', close_sheet);
window.addEventListener('hashchange', read_link);
view_choice.addEventListener('click', () => {
  const whole = !document.body.classList.contains('whole');
  stored('sessionStorage', view_key, whole ? 'whole' : 'part');
  show_whole_screen(whole);
});
window.addEventListener('resize', fit);
// The cursor blinks as the PCjr's does, 133 ms on and 133 ms off: a change
// of one class each time, where an animation would restyle every frame.
// Even so each change costs the browser a frame (about 2 % of a core in
// chromium), so after 10 s without a key it stays lit, as a desktop
// terminal's does, until the next.
const blinking = { timer: 0, until: 0 };
function blink() {
  blinking.until = performance.now() + 10000;
  if (!blinking.timer)
    blinking.timer = setInterval(() => {
      const done = performance.now() > blinking.until;
      cursor.classList.toggle('off', !done && !cursor.classList.contains('off'));
      if (done) {
        clearInterval(blinking.timer);
        blinking.timer = 0;
      }
    }, 133);
}
window.addEventListener('pointerdown', blink);
blink();

// For measurements and tests: the sound's context and worklet node.
window.veldran = { audio };

audio.opened = open_audio();
audio.opened.catch(() => {});
start_midi({ program: () => program, deliver, say });
restore_choices();
read_link();
show_whole_screen(stored('sessionStorage', view_key) === 'whole');
start_program().catch((error) => say(`VELDRAN cannot start: ${error.message}`));
// The offline copy is a convenience: without it the page works as before.
// Each load asks for a new worker, its script never from the HTTP cache;
// the page itself comes from the network whenever it answers (sw.js).
if ('serviceWorker' in navigator)
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
    .then((registration) => registration.update()).catch(() => {});
