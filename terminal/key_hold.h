// Hold to play (--hold): the release of the key whose note sounds silences
// it, as SPACE would, where the terminal reports releases; releasing any
// other key (one whose note a later key replaced, Z, a key without a note)
// does nothing.  Which key's note sounds is the program's to say: a key
// played a note if the program wrote a note's first byte while handling it
// (sounding_note's notes_played), and a note stops with SPACE, ESC or the
// next note.  Pure: keys and counts in, keys out.
#ifndef VELDRAN_TERMINAL_KEY_HOLD_H
#define VELDRAN_TERMINAL_KEY_HOLD_H

#include <stdint.h>

struct key_hold {
    uint8_t sounding;       // the key whose note sounds, upper case; 0: none
    uint8_t handed;         // the key handed over last, upper case
    uint32_t notes_before;  // notes played when it was handed over
    bool handed_any;
};

// The next key decoded (a release has key_released set) as the program
// should get it, seeing that it has played notes_played notes so far and
// that a note sounds now (or not): stores it in key and returns true, or
// returns false for a release that silences nothing.  Call for every key
// the program is handed, once the program waits for it.
bool hold_key(key_hold& hold, uint8_t& key, uint32_t notes_played, bool note_sounds);

// A key the program is handed from elsewhere (the MIDI input, a replayed
// take), with the same counts: a note it plays is no typed key's, so no
// release silences it.  Call for the first of such keys in a row, at least.
void hold_other_key(key_hold& hold, uint32_t notes_played, bool note_sounds);

#endif
