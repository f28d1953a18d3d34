// A Standard MIDI File's notes, in the order and at the times they play.
// Pure: the file's bytes in, its notes out, or the one fault that stops it.
//
// Type 0 and type 1 (tracks played together; each track's tempo changes
// apply to all); any number of ticks per quarter note and any tempo map
// (500000 us a beat until the first change).  Refused, with the fault: a
// header that is not MThd or is too short, type 2, SMPTE time division, a
// division of 0, a chunk whose length runs past the end, fewer tracks than
// the header says, running status at the start of a track or after a meta
// or system exclusive event, an event cut short, a delta time or length of
// more than four bytes, a status byte MIDI files do not use, and times past
// a day.  Chunks of other kinds are passed over, as the format asks.
#ifndef VELDRAN_MIDI_MIDI_FILE_H
#define VELDRAN_MIDI_MIDI_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "midi/midi_parser.h"

struct midi_timed_note {
    uint64_t time_us;  // from the start of the file
    midi_note_event event;
};

struct midi_file_notes {
    bool ok = false;
    std::string fault;  // when not ok: what is wrong, as a clause ("track 2 is cut short")
    std::vector<midi_timed_note> notes;  // by time; at one time, by track, then as written
    uint64_t last_event_us = 0;          // of any event, an end of track included
};

// Whether the bytes start as a MIDI file does ("MThd").
bool is_midi_file(const uint8_t* bytes, size_t size);

midi_file_notes read_midi_file(const uint8_t* bytes, size_t size);

// The longest a file may play.
const uint64_t midi_file_longest_us = 24ull * 60 * 60 * 1000000;

#endif
