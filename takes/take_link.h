// A take (the keys the program was given, each with its time) as the page
// writes it into the fragment of its Share link.  The page's take.js is the
// format's definition; this reader agrees with it on every fragment, good or
// bad, and the page's tests run both over the same cases.  Pure: characters
// in, keys out, into the caller's array.
//
//   base64url without padding, and only in its one spelling (no stray bits
//   after the last byte), of:
//   version      1 byte, take_version
//   count        varint: the number of keys, 1 or more
//   count times  varint: ms since the key before (the first: since the
//                program started), then 1 byte: the key's character code,
//                0x00 to 0x7E
//
// A varint is 7 bits a byte, least significant first, the top bit set on
// every byte but the last; at most 4 bytes and no needless zero bytes.
// Nothing may follow the last key, no key may follow ESC, and the take lasts
// at most longest_take_ms.
#ifndef VELDRAN_TAKES_TAKE_LINK_H
#define VELDRAN_TAKES_TAKE_LINK_H

#include <stddef.h>
#include <stdint.h>

const uint8_t take_version = 1;
// The longest fragment read; the page makes no longer link at all.
const size_t longest_link = 8000;
// A day.
const uint32_t longest_take_ms = 86400000;

// What the page says of a link that holds no take it can play.
const char link_without_take[] = "this link holds no take VELDRAN can play";

struct take_key {
    uint32_t time_ms;  // since the program started; never less than the key before
    uint8_t code;      // the character code; the page's keys carry no scan code
};

// The most keys a fragment of longest_link characters can hold: its 6000
// bytes less the version and the count, two bytes a key at the least.
const size_t most_take_keys = (longest_link / 4 * 3 - 2) / 2;

// The fragment of a link: what follows its first '#', as the page reads
// location.hash; a link without one is taken as a fragment given alone.
void link_fragment(const char* link, size_t length, const char*& fragment, size_t& fragment_length);

// The keys the fragment holds, into keys (room for most_take_keys), and
// how many; 0 for anything that is not exactly a take of this version.
size_t read_take(const char* fragment, size_t length, take_key* keys);

#endif
