// A Standard MIDI File read back for the tests, strictly: the header chunk,
// each track chunk's length exactly to its End of Track, delta times and
// running status as the standard has them.  Written from the standard, not
// from the recorder, so a fault in one is not copied into the other.
#ifndef VELDRAN_TESTS_SUPPORT_MIDI_FILE_H
#define VELDRAN_TESTS_SUPPORT_MIDI_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

struct midi_event {
    uint64_t tick = 0;          // since the track began
    uint8_t status = 0;         // 0x80..0xEF a channel message; 0xFF meta; 0xF0/0xF7 sysex
    uint8_t meta_type = 0;      // for 0xFF
    std::vector<uint8_t> data;  // the message's data bytes, or the meta's
    std::string text() const { return std::string(data.begin(), data.end()); }
    // A pitch bend's value, 0 at the centre (-8192..8191).
    int bend() const { return (data[0] | data[1] << 7) - 8192; }
};

struct midi_file {
    uint16_t format = 0;
    uint16_t division = 0;  // ticks a quarter note
    std::vector<std::vector<midi_event>> tracks;
};

bool parse_midi(const std::vector<unsigned char>& bytes, midi_file& file, std::string& error);
bool read_midi(const std::string& path, midi_file& file, std::string& error);

// A note as it sounds: from its note on to its note off (or the end).
struct midi_note {
    uint64_t on_tick = 0;
    uint64_t off_tick = 0;
    int number = 0;
    int velocity = 0;
    int bend = 0;  // the channel's bend at its note on
};
// The notes of channel 1 in a track, in order.
std::vector<midi_note> notes_of(const std::vector<midi_event>& track);

#endif
