// The MIDI side of the chip's notes: MIDI's note numbers (A4 = 69, each
// octave from C, middle C = 60) and their names as musicians write them
// ("C4", "G#0", "C-1").  The terminal, the page, the MIDI recorder and the
// MIDI input all name and number notes through these, so a note is called
// the same everywhere.
#ifndef VELDRAN_PCJR_SOUND_MIDI_PITCH_H
#define VELDRAN_PCJR_SOUND_MIDI_PITCH_H

#include <stdint.h>

const int midi_a4_number = 69;
const double midi_a4_hz = 440.0;

// The equal-tempered note nearest `hz` (over 0), as MIDI numbers notes; far
// below MIDI's range the number goes negative, far above it past 127.
int nearest_midi_note(double hz);

// Room for any number's name: "C#-179" and the like for periods far below
// hearing, and the NUL.
const int midi_note_name_bytes = 8;

// "A4", "G#0", "C-1": the note's name, sharps as '#', and its octave.
// Returns the end of the text (its NUL).
char* name_midi_note(int number, char (&text)[midi_note_name_bytes]);

#endif
