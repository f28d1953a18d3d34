// The keyboard's notes as a player knows them, written out independently of
// the program so tests can check it: each key's divider, and what an octave
// shift does to it.
#ifndef VELDRAN_TESTS_NOTE_RULES_H
#define VELDRAN_TESTS_NOTE_RULES_H

#include <stdint.h>

struct note_key {
    char key;               // upper case
    uint16_t divider;       // at octave 0
    uint16_t at_octave[7];  // at octave shifts -3..+3
};

// Each octave up halves the divider, dropping the remainder; each octave
// down doubles it, but the chip's 10-bit register holds no more than 1023,
// the lowest pitch.  Every key is held there at -3, and the nine keys whose
// divider is 256 or more already at -2.  The highest note is d (L) at +3,
// divider 23 (4863 Hz).
const note_key note_keys[] = {
    {'A', 428, {1023, 1023, 856, 428, 214, 107, 53}},
    {'S', 381, {1023, 1023, 762, 381, 190, 95, 47}},
    {'D', 339, {1023, 1023, 678, 339, 169, 84, 42}},
    {'F', 320, {1023, 1023, 640, 320, 160, 80, 40}},
    {'G', 285, {1023, 1023, 570, 285, 142, 71, 35}},
    {'H', 254, {1023, 1016, 508, 254, 127, 63, 31}},
    {'J', 227, {1023, 908, 454, 227, 113, 56, 28}},
    {'K', 214, {1023, 856, 428, 214, 107, 53, 26}},
    {'L', 190, {1023, 760, 380, 190, 95, 47, 23}},
    {'W', 404, {1023, 1023, 808, 404, 202, 101, 50}},
    {'E', 360, {1023, 1023, 720, 360, 180, 90, 45}},
    {'T', 302, {1023, 1023, 604, 302, 151, 75, 37}},
    {'Y', 269, {1023, 1023, 538, 269, 134, 67, 33}},
    {'U', 240, {1023, 960, 480, 240, 120, 60, 30}},
};

const int lowest_octave_shift = -3;
const int highest_octave_shift = 3;

// The divider a note plays at an octave shift of -3..+3.
inline int divider_at(const note_key& note, int shift)
{
    return note.at_octave[shift - lowest_octave_shift];
}

// The pitch of tone divider N: the PCjr clocks the SN76496 at 3.579545 MHz
// and a tone channel flips every N of its 16-clock steps, so 3,579,545 /
// (32 N) Hz.  A divider of 0 acts as 1024.
inline double tone_hz(int divider)
{
    return 3579545.0 / (32.0 * (divider == 0 ? 1024 : divider));
}

// 0 for a folded key that is not a note.
inline int divider_of_key(char folded, int shift = 0)
{
    for (const note_key& note : note_keys)
        if (note.key == folded)
            return divider_at(note, shift);
    return 0;
}

#endif
