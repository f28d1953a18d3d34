// Terminal bytes to the character codes the BIOS keyboard service returns.
// Pure: bytes and the times they arrived go in, keys come out; no reads, no
// clocks.  One decoder per terminal, starting zero-initialised.
//
//   printable ASCII, Ctrl+letter, Tab, Enter (0x0D)   the byte itself
//   Backspace (0x7F or 0x08)                         0x08
//   ESC with nothing after it for escape_wait_ms     0x1B
//   cursor, function and editing keys (CSI, SS3),
//   Alt+key (ESC prefix), any character outside ASCII   one key, code 0x00
//
// A sequence never yields more than one key, however its bytes are split
// across reads; only a kitty key event (ESC, Ctrl+[) makes it 0x1B.
//
// ESC then ESC is the ESC key (pressed twice, or the first of a terminal's
// ESC ESC [ A for Alt+Up), and so is ESC then a byte that starts no
// character (a stray UTF-8 continuation, say): the byte after it counts on
// its own.  ESC then any other ASCII byte is Alt+key, control codes
// included (Alt+Enter, Alt+Ctrl+A).
//
// Once the terminal reports keys in the kitty keyboard protocol (and
// kitty_keys is set), CSI ... u sequences are key events: each press or
// repeat yields the key code of the US key at that position (or, with
// kitty.as_typed, what the key types; see kitty_key), modifier keys yield
// nothing, and ESC arrives as CSI 27 u, which is 0x1B at once.  A release
// yields nothing, or with kitty.releases the key's code with key_released
// set: the one kind of key at 0x80 and above.
#ifndef VELDRAN_TERMINAL_KEY_DECODER_H
#define VELDRAN_TERMINAL_KEY_DECODER_H

#include <stdint.h>

#include "terminal/kitty_keys.h"

// How long an ESC waits for the rest of a sequence before it counts as the
// ESC key, and how long any unfinished sequence waits for its next byte.  A
// terminal sends a key's whole sequence in one write, so the rest follows
// within a millisecond; 25 ms leaves room for a loaded machine and still
// answers a lone ESC well inside 50 ms.  Over a link that delivers one
// sequence in pieces more than 25 ms apart (a slow ssh hop), the first piece
// counts as its own key and the rest as typed characters.
const uint64_t escape_wait_ms = 25;

// The character code of keys that have none (cursor keys, F1, Alt+A, "é").
const uint8_t key_without_code = 0x00;

enum class decoder_state : uint8_t {
    ground,       // between keys
    escape,       // ESC seen
    csi_entry,    // ESC [
    csi,          // ESC [ and parameters so far
    csi_bracket,  // ESC [ [: the Linux console's F1..F5, one more byte
    ss3,          // ESC O: one more byte, optionally after parameters
    utf8,         // inside a character outside ASCII
};

struct key_decoder {
    decoder_state state;
    uint8_t utf8_left;  // continuation bytes still expected
    uint64_t waiting_since_ms;
    bool kitty_keys;              // set by the caller once the protocol's flags are pushed
    kitty_reading kitty;          // how its key events are read
    kitty_parameters parameters;  // of the control sequence in progress
};

// The most keys one byte can yield: the end of an unfinished sequence that
// the byte breaks off, and the byte's own key.
const int most_keys_per_byte = 2;

// Decodes one byte that arrived at now_ms; stores the keys it completes in
// keys and returns how many (0 to most_keys_per_byte).
int decode_byte(key_decoder& decoder, uint8_t byte, uint64_t now_ms, uint8_t* keys);

// True while bytes are held waiting for the rest of a sequence.
bool decoder_waiting(const key_decoder& decoder);

// When the bytes held will be taken as complete if nothing else arrives.
uint64_t decoder_deadline_ms(const key_decoder& decoder);

// How long the caller may wait for the next byte from now_ms, at most
// timeout_ms: while bytes are held, no longer than until their deadline.
// A wait that ran past it would take whatever came next as the rest of the
// sequence: an ESC and a key pressed after it, as Alt+key.
int decoder_wait_ms(const key_decoder& decoder, uint64_t now_ms, int timeout_ms);

// Call when no byte arrived until now_ms.  From the deadline on, what is
// held becomes its key (a lone ESC is 0x1B; anything longer is 0x00): stores
// it and returns 1.  Before the deadline, or with nothing held, returns 0.
int decode_pause(key_decoder& decoder, uint64_t now_ms, uint8_t* key);

// The input has ended: whatever is held becomes its key at once.
int decode_end(key_decoder& decoder, uint8_t* key);

#endif
