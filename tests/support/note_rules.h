// The keyboard's notes as a player knows them, written out independently of
// the program so tests can check it: each key's divider, and what an octave
// shift does to it.
#ifndef VELDRAN_TESTS_NOTE_RULES_H
#define VELDRAN_TESTS_NOTE_RULES_H

#include <stdint.h>

#include <algorithm>

struct note_key {
    char key;          // upper case
    uint16_t divider;  // at octave 0
};

const note_key note_keys[] = {
    {'A', 428}, {'S', 381}, {'D', 339}, {'F', 320}, {'G', 285}, {'H', 254}, {'J', 227},
    {'K', 214}, {'L', 190}, {'W', 404}, {'E', 360}, {'T', 302}, {'Y', 269}, {'U', 240},
};

// The divider a note plays at an octave shift of -3..+3: halved per octave
// up (remainder dropped) and held at 14 or more, doubled per octave down and
// held at 1023 or less.
inline int shifted_divider(int divider, int shift)
{
    if (shift > 0)
        return std::max(divider >> shift, 14);
    if (shift < 0)
        return std::min(divider << -shift, 1023);
    return divider;
}

// The pitch of tone divider N: the PCjr clocks the SN76496 at 3.579545 MHz
// and a tone channel flips every N of its 16-clock steps, so 3,579,545 /
// (32 N) Hz.  A divider of 0 acts as 1024.
inline double tone_hz(int divider)
{
    return 3579545.0 / (32.0 * (divider == 0 ? 1024 : divider));
}

// 0 for a folded key that is not a note.
inline int divider_of_key(char folded)
{
    for (const note_key& note : note_keys)
        if (note.key == folded)
            return note.divider;
    return 0;
}

#endif
