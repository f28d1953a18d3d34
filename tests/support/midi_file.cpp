#include "tests/support/midi_file.h"

#include <fstream>
#include <iterator>

namespace {

struct reader {
    const std::vector<unsigned char>& bytes;
    size_t at;
    size_t end;
    std::string& error;

    bool fail(const std::string& why)
    {
        error = why + " at byte " + std::to_string(at);
        return false;
    }
    bool byte(uint8_t& value)
    {
        if (at >= end)
            return fail("the chunk ends inside an event");
        value = bytes[at++];
        return true;
    }
    bool number(uint32_t& value)
    {
        value = 0;
        for (int count = 0; count < 4; ++count) {
            uint8_t next = 0;
            if (!byte(next))
                return false;
            value = value << 7 | (next & 0x7F);
            if (!(next & 0x80))
                return true;
        }
        return fail("a variable-length number runs past four bytes");
    }
};

uint32_t big_endian(const std::vector<unsigned char>& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int index = 0; index < count; ++index)
        value = value << 8 | bytes[at + index];
    return value;
}

bool parse_track(reader& in, std::vector<midi_event>& track)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (in.at < in.end) {
        uint32_t delta;
        if (!in.number(delta))
            return false;
        tick += delta;
        midi_event event;
        event.tick = tick;
        uint8_t first = 0;
        if (!in.byte(first))
            return false;
        if (first == 0xFF) {
            event.status = 0xFF;
            uint32_t length;
            if (!in.byte(event.meta_type) || !in.number(length))
                return false;
            if (in.end - in.at < length)
                return in.fail("a meta event runs past its chunk");
            event.data.assign(in.bytes.begin() + in.at, in.bytes.begin() + in.at + length);
            in.at += length;
            track.push_back(event);
            if (event.meta_type == 0x2F) {
                if (length != 0)
                    return in.fail("End of Track carries data");
                if (in.at != in.end)
                    return in.fail("bytes after End of Track in the chunk");
                return true;
            }
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            uint32_t length;
            if (!in.number(length) || in.end - in.at < length)
                return in.fail("a system exclusive event runs past its chunk");
            event.status = first;
            in.at += length;
            track.push_back(event);
            running = 0;
            continue;
        }
        if (first & 0x80) {
            if (first >= 0xF0)
                return in.fail("a system message in a file");
            running = first;
            event.status = first;
        } else {
            if (!running)
                return in.fail("a data byte with no running status");
            event.status = running;
            event.data.push_back(first);
        }
        size_t wanted = (event.status & 0xF0) == 0xC0 || (event.status & 0xF0) == 0xD0 ? 1 : 2;
        while (event.data.size() < wanted) {
            uint8_t value = 0;
            if (!in.byte(value))
                return false;
            if (value & 0x80)
                return in.fail("a status byte where a data byte belongs");
            event.data.push_back(value);
        }
        track.push_back(event);
    }
    return in.fail("a track without End of Track");
}

}  // namespace

bool parse_midi(const std::vector<unsigned char>& bytes, midi_file& file, std::string& error)
{
    file = midi_file();
    if (bytes.size() < 14 || std::string(bytes.begin(), bytes.begin() + 4) != "MThd" ||
        big_endian(bytes, 4, 4) != 6) {
        error = "no MThd chunk of 6 bytes";
        return false;
    }
    file.format = static_cast<uint16_t>(big_endian(bytes, 8, 2));
    uint32_t track_count = big_endian(bytes, 10, 2);
    file.division = static_cast<uint16_t>(big_endian(bytes, 12, 2));
    if (file.division == 0 || file.division & 0x8000) {
        error = "the division is not in ticks a quarter note";
        return false;
    }
    size_t at = 14;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            error = "a chunk head cut short at byte " + std::to_string(at);
            return false;
        }
        std::string type(bytes.begin() + at, bytes.begin() + at + 4);
        uint32_t length = big_endian(bytes, at + 4, 4);
        if (bytes.size() - at - 8 < length) {
            error = "the " + type + " chunk at byte " + std::to_string(at) + " says " +
                    std::to_string(length) + " bytes; the file holds " +
                    std::to_string(bytes.size() - at - 8);
            return false;
        }
        if (type == "MTrk") {
            reader in{bytes, at + 8, at + 8 + length, error};
            file.tracks.emplace_back();
            if (!parse_track(in, file.tracks.back()))
                return false;
        }
        at += 8 + length;
    }
    if (file.tracks.size() != track_count) {
        error = "the header counts " + std::to_string(track_count) + " tracks; the file holds " +
                std::to_string(file.tracks.size());
        return false;
    }
    return true;
}

bool read_midi(const std::string& path, midi_file& file, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return parse_midi(bytes, file, error);
}

std::vector<midi_note> notes_of(const std::vector<midi_event>& track)
{
    std::vector<midi_note> notes;
    int bend = 0;
    bool open = false;
    uint64_t last_tick = 0;
    for (const midi_event& event : track) {
        last_tick = event.tick;
        if ((event.status & 0x0F) != 0 || event.status >= 0xF0)
            continue;
        uint8_t kind = event.status & 0xF0;
        bool off = kind == 0x80 || (kind == 0x90 && event.data[1] == 0);
        if (kind == 0xE0)
            bend = event.bend();
        if ((off || kind == 0x90) && open && notes.back().number == event.data[0]) {
            notes.back().off_tick = event.tick;
            open = false;
        }
        if (kind == 0x90 && !off) {
            notes.push_back({event.tick, event.tick, event.data[0], event.data[1], bend});
            open = true;
        }
    }
    if (open)
        notes.back().off_tick = last_tick;
    return notes;
}
