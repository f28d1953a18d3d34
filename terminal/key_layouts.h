// Keyboard layouts as positions on the main block of keys: what a layout
// types at each key, and what the US layout types at the same key.  The
// program's keys are where a US keyboard has them (the help screen draws
// that keyboard), so a player on another layout is handed the US character
// of the key they pressed.  Pure tables and lookups.
//
// The main block is the four rows from the key left of 1 to the key left of
// right Shift: 47 keys, each with an unshifted and a shifted character.
// Space, Enter, Tab, Backspace, ESC and the control codes are the same on
// every layout and are not in the tables.
#ifndef VELDRAN_TERMINAL_KEY_LAYOUTS_H
#define VELDRAN_TERMINAL_KEY_LAYOUTS_H

#include <stdint.h>

enum class key_layout : uint8_t {
    typed,   // no table: keys as the terminal typed them
    qwertz,  // German
    azerty,  // French
    dvorak,  // US Dvorak
    colemak,
};

// Each layout with a table, by the name a player gives it ("qwertz"), in
// the order they are offered.
struct named_layout {
    const char* name;
    key_layout layout;
};
extern const named_layout named_layouts[];
extern const int named_layout_count;

// The code the US layout types at the key where `layout` types `code`, with
// Shift as it was (or Caps Lock: an upper-case letter is found among the
// shifted characters).  A code the layout's table does not hold (control
// codes, space, a key without a code) is returned unchanged.  The decoder
// hands over only ASCII, so what a layout types outside ASCII (an accented
// letter, a dead key's result) never reaches here.
uint8_t us_key_at_position(key_layout layout, uint8_t code);

// The US main-block key that types `code`: its unshifted character, and
// whether `code` is its shifted one.  False for any other code.
bool find_us_key(uint8_t code, uint8_t& unshifted, bool& shifted);

// What the US key whose unshifted character is `unshifted` types with Shift
// (or unshifted itself when shift is false).  0 when no such key.
uint8_t us_key_typed(uint8_t unshifted, bool shift);

#endif
