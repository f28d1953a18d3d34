// The take in a link's fragment, on the module the page itself loads:
// fragments written by hand (the documented format, not merely what the
// encoder writes), every kind of bad one, and a fuzzer of random and
// mutated fragments that must never crash the decoder nor get a key out of
// it that the fragment does not hold.  Every fragment is then given to the
// C++ reader that veldran --take uses (VELDRAN_READ_TAKE), which must read
// the same keys out of each, or refuse it as the page does.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { describe, it } from 'node:test';

import { decode_take, encode_take, longest_link, longest_take_ms } from '../../platform/web/take.js';

const fragment_of = (bytes) => Buffer.from(bytes).toString('base64url');

// The page's reading of every fragment a case gave it, for the C++ reader.
const read_by_the_page = new Map();
function decode(fragment) {
  const keys = decode_take(fragment);
  if (typeof fragment === 'string')
    read_by_the_page.set(fragment, keys);
  return keys;
}
const esc = 0x1b;

// A small deterministic generator, so a failure comes back on every run.
function random_from(seed) {
  let state = seed >>> 0;
  return (below) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return Math.floor((state / 2 ** 32) * below);
  };
}

describe('a take written by hand', () => {
  const cases = [
    ['one key at once', [1, 1, 0, 0x68], [[0x68, 0]]],
    ['the smallest and largest codes', [1, 2, 5, 0x00, 5, 0x7e], [[0x00, 5], [0x7e, 10]]],
    ['a two-byte step: 200 ms', [1, 2, 0xc8, 0x01, 0x68, 0, 0x6a], [[0x68, 200], [0x6a, 200]]],
    ['a step of a continuation byte with no bits: 16,384 ms', [1, 1, 0x80, 0x80, 0x01, 0x20], [[0x20, 16384]]],
    ['the longest take: a day, in a four-byte step', [1, 1, 0x80, 0xb8, 0x99, 0x29, 0x68], [[0x68, longest_take_ms]]],
    ['ending at ESC', [1, 2, 10, 0x78, 10, esc], [[0x78, 10], [esc, 20]]],
    ['a count of two bytes: 130 keys', [1, 0x82, 0x01, ...Array(130).fill([1, 0x20]).flat()],
     Array.from({ length: 130 }, (_, i) => [0x20, i + 1])],
  ];
  for (const [what, bytes, keys] of cases)
    it(`reads ${what}`, () => {
      const expected = keys.map(([code, time]) => ({ code, time }));
      assert.deepEqual(decode(fragment_of(bytes)), expected);
      // and the page writes the same fragment for those keys.
      assert.equal(encode_take(expected), fragment_of(bytes));
    });
});

