// What the first tone channel sounds, as the program's port writes set it,
// and its name as the front ends show it beside the 80x25 screen ("A4
// 440.4 Hz", "silent").  Only that channel ever plays a note.  It watches
// the registers the program wrote, without running a chip: the sound
// itself comes from the renderers.
#ifndef VELDRAN_PCJR_SOUND_SOUNDING_NOTE_H
#define VELDRAN_PCJR_SOUND_SOUNDING_NOTE_H

#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/sound/sn76496.h"

struct sounding_note {
    sn76496 written;   // its registers only; never run
    bool routed;       // port 0x61 routes the SN76496 to the audio output
    uint32_t changes;  // counts the writes that changed what sounds
    // Counts the first channel's tone latches, the first byte of every note
    // the program plays, the same note again included.
    uint32_t notes_played;
};

// As at power on: every channel silent, port 0x61 not routing the chip.
void sounding_note_reset(sounding_note& note);

// Every write to any port; those to 0xC0 and 0x61 may change the note.
// `changes` goes up only when the first channel's divider or volume, or the
// routing, is not what it was.
void sounding_note_hear(sounding_note& note, const port_write& write);

// The first channel's tone period in chip steps (1 to 1024) while it is
// heard at any volume, else 0.
uint32_t sounding_divider(const sounding_note& note);

// The equal-tempered note nearest what a tone period of 1 to 1024 chip
// steps sounds, numbered as MIDI numbers notes (254 is A4, 69).
int divider_midi_note(uint32_t divider);

// Room for any name: "silent", or up to "A#12 111860.8 Hz" and its NUL.
const int note_name_bytes = 20;

// The note a tone period sounds, with its frequency, into `text` as a
// NUL-ended string: the nearest equal-tempered note (A4 = 440 Hz, octaves
// numbered from C, so middle C is C4), then the frequency to a tenth of a
// hertz.  A period of 0 is "silent".
void name_note(uint32_t divider, char (&text)[note_name_bytes]);

// What the front ends say about Z and X beside the note.
const char octave_keys_hint[] = "Z lower, X higher";

#endif
