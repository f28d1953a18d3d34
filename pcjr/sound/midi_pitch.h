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

// ---- The chip's tones as MIDI notes with a pitch bend (the MIDI recorder) ----

// MIDI's pitch bend: 14 bits, 0 at the centre as written here (-8192 to
// 8191), over the range the recorder sets by RPN 0 at the start of its
// track.
const int midi_bend_range_semitones = 2;
const int midi_bend_lowest = -8192;
const int midi_bend_highest = 8191;

struct midi_bent_note {
    int number;  // the equal-tempered note nearest the tone
    int bend;    // the rest, at +-midi_bend_range_semitones: exact to 1/40 cent
};

// The tone of a first-channel period (1 to 1024 chip steps, as
// sounding_divider gives it) as a MIDI note and bend: the chip plays
// 3,579,545 / (32 x period) Hz.  Period 254 (A4, 440.40 Hz) is note 69 bent
// +64; 214 (C5, 522.71 Hz) is note 72 bent -73.
midi_bent_note midi_note_of_period(uint32_t period);

// How far `hz` (over 0) lies above the equal-tempered note `number`, in
// cents (hundredths of a semitone), without a maths library.
double cents_above_midi_note(double hz, int number);

#endif