describe('a bad fragment', () => {
  const good = [1, 3, 100, 0x68, 0xc8, 0x01, 0x78, 50, 0x6a];
  const good_fragment = fragment_of(good);
  const many_keys = [1, 0xa0, 0x1f, ...Array(4000).fill([0, 0x68]).flat()];
  const cases = [
    ['empty', ''],
    ['no keys', fragment_of([1, 0])],
    ['version 0', fragment_of([0, ...good.slice(1)])],
    ['version 2', fragment_of([2, ...good.slice(1)])],
    ['version 255', fragment_of([255, ...good.slice(1)])],
    ['fewer keys than its count', fragment_of([1, 4, ...good.slice(2)])],
    ['more keys than its count', fragment_of([1, 2, ...good.slice(2)])],
    ['a byte after the last key', fragment_of([...good, 0])],
    ['ending inside a step', fragment_of([1, 1, 0xc8])],
    ['ending before a code', fragment_of([1, 1, 0x05])],
    ['code 0x7F', fragment_of([1, 1, 0, 0x7f])],
    ['code 0x80', fragment_of([1, 1, 0, 0x80])],
    ['code 0xFF', fragment_of([1, 1, 0, 0xff])],
    ['a five-byte step', fragment_of([1, 1, 0x81, 0x80, 0x80, 0x80, 0x00, 0x68])],
    ['a step with a needless zero byte', fragment_of([1, 1, 0x85, 0x00, 0x68])],
    ['a count with a needless zero byte', fragment_of([1, 0x81, 0x00, 0, 0x68])],
    ['a take one ms longer than a day', fragment_of([1, 1, 0x81, 0xb8, 0x99, 0x29, 0x68])],
    ['steps adding up past a day', fragment_of([1, 2, 0x80, 0xb8, 0x99, 0x29, 0x68, 1, 0x68])],
    ['a key after ESC', fragment_of([1, 2, 0, esc, 0, 0x68])],
    ['padding', `${good_fragment}=`],
    ['base64 not base64url', Buffer.from([1, 1, 0xfb, 0x01, 0x68]).toString('base64')],
    ['a space', `${good_fragment.slice(0, 4)} ${good_fragment.slice(4)}`],
    ['percent-escaped', `%41${good_fragment}`],
    ['a letter outside ASCII', `${good_fragment}é`],
    // AQEAaA is 1, 1, 0, 0x68 with four bits to spare, which must be zero.
    ['stray bits after the last byte', 'AQEAaB'],
    ['one character past a whole byte', `${good_fragment}A`],
    ['far too long, if every key were good', fragment_of(many_keys)],
  ];
  for (const [what, fragment] of cases)
    it(`is refused: ${what}`, () => assert.equal(decode(fragment), null));

  it('is refused cut short anywhere', () => {
    assert.ok(decode(good_fragment));
    for (let length = 0; length < good_fragment.length; ++length)
      assert.equal(decode(good_fragment.slice(0, length)), null, `cut to ${length}`);
  });

  it('is refused when it is no string', () => {
    for (const value of [undefined, null, 42, ['AQEAaA'], { toString: () => 'AQEAaA' }])
      assert.equal(decode(value), null);
  });
});

describe('the take the page writes', () => {
  it('comes back as it was, to the nearest ms', () => {
    const random = random_from(7);
    for (let round = 0; round < 200; ++round) {
      const keys = [];
      let time = random(3) * random(100000);
      const count = 1 + random(300);
      for (let i = 0; i < count; ++i) {
        keys.push({ code: random(0x7f), time });
        time += (random(10) === 0 ? random(200000) : random(400)) + random(1000) / 1000;
      }
      // Its ESC, if any, is its last key.
      for (let i = 0; i < keys.length - 1; ++i)
        if (keys[i].code === esc)
          keys[i].code = 0x20;
      const fragment = encode_take(keys);
      const back = decode(fragment);
      assert.equal(back.length, keys.length);
      back.forEach((key, i) => {
        assert.equal(key.code, keys[i].code);
        assert.ok(Math.abs(key.time - keys[i].time) <= 0.5, `key ${i}: ${key.time} for ${keys[i].time}`);
      });
    }
  });

  it('keeps a minute of brisk playing well under 2,000 characters', () => {
    const random = random_from(11);
    const keys = [];
    for (let time = 0; time < 60000; time += 50 + random(300))
      keys.push({ code: 0x61 + random(26), time });
    const fragment = encode_take(keys);
    assert.ok(keys.length > 300 && fragment.length < 1500, `${keys.length} keys in ${fragment.length} characters`);
  });

  it('makes no fragment for no keys, a take over a day, or more than a link holds', () => {
    assert.equal(encode_take([]), null);
    assert.equal(encode_take([{ code: 0x68, time: longest_take_ms + 1 }]), null);
    const many = Array.from({ length: longest_link }, (_, i) => ({ code: 0x68, time: i }));
    assert.equal(encode_take(many), null);
  });
});

