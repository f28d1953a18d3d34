// The "MIDI keyboard" control: where the browser has Web MIDI, access asked
// for on a click, and every input's notes turned into the program's keys by
// the wasm module's own mapping (midi/midi_keys.h), then given to the
// program as typed keys are, so the take holds them as those keys.  Where
// there is no Web MIDI (Safari; Firefox without its site permission), the
// control says so.
const element = (id) => document.getElementById(id);

export function start_midi({ program, deliver, say }) {
  const button = element('midi');
  // Said on the message line, which a later message may take, and kept on
  // the control itself.
  const tell = (text) => {
    say(text, true);
    button.title = text;
  };
  const hear = (message) => {
    const run = program();
    if (!run || run.ended)
      return;
    const x = run.exports;
    for (const byte of message.data) {
      const count = x.midi_byte(byte);
      const codes = Array.from(new Uint8Array(x.memory.buffer, x.midi_key_codes(), count));
      const notice = new Uint8Array(x.memory.buffer, x.midi_notice(), 80);
      const line = String.fromCharCode(...notice.subarray(0, notice.indexOf(0)));
      for (const code of codes)
        deliver(run, code, message.timeStamp, true);
      if (line)
        say(line);
    }
  };
  const connect = async () => {
    if (typeof navigator.requestMIDIAccess !== 'function')
      return tell('This browser has no Web MIDI (Safari has none; Firefox asks for a site permission add-on).');
    let access;
    try {
      access = await navigator.requestMIDIAccess();
    } catch (error) {
      return tell(`The browser gave no MIDI access: ${error.message || error.name}`);
    }
    const listen = () => {
      const names = [];
      for (const input of access.inputs.values()) {
        input.onmidimessage = hear;
        names.push(input.name || 'a MIDI input');
      }
      tell(names.length ? `Playing from ${names.join(', ')}` : 'No MIDI keyboard is connected.');
    };
    access.onstatechange = listen;
    listen();
  };
  button.addEventListener('click', connect);
}
