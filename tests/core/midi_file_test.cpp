// Standard MIDI Files read into timed notes: tempo maps and divisions, and
// every way a file can be cut short or lie about itself, refused with its
// fault.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "tests/support/case_name.h"

namespace {

using bytes = std::vector<uint8_t>;

// Builds one chunk: four letters, a length, then the body. The default -1 writes the body's true
// size; a length from 0 up is written as given, which is how the fault cases make a chunk lie
// about itself.
bytes chunk(const char* kind, const bytes& body, long length = -1)
{
    uint32_t size = length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length);
    // Copies exactly four letters, without the terminating zero, so kind must have at least four.
    bytes out(kind, kind + 4);
    // Most significant byte first, as MIDI files store numbers: a body of six bytes gives 0, 0, 0,
    // 6.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes header(int type, int tracks, int division)
{
    // The three fields are two bytes each, high byte first, so a division of 480 becomes 0x01,
    // 0xE0. The type's high byte is fixed at 0, which limits type to 255.
    return chunk("MThd", {0, static_cast<uint8_t>(type), static_cast<uint8_t>(tracks >> 8),
                          static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8),
                          static_cast<uint8_t>(division)});
}

// Lets a case join header, chunks and events with +. A braced list cannot be an operand, which is
// why the cases spell out bytes{...}. The left side is taken by value, so joining leaves named
// pieces such as end_of_track unchanged.
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Its first byte is a delta of 0, so adding it leaves the last event's time where the event before
// it put it.
const bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

// "on 69 @500000" for each note, and "end @N" for the last event's time.
std::vector<std::string> timeline(const bytes& file)
{
    midi_file_notes notes = read_midi_file(file.data(), file.size());
    // A refusal gives a single line, so one expected list in file_case serves both the files that
    // play and those that do not.
    if (!notes.ok)
        return {"refused: " + notes.fault};
    std::vector<std::string> out;
    // The notes are listed in the order the reader gives them, not sorted, so the cases also check
    // which comes first at equal times.
    for (const midi_timed_note& note : notes.notes)
        out.push_back(std::string(note.event.kind == midi_note_kind::note_on ? "on " : "off ") +
                      std::to_string(note.event.note) + " @" + std::to_string(note.time_us));
    // Added even when there are no notes: an empty track gives just "end @0".
    out.push_back("end @" + std::to_string(notes.last_event_us));
    return out;
}

struct file_case {
    const char* name;
    bytes file;
    std::vector<std::string> timeline;
};

void PrintTo(const file_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_files : public testing::TestWithParam<file_case> {};

TEST_P(midi_files, read_as)
{
    EXPECT_EQ(timeline(GetParam().file), GetParam().timeline);
}

// Deltas hold seven bits a byte, a set top bit meaning that more follows. In the running status
// case 0x87, 0x40 is 7 * 128 + 64 = 960 ticks, one beat or 500000 us; 0x83, 0x60 is 480 ticks,
// another 250000, so the end is at 750000. In the tempo case 0x0F4240 is 1000000 us a beat, so the
// second 100 ticks take twice as long as the first. The empty track shows that a missing end of
// track is accepted.
INSTANTIATE_TEST_SUITE_P(
    timing, midi_files,
    testing::Values(
        // 96 ticks a beat at the default 120 beats a minute: 96 ticks, half a second.
        file_case{"default_tempo",
                  header(0, 1, 96) +
                      chunk("MTrk", bytes{0x00, 0x90, 69, 100, 0x60, 0x80, 69, 0} + end_of_track),
                  {"on 69 @0", "off 69 @500000", "end @500000"}},
        // Running status and velocity 0, 960 ticks a beat.
        file_case{"running_status_and_velocity_0",
                  header(0, 1, 960) +
                      chunk("MTrk", bytes{0x00, 0x90, 60, 100, 0x87, 0x40, 60, 0, 0x00, 62, 100,
                                          0x83, 0x60, 0xFF, 0x2F, 0x00}),
                  {"on 60 @0", "off 60 @500000", "on 62 @500000", "end @750000"}},
        // A tempo change half way: the first beat at 120, the second at 60.
        file_case{"tempo_change",
                  header(0, 1, 100) +
                      chunk("MTrk", bytes{0x00, 0x90, 60, 100, 0x64, 0xFF, 0x51, 0x03, 0x0F, 0x42,
                                          0x40, 0x00, 0x90, 62, 100, 0x64, 0x90, 64, 100} +
                                        end_of_track),
                  {"on 60 @0", "on 62 @500000", "on 64 @1500000", "end @1500000"}},
        // Type 1: the tempo in the first track governs the second's notes;
        // at one time, the earlier track first.
        file_case{
            "type_1_tracks_together",
            header(1, 2, 480) +
                chunk("MTrk",
                      bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0x90, 67, 100} +
                          end_of_track) +
                chunk("MTrk", bytes{0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 64, 100, 0x83, 0x60,
                                    0x80, 64, 0} +
                                  end_of_track),
            {"on 60 @0", "on 67 @500000", "on 64 @500000", "off 64 @1000000", "end @1000000"}},
        // Meta and system exclusive events pass, other chunks are skipped,
        // and the end of track's delta counts as the last event.
        file_case{"other_events_and_chunks",
                  header(0, 1, 96) + chunk("XFIH", {1, 2, 3}) +
                      chunk("MTrk", bytes{0x00, 0xFF, 0x03, 0x02, 'h',  'i',  0x00, 0xF0,
                                          0x02, 0x7E, 0xF7, 0x00, 0xB0, 7,    100,  0x00,
                                          0x90, 69,   100,  0x81, 0x40, 0xFF, 0x2F, 0x00}),
                  {"on 69 @0", "end @1000000"}},
        file_case{"empty_track", header(0, 1, 96) + chunk("MTrk", {}), {"end @0"}}),
    case_name());

