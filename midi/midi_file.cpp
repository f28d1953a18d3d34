/*
 * Turns the bytes of a MIDI file into notes timed in microseconds. The header is checked first,
 * then each MTrk chunk goes through a track_reader, which appends its notes and tempo changes,
 * stamped in ticks, to a list. The lists are joined in track order and sorted by tick, and one
 * pass over the result converts ticks to time while following the tempo. That pass comes last
 * because a tempo change in one track alters the timing of the others. The first fault found at
 * any stage ends the reading and leaves no notes.
 */
#include "midi/midi_file.h"

#include <string.h>

#include <algorithm>

namespace {

const uint32_t default_tempo_us = 500000;  // a quarter note, at 120 beats a minute
const uint8_t meta_event = 0xFF;
const uint8_t meta_set_tempo = 0x51;
const uint8_t exclusive_start = 0xF0;
const uint8_t exclusive_escape = 0xF7;

// Does no bounds check: the caller makes sure that count bytes are there. The bytes 0x01 0xE0 give
// 1 * 256 + 224 = 480. More than four bytes would push the first ones out of the value.
uint32_t big_endian(const uint8_t* at, int count)
{
    uint32_t value = 0;
    for (int index = 0; index < count; ++index)
        value = value << 8 | at[index];
    return value;
}

// A tempo change or a note, at its tick, in the order the tracks give them.
struct file_event {
    // Counted from the start of the track, not from the event before, so events of different
    // tracks can be compared.
    uint64_t tick;
    // Chooses which of the next two fields counts: tempo_us when true, note when false.
    bool tempo;
    uint32_t tempo_us;
    midi_note_event note;
};

// Walks one chunk's bytes from at_ to end_, which it neither copies nor owns. Meant for a single
// read, since at_ moves forward only.
class track_reader {
public:
    track_reader(const uint8_t* at, size_t size, int number)
        : at_(at), end_(at + size), number_(number)
    {
    }

    // Every event of the track into events; false with the fault.
    bool read(std::vector<file_event>& events, uint64_t& last_tick, std::string& fault);

private:
    bool quantity(uint32_t& value);
    bool fail(const char* what);
    std::string name() const { return "track " + std::to_string(number_); }

    const uint8_t* at_;
    const uint8_t* end_;
    int number_;
    // Empty as long as nothing has gone wrong; read takes that as success.
    std::string fault_;
};

// Always returns false, so that quantity can record a fault and return in one statement.
bool track_reader::fail(const char* what)
{
    fault_ = name() + what;
    return false;
}

// A variable-length quantity: seven bits a byte, the top bit set on all but
// the last, four bytes at most.
bool track_reader::quantity(uint32_t& value)
{
    value = 0;
    for (int count = 0; count < 4; ++count) {
        if (at_ == end_)
            return fail(" is cut short");
        uint8_t byte = *at_++;
        // The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return fail(" has a number longer than four bytes");
}

// Each turn of the loop takes a delta time and one event. A fault breaks out of the loop, and the
// check of fault_ after it decides the result. last_tick is shared by all tracks, so it is only
// ever raised.
bool track_reader::read(std::vector<file_event>& events, uint64_t& last_tick, std::string& fault)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (at_ < end_) {
        uint32_t delta = 0;
        if (!quantity(delta))
            break;
        tick += delta;
        if (at_ == end_) {
            fail(" is cut short");
            break;
        }
        // Only looked at, not consumed: under running status this is already the first data byte
        // and must stay for the code below.
        uint8_t status = *at_;
        if (status == meta_event || status == exclusive_start || status == exclusive_escape) {
            ++at_;
            uint8_t type = 0;
            if (status == meta_event) {
                if (at_ == end_) {
                    fail(" is cut short");
                    break;
                }
                type = *at_++;
            }
            uint32_t length = 0;
            if (!quantity(length))
                break;
            if (length > static_cast<size_t>(end_ - at_)) {
                fail(" is cut short");
                break;
            }
            // A tempo event of another length is passed over like any other meta event.
            if (status == meta_event && type == meta_set_tempo && length == 3)
                events.push_back({tick, true, big_endian(at_, 3), {}});
            at_ += length;
            // They end running status, so the next channel event needs its own.
            running = 0;
            last_tick = std::max(last_tick, tick);
            continue;
        }
        if (status & 0x80) {
            // 0xF0, 0xF7 and 0xFF were handled above, so this turns away 0xF1 to 0xF6 and 0xF8 to
            // 0xFE.
            if (status > exclusive_start) {
                fail(" has a status byte MIDI files do not use");
                break;
            }
            running = status;
            ++at_;
        } else if (running == 0) {
            fail(" has running status with no status before it");
            break;
        }
        int data = midi_data_bytes(running);
        if (static_cast<size_t>(end_ - at_) < static_cast<size_t>(data)) {
            fail(" is cut short");
            break;
        }
        // With one data byte the second stays 0, which passes the check below, and at_[1],
        // possibly past the end, is not read.
        uint8_t bytes[2] = {at_[0], data > 1 ? at_[1] : uint8_t(0)};
        if ((bytes[0] | bytes[1]) & 0x80) {
            fail(" has a status byte where a data byte belongs");
            break;
        }
        at_ += data;
        last_tick = std::max(last_tick, tick);
        // The same rules as on the wire, velocity 0 included.
        midi_parser parser = {};
        midi_note_event note = {};
        // The parser is new for each event, so it is given the status even when the file left it
        // out. The answer to the last byte is the one that counts.
        bool is_note = parse_midi_byte(parser, running, &note);
        for (int index = 0; index < data; ++index)
            is_note = parse_midi_byte(parser, bytes[index], &note);
        if (is_note)
            events.push_back({tick, false, 0, note});
    }
    if (!fault_.empty()) {
        fault = fault_;
        return false;
    }
    return true;
}

}  // namespace