describe('the decoder under fuzzing', () => {
  // Every take it reads is exactly what the fragment holds: the page would
  // write that same fragment back for those keys, so no key came from
  // anywhere else, and each key is one the program could have been given.
  function check(fragment) {
    const keys = decode(fragment);
    if (keys === null)
      return 0;
    assert.ok(keys.length > 0);
    keys.forEach((key, i) => {
      assert.ok(Number.isInteger(key.code) && key.code >= 0 && key.code <= 0x7e, `code ${key.code}`);
      assert.ok(Number.isInteger(key.time) && key.time >= (i > 0 ? keys[i - 1].time : 0) && key.time <= longest_take_ms);
      assert.ok(key.code !== esc || i === keys.length - 1);
    });
    assert.equal(encode_take(keys), fragment);
    return 1;
  }

  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const strays = '+/=% .#\u00e9\u0000\n';

  it('finds no crash and no key outside the take in random fragments', () => {
    const random = random_from(1);
    let read = 0;
    for (let round = 0; round < 20000; ++round) {
      const length = random(random(8) === 0 ? 9000 : 40);
      let fragment = '';
      if (random(2)) {
        for (let i = 0; i < length; ++i)
          fragment += random(50) === 0 ? strays[random(strays.length)] : alphabet[random(64)];
      } else {
        // Random bytes after a version and a small count, so that more
        // get past the first checks.
        const bytes = [random(4) ? 1 : random(256), 1 + random(4)];
        for (let i = 0; i < length; ++i)
          bytes.push(random(3) ? random(0x80) : random(256));
        fragment = fragment_of(bytes);
      }
      read += check(fragment);
    }
    assert.ok(read > 0, 'no random fragment was a take at all: the fuzzer reaches too little');
  });

  it('finds no crash and no key outside the take in mutated takes', () => {
    const random = random_from(2);
    let read = 0;
    for (let round = 0; round < 20000; ++round) {
      const keys = [];
      for (let i = 0, time = 0; i < 1 + random(40); ++i, time += random(3000))
        keys.push({ code: [0x68, 0x7a, 0x78, 0x20, 0x00, esc][random(5)], time });
      let fragment = encode_take(keys);
      for (let edits = 1 + random(3); edits > 0; --edits) {
        const at = random(fragment.length + 1);
        const character = random(20) === 0 ? strays[random(strays.length)] : alphabet[random(64)];
        switch (random(5)) {
        case 0: fragment = fragment.slice(0, at) + character + fragment.slice(at + 1); break;
        case 1: fragment = fragment.slice(0, at) + character + fragment.slice(at); break;
        case 2: fragment = fragment.slice(0, at) + fragment.slice(at + 1); break;
        case 3: fragment = fragment.slice(0, at); break;
        default: fragment += fragment.slice(at);
        }
      }
      read += check(fragment);
    }
    assert.ok(read > 0, 'no mutated take was read: the fuzzer reaches too little');
  });
});

describe('the C++ reader', () => {
  const reader = process.env.VELDRAN_READ_TAKE;
  it('reads every fragment above as the page does', { skip: !reader && 'VELDRAN_READ_TAKE names no reader' }, () => {
    // The cases above reached it: the fuzzers' fragments, and takes among them.
    const fragments = [...read_by_the_page.keys()];
    const takes = fragments.filter((fragment) => read_by_the_page.get(fragment) !== null).length;
    assert.ok(fragments.length > 30000 && takes > 200, `${fragments.length} fragments, ${takes} takes`);
    const input = fragments.map((fragment) => `${Buffer.from(fragment).toString('hex')}\n`).join('');
    const run = spawnSync(reader, [], { input, maxBuffer: 1 << 30, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const lines = run.stdout.split('\n');
    assert.equal(lines.length, fragments.length + 1);
    fragments.forEach((fragment, i) => {
      const keys = read_by_the_page.get(fragment);
      const page = keys === null ? 'null' : JSON.stringify(keys.map(({ code, time }) => [code, time]));
      if (lines[i] !== page)
        assert.fail(`${JSON.stringify(fragment.slice(0, 80))}: the page reads ${page.slice(0, 80)}, C++ ${lines[i].slice(0, 80)}`);
    });
  });
});
