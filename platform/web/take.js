// A take (the keys the program was given, each with its time) as the
// fragment of a link, which browsers never send to a server.  The fragment
// is base64url without padding of these bytes:
//
//   version      1 byte, take_version
//   count        varint: the number of keys, 1 or more
//   count times  varint: ms since the key before (the first: since the
//                program started), then 1 byte: the key's character code,
//                0x00 to 0x7E (the page's keystrokes carry no scan code)
//
// A varint is 7 bits a byte, least significant first, the top bit set on
// every byte but the last; at most 4 bytes and no needless zero bytes.
// Nothing may follow the last key, and no key may follow ESC, which ends
// the program.  The take lasts at most longest_take_ms.  Pure: the page and
// the tests run this same module.

export const take_version = 1;
// The whole link, address and fragment; a longer take is saved as VGM.
export const longest_link = 8000;
// A day: the VGM of a take stays far inside its 32-bit sample count.
export const longest_take_ms = 86400000;
const escape = 0x1b;
const highest_code = 0x7e;

function base64url(bytes) {
  let text = '';
  for (const byte of bytes)
    text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The fragment for keys ({code, time} in ms, times never going back), or
// null when they make no take: none, lasting too long, or too many for
// any link (the page measures the link it makes itself).
export function encode_take(keys) {
  const bytes = [take_version];
  const varint = (value) => {
    for (; value > 0x7f; value >>>= 7)
      bytes.push((value & 0x7f) | 0x80);
    bytes.push(value);
  };
  varint(keys.length);
  let before = 0;
  for (const { code, time } of keys) {
    const at = Math.max(before, Math.round(time));
    varint(at - before);
    bytes.push(code);
    before = at;
  }
  return keys.length > 0 && before <= longest_take_ms && bytes.length * 4 <= longest_link * 3 ? base64url(bytes) : null;
}

// The keys a fragment holds, [{code, time}] with whole ms, or null for
// anything that is not exactly a take of this version.
export function decode_take(fragment) {
  if (typeof fragment !== 'string' || fragment.length > longest_link || !/^[\w-]+$/.test(fragment))
    return null;
  let bytes;
  try {
    bytes = Array.from(atob(fragment.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
  // Only the one spelling: no stray bits after the last byte.
  if (base64url(bytes) !== fragment || bytes[0] !== take_version)
    return null;
  let at = 1;
  const varint = () => {
    let value = 0;
    for (let shift = 0; shift < 28; shift += 7) {
      const byte = bytes[at++];
      if (byte === undefined || (byte === 0 && shift > 0))
        return -1;
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80)
        return value;
    }
    return -1;
  };
  const count = varint();
  if (count < 1)
    return null;
  const keys = [];
  let time = 0;
  while (keys.length < count) {
    const step = varint();
    const code = bytes[at++];
    if (step < 0 || code === undefined || code > highest_code || (keys.length > 0 && keys[keys.length - 1].code === escape))
      return null;
    time += step;
    if (time > longest_take_ms)
      return null;
    keys.push({ code, time });
  }
  return at === bytes.length ? keys : null;
}