bool is_midi_file(const uint8_t* bytes, size_t size)
{
    return size >= 4 && memcmp(bytes, "MThd", 4) == 0;
}

midi_file_notes read_midi_file(const uint8_t* bytes, size_t size)
{
    midi_file_notes result;
    // Notes may already have been added when a time runs past the limit, hence the clearing; ok is
    // still false here.
    auto refuse = [&](std::string fault) {
        result.fault = std::move(fault);
        result.notes.clear();
        return result;
    };
    if (!is_midi_file(bytes, size))
        return refuse("it is not a MIDI file (it does not start with MThd)");
    // The order matters: the size is known to be at least 8 before the length is read and before 8
    // is subtracted.
    if (size < 8 || big_endian(bytes + 4, 4) < 6 || size - 8 < 6)
        return refuse("its header is too short");
    uint32_t header_length = big_endian(bytes + 4, 4);
    if (header_length > size - 8)
        return refuse("its header's length runs past the end of the file");
    uint32_t type = big_endian(bytes + 8, 2);
    uint32_t tracks = big_endian(bytes + 10, 2);
    uint32_t division = big_endian(bytes + 12, 2);
    if (type > 1)
        return refuse("it is a type " + std::to_string(type) +
                      " MIDI file; VELDRAN plays types 0 and 1");
    if (division & 0x8000)
        return refuse("its times are in SMPTE frames; VELDRAN plays files timed in beats");
    if (division == 0)
        return refuse("its division is 0 ticks a beat");

    std::vector<file_event> events;
    uint64_t last_tick = 0;
    // A header longer than six bytes is allowed, and its extra bytes are skipped.
    size_t at = 8 + static_cast<size_t>(header_length);
    uint32_t found = 0;
    while (found < tracks) {
        // at never exceeds size, since each length is checked before it is added, so the
        // subtraction cannot wrap.
        if (size - at < 8)
            return refuse("it has " + std::to_string(found) + " of the " + std::to_string(tracks) +
                          " tracks its header gives");
        uint32_t length = big_endian(bytes + at + 4, 4);
        if (length > size - at - 8)
            return refuse("a chunk's length runs past the end of the file");
        if (memcmp(bytes + at, "MTrk", 4) == 0) {
            ++found;
            std::vector<file_event> track_events;
            track_reader track(bytes + at + 8, length, static_cast<int>(found));
            std::string fault;
            if (!track.read(track_events, last_tick, fault))
                return refuse(fault);
            events.insert(events.end(), track_events.begin(), track_events.end());
        }
        at += 8 + static_cast<size_t>(length);
    }
    // Stable, so that events at one tick keep their track order; of two tempo changes there, the
    // later track's holds.
    std::stable_sort(events.begin(), events.end(),
                     [](const file_event& a, const file_event& b) { return a.tick < b.tick; });

    // Each tick lasts tempo / division us, the tempo the latest change set.
    double time_us = 0;
    uint64_t tick = 0;
    uint32_t tempo = default_tempo_us;
    auto reach = [&](uint64_t target) {
        // At 500000 us a beat and 480 ticks a beat, 240 ticks add 250000 us. Targets must not go
        // backwards, or the unsigned difference would wrap.
        time_us += static_cast<double>(target - tick) * tempo / division;
        tick = target;
        return time_us <= static_cast<double>(midi_file_longest_us);
    };
    for (const file_event& event : events) {
        if (!reach(event.tick))
            return refuse("its times run past a day");
        if (event.tempo)
            tempo = event.tempo_us;
        else
            result.notes.push_back({static_cast<uint64_t>(time_us + 0.5), event.note});
    }
    // last_tick is at least the tick of every event, and may lie beyond the last note, at an end
    // of track for instance.
    if (!reach(last_tick))
        return refuse("its times run past a day");
    result.last_event_us = static_cast<uint64_t>(time_us + 0.5);
    result.ok = true;
    return result;
}
