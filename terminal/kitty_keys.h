// The kitty keyboard protocol, as far as veldran uses it: asking whether the
// terminal speaks it, and reading a key event's position on the keyboard.
// Pure: sequences to write, and bytes that arrived to decode.
//
// A terminal that speaks it (kitty, foot, WezTerm, ghostty, iTerm2,
// Alacritty, rio) reports, once the flags below are pushed, every key press
// as
//
//   CSI key : shifted : base-layout ; modifiers : event ; text u
//
// with numbers in decimal and any part but key left out.  key is the key's
// unshifted character on the layout in use, base-layout the character of the
// same key on a US PC keyboard (left out when it is the same as key), event
// 1 press, 2 repeat, 3 release, modifiers 1 + the bits below, and text the
// code points the key types.  Cursor, function and editing keys keep their
// older forms (CSI A, CSI 1;5 A, CSI 15~), with the modifiers and event as
// their second part.
#ifndef VELDRAN_TERMINAL_KITTY_KEYS_H
#define VELDRAN_TERMINAL_KITTY_KEYS_H

#include <stddef.h>
#include <stdint.h>

// Asks for the protocol's flags (CSI ? u), then for the primary device
// attributes (CSI c), which every terminal answers: the second answer
// arriving alone says the terminal does not know the first question.
const char keyboard_query_sequence[] = "\x1b[?u\x1b[c";

// How long to wait for both answers.  A terminal answers within a few
// milliseconds even over ssh from the next continent; a terminal that
// answers nothing costs this much of the start once.
const uint64_t keyboard_query_wait_ms = 200;

// Pushes onto the terminal's stack of flags: disambiguate escape codes (1:
// ESC is CSI 27 u, no wait), report alternate keys (4: the base-layout key),
// report all keys as escape codes (8: letters too), report associated text
// (16).  Release events (2) stay off: the keyboard ignores them anyway.
const char key_positions_push_sequence[] = "\x1b[>29u";

// The same, and report event types (2): repeats as such, and releases as
// CSI ... ; modifiers:3 u, for a note held only while its key is down.
// Letters are reported releasing only as escape codes (8).
const char key_releases_push_sequence[] = "\x1b[>31u";
const uint32_t flags_reporting_releases = 2 | 8;

// A terminal sets only the flags it knows; without these two it reports no
// positions for letters, so asking again after the push tells.
const uint32_t flags_reporting_positions = 4 | 8;

// Pops that entry again.  A terminal keeps one stack per screen, so popping
// on the alternate screen never touches the shell's flags on the main one.
const char key_positions_pop_sequence[] = "\x1b[<u";

struct keyboard_query_replies {
    bool flags_reported;       // CSI ? flags u: the terminal speaks the protocol
    uint32_t flags;            // the flags it reported as set
    bool attributes_reported;  // CSI ? ... c: every answer is in
};

// Looks through count bytes that arrived since the query for the two
// answers, and copies every other byte (keys pressed meanwhile) to rest in
// order; returns how many went there.  rest has room for count bytes.
size_t read_query_replies(const uint8_t* bytes, size_t count, keyboard_query_replies& replies,
                          uint8_t* rest);

// The parameters of one control sequence, gathered byte by byte as they
// arrive.  Zero-initialised for each sequence.
struct kitty_parameters {
    uint32_t values[3][3];  // [field][part]: key, shifted, base; modifiers, event; text
    uint8_t field;
    uint8_t part;
    bool unusable;  // a private marker, an intermediate, too many parts or digits
};

// Adds a parameter or intermediate byte (0x20..0x3F) of the sequence.
void add_kitty_parameter(kitty_parameters& parameters, uint8_t byte);

// How key events are read: by position (the US key there) or as typed
// (the text the key types, where the terminal reports it); and whether a
// release is a key of its own.
struct kitty_reading {
    bool as_typed;
    bool releases;
};

// A release, where asked for: this bit over the code the key gave when
// pressed (by the same rules, with the modifiers held as it is released).
// No character code has it.
const uint8_t key_released = 0x80;

// The key code the BIOS keyboard service returns for the US key at the
// reported position, with the same Shift, Caps Lock and Ctrl, once the
// sequence ends with final.  Stores it and returns 1, or returns 0 for an
// event that is no keystroke (Shift, Ctrl, Caps Lock or another modifier
// key on its own; a release, unless reading.releases, and then the release
// of a key without a code).  As typed: a key's text when it is one
// printable ASCII character and Ctrl is up, else as below with the key the
// layout in use has there.
//
//   letters, digits, punctuation     the US key's character; Shift and Caps
//                                    Lock as on a PC (Caps Lock + Shift: lower case)
//   Ctrl + A..Z, [ \ ] 6 -           0x01..0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F
//   Ctrl + Space, Space              0x20
//   ESC, Enter, Tab, Backspace       0x1B, 0x0D, 0x09, 0x08 (Ctrl+Enter 0x0A,
//                                    Ctrl+Backspace 0x7F)
//   keypad, other keys with text     the text when it is one printable ASCII character
//   anything else, any key with Alt, Super, Hyper or Meta, other Ctrl keys,
//   Shift+Tab, sequences outside the protocol     0x00 (no character code)
int kitty_key(const kitty_parameters& parameters, uint8_t final, kitty_reading reading,
              uint8_t* key);

#endif
