// MIDI notes as the keystrokes a person would type for them: the note keys,
// Z and X to reach the note's octave first, SPACE to let it go.  Pure; one
// per input, starting zero-initialised (octave 0, nothing sounding), and
// told every key that reaches the keyboard program from elsewhere, so it
// knows the octave the program is at and which note sounds.
//
// At octave 0 the keys play MIDI 60 (C4, A) to 74 (D5, L), each octave step
// 12 higher or lower, -3 to +3: 24 to 110 in all.  A note-on the current
// octave holds is its key; another goes to the octave nearest the current
// one that holds it, with one Z or X a step, then its key.  The keyboard
// has no key for 73 in an octave's range (C#5 at octave 0: it takes W an
// octave up), so 109 (C#8) has none at all.
//
// One voice, as on the keys: the newest note wins.  The note-off of the note
// sounding is SPACE; that of a note already replaced (by a later MIDI note,
// or a key typed since) is nothing.
//
// Nothing reaches the program for a note out of its reach; a notice says so
// the first time of each kind.  Below A2 (45) the program holds the chip's
// divider at its largest: those notes go in as typed, and a notice says
// once that they sound at the chip's lowest note.
#ifndef VELDRAN_MIDI_MIDI_KEYS_H
#define VELDRAN_MIDI_MIDI_KEYS_H

#include <stdint.h>

#include "midi/midi_parser.h"

const int midi_lowest_played = 24;
const int midi_highest_played = 110;
// The lowest the chip plays at its pitch: divider 1023, 109.35 Hz.
const int midi_chip_lowest = 45;

struct midi_keys {
    int8_t octave;          // -3..+3, as the program's indicator shows it
    bool sounding;          // a note these keys played still sounds
    uint8_t sounding_note;  // which, while sounding
    bool told_below;
    bool told_above;
    bool told_no_key;
    bool told_chip_lowest;
};

// Six octave steps at most, then the note key.
const int most_keys_per_note = 7;
const int midi_notice_bytes = 80;

struct midi_keystrokes {
    uint8_t keys[most_keys_per_note];  // character codes, as the keyboard service returns them
    int count;
    char notice[midi_notice_bytes];  // a line for the person playing, or empty
};

// The keystrokes for one note message, which midi_keys_hear_key has
// already been told of.
void midi_note_keys(midi_keys& keys, const midi_note_event& event, midi_keystrokes& out);

// A key (its character code) that reached the program from elsewhere: Z
// and X move the octave as the program does, a note key or SPACE ends what
// MIDI sounded.
void midi_keys_hear_key(midi_keys& keys, uint8_t code);

#endif