// Near misses show where one fault gives way to another. A header with fewer than six bytes of
// body is too short even if it claims six, while a full one claiming 0x7FFFFFFF runs past the end.
// The cut-short tracks have true chunk lengths, so the cut has to be found while reading events.
// 0xE728 has its top bit set, which marks SMPTE times. 0x8A, 0xC6, 0x00 is 10 * 16384 + 70 * 128 =
// 172800 ticks; the limit itself is allowed and one tick more is refused.
INSTANTIATE_TEST_SUITE_P(
    faults, midi_files,
    testing::Values(
        file_case{"not_a_midi_file",
                  bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0},
                  {"refused: it is not a MIDI file (it does not start with MThd)"}},
        file_case{"header_cut_short",
                  bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0},
                  {"refused: its header is too short"}},
        file_case{"header_length_too_small",
                  chunk("MThd", {0, 0, 0, 1, 0}),
                  {"refused: its header is too short"}},
        file_case{"header_length_past_the_end",
                  chunk("MThd", {0, 0, 0, 1, 0, 96}, 0x7FFFFFFF),
                  {"refused: its header's length runs past the end of the file"}},
        file_case{"type_2",
                  header(2, 1, 96) + chunk("MTrk", end_of_track),
                  {"refused: it is a type 2 MIDI file; VELDRAN plays types 0 and 1"}},
        file_case{"smpte",
                  header(0, 1, 0xE728) + chunk("MTrk", end_of_track),
                  {"refused: its times are in SMPTE frames; VELDRAN plays files timed in beats"}},
        file_case{"division_0",
                  header(0, 1, 0) + chunk("MTrk", end_of_track),
                  {"refused: its division is 0 ticks a beat"}},
        file_case{"track_length_past_the_end",
                  header(0, 1, 96) + chunk("MTrk", end_of_track, 0xFFFFFFF0),
                  {"refused: a chunk's length runs past the end of the file"}},
        file_case{"fewer_tracks",
                  header(1, 3, 96) + chunk("MTrk", end_of_track),
                  {"refused: it has 1 of the 3 tracks its header gives"}},
        file_case{"running_status_at_the_start",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 60, 100} + end_of_track),
                  {"refused: track 1 has running status with no status before it"}},
        file_case{"running_status_after_a_meta_event",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01,
                                                         0x00, 0x00, 62, 100} +
                                                       end_of_track),
                  {"refused: track 1 has running status with no status before it"}},
        file_case{"note_cut_short",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0x90, 60}),
                  {"refused: track 1 is cut short"}},
        file_case{"delta_cut_short",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0x90, 60, 100, 0x81}),
                  {"refused: track 1 is cut short"}},
        file_case{"meta_length_past_the_track",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0xFF, 0x01, 0x7F, 'x'}),
                  {"refused: track 1 is cut short"}},
        file_case{"five_byte_delta",
                  header(0, 1, 96) +
                      chunk("MTrk", bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}),
                  {"refused: track 1 has a number longer than four bytes"}},
        file_case{"status_in_place_of_data",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0x90, 60, 0x90, 62, 100}),
                  {"refused: track 1 has a status byte where a data byte belongs"}},
        file_case{"system_common_in_a_file",
                  header(0, 1, 96) + chunk("MTrk", bytes{0x00, 0xF2, 0, 0}),
                  {"refused: track 1 has a status byte MIDI files do not use"}},
        // Largest deltas at the slowest tempo and one tick a beat: 2^28
        // beats of 16.7 s each, far past a day.
        file_case{"huge_delta",
                  header(0, 1, 1) + chunk("MTrk", bytes{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100} +
                                                      end_of_track),
                  {"refused: its times run past a day"}},
        // A day is 86400 s: at 500000 us a beat and 1 tick a beat, 172800 ticks.
        file_case{"a_day_exactly_plays",
                  header(0, 1, 1) + chunk("MTrk", bytes{0x8A, 0xC6, 0x00, 0x90, 60, 100}),
                  {"on 60 @86400000000", "end @86400000000"}},
        file_case{"a_tick_past_a_day",
                  header(0, 1, 1) + chunk("MTrk", bytes{0x8A, 0xC6, 0x01, 0x90, 60, 100}),
                  {"refused: its times run past a day"}}),
    case_name());

}  // namespace
