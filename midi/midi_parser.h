// MIDI's wire bytes to note events.  Pure: one byte in, at most one event
// out; no reads, no clocks.  One parser per input, starting
// zero-initialised; any byte sequence is accepted, and none makes it wait
// for anything.
//
//   0x80-0xEF           a channel message's status, kept as running status:
//                       later data bytes without a status reuse it
//   0x8n / 0x9n         note-off / note-on, any channel n (omni); a
//                       note-on with velocity 0 is a note-off
//   other channel       read for their data bytes (one for 0xCn and 0xDn,
//                       two for the rest) and passed over
//   0xF0 ... 0xF7       system exclusive: every data byte to the end skipped
//   0xF1-0xF6           system common, with their data bytes (0xF1 and 0xF3
//                       one, 0xF2 two, the rest none): passed over, and they
//                       end running status, as MIDI 1.0 has it
//   0xF8-0xFF           real time: passed over wherever it comes, even
//                       inside another message, which it leaves whole
//   a data byte         with no status for it (after a system message or
//                       at the start): ignored
//
// Any status byte ends a system exclusive message, as 0xF7 does.  A status
// byte in the middle of a channel message drops the part that came.
#ifndef VELDRAN_MIDI_MIDI_PARSER_H
#define VELDRAN_MIDI_MIDI_PARSER_H

#include <stdint.h>

enum class midi_note_kind : uint8_t { note_on, note_off };

struct midi_note_event {
    midi_note_kind kind;
    uint8_t note;      // 0..127, MIDI's numbers (60: middle C)
    uint8_t velocity;  // 1..127 for note_on; the release velocity for note_off
    uint8_t channel;   // 0..15
};

struct midi_parser {
    uint8_t status;  // running status, or the system common message in progress; 0: none
    uint8_t data[2];
    uint8_t data_count;
    bool in_exclusive;  // between 0xF0 and its end
};

// Takes one byte; true when it completes a note message, which is then in
// *event.
bool parse_midi_byte(midi_parser& parser, uint8_t byte, midi_note_event* event);

// The data bytes a message with this status carries (0 for real time and
// for what has none); for 0xF0, none counted: system exclusive runs to its
// end.
int midi_data_bytes(uint8_t status);

#endif
