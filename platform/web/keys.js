// KeyboardEvent to the keystroke the PCjr's BIOS keyboard service returns,
// as in veldran's terminal mode: printable characters as they are (letters
// with their case), Ctrl+letter its control code, Escape 0x1B, Enter 0x0D,
// Backspace 0x08, Tab 0x09, and every other key (cursor, function, Alt+ and
// characters outside ASCII) as a key without a character code.  Pure: an
// event-like object in, a key out.

// The character code of keys that have none.
export const key_without_code = 0x00;

const named_keys = { Escape: 0x1b, Enter: 0x0d, Backspace: 0x08, Tab: 0x09 };

// Keys the BIOS gives no keystroke for, or that are only part of one.
const not_keystrokes = new Set([
  'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
  'CapsLock', 'NumLock', 'ScrollLock', 'Dead', 'Process', 'Compose', 'Unidentified',
]);

// What a US keyboard types with each key, plain and shifted, by
// KeyboardEvent.code.  Letters are handled apart (Caps Lock applies to them).
const us_symbols = {
  Backquote: '`~', Digit1: '1!', Digit2: '2@', Digit3: '3#', Digit4: '4$', Digit5: '5%',
  Digit6: '6^', Digit7: '7&', Digit8: '8*', Digit9: '9(', Digit0: '0)', Minus: '-_',
  Equal: '=+', BracketLeft: '[{', BracketRight: ']}', Backslash: '\\|', Semicolon: ';:',
  Quote: '\'"', Comma: ',<', Period: '.>', Slash: '/?', Space: '  ',
};

function us_letter(code) {
  const match = /^Key([A-Z])$/.exec(code || '');
  return match ? match[1] : null;
}

function modifier(event, name) {
  return typeof event.getModifierState === 'function' && event.getModifierState(name);
}

// The character the key at event.code types on a US keyboard, or null for
// a key that is not on the US typing area.
function us_character(event) {
  const letter = us_letter(event.code);
  if (letter)
    return event.shiftKey !== modifier(event, 'CapsLock') ? letter : letter.toLowerCase();
  const symbols = us_symbols[event.code];
  return symbols ? symbols[event.shiftKey ? 1 : 0] : null;
}

// The keystroke for a keydown event, or null when it is none.  by_position
// reads event.code as a US layout (so the notes stay where the help screen
// draws them on AZERTY or QWERTZ); otherwise event.key, as the DOS program
// reads the layout's letters.  `code` is scan code (0 here) times 256 plus
// the character code; `take` says whether the page keeps the key from the
// browser: only the typing keys, which the browser would otherwise use for
// scrolling or find-as-you-type, never its shortcuts.
export function bios_key(event, by_position) {
  if (not_keystrokes.has(event.key))
    return null;
  const alt_graph = modifier(event, 'AltGraph');
  if (event.ctrlKey && !event.altKey && !event.metaKey) {
    const letter = by_position ? us_letter(event.code) : /^[a-z]$/i.test(event.key) ? event.key.toUpperCase() : null;
    return { code: letter ? letter.charCodeAt(0) - 0x40 : key_without_code, take: false };
  }
  if ((event.altKey || event.metaKey || event.ctrlKey) && !alt_graph)
    return { code: key_without_code, take: false };
  if (event.key in named_keys)
    return { code: named_keys[event.key], take: event.key !== 'Tab' };
  const character = (by_position && !alt_graph && us_character(event)) || event.key;
  if (character.length === 1 && character >= ' ' && character <= '~')
    return { code: character.charCodeAt(0), take: true };
  return { code: key_without_code, take: false };
}
