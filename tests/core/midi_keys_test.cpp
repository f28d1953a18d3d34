// MIDI bytes through the parser and the note-to-key mapping into the
// unchanged keyboard program on the emulated PCjr: what the chip is told,
// and the octave the screen shows.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "midi/midi_keys.h"
#include "midi/midi_parser.h"
#include "pcjr/sound/midi_pitch.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_platform.h"
#include "tests/support/help_screen.h"
#include "tests/support/note_rules.h"

namespace {

// ---- The parser alone: bytes to note events ----

// "on 69 100 0" (note, velocity, channel), "off 69 0 0".
std::vector<std::string> parse_all(const std::vector<uint8_t>& bytes)
{
    // One parser takes the whole sequence, since running status and half-read messages live in it
    // from byte to byte. Starting from zero means that no status has been heard yet.
    midi_parser parser = {};
    std::vector<std::string> events;
    for (uint8_t byte : bytes) {
        midi_note_event event = {};
        if (parse_midi_byte(parser, byte, &event))
            events.push_back(std::string(event.kind == midi_note_kind::note_on ? "on " : "off ") +
                             std::to_string(event.note) + " " + std::to_string(event.velocity) +
                             " " + std::to_string(event.channel));
    }
    return events;
}

struct parse_case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> events;
};

void PrintTo(const parse_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_parsing : public testing::TestWithParam<parse_case> {};

TEST_P(midi_parsing, gives_exactly_these_notes)
{
    EXPECT_EQ(parse_all(GetParam().bytes), GetParam().events);
}

// Data left over after a message shows whether running status survived it. After 0xF2, 62, 100 the
// bytes 64, 100 give no note, so song position cancels it, while 0xF8 passes even inside a message
// without disturbing it. After 0xC0, 61 the bytes 62 and 63 are further program changes. A live
// stream is read more leniently than a file: 0x90, 60, 0x90, 62, 100 loses the first note and goes
// on, where read_midi_file refuses the track. 0xFF is a one-byte real-time message here, not the
// start of a meta event.
INSTANTIATE_TEST_SUITE_P(
    bytes, midi_parsing,
    testing::Values(
        parse_case{
            "note_on_and_off", {0x90, 69, 100, 0x80, 69, 64}, {"on 69 100 0", "off 69 64 0"}},
        parse_case{"every_channel", {0x9F, 60, 1, 0x85, 60, 0}, {"on 60 1 15", "off 60 0 5"}},
        parse_case{"velocity_0_is_a_note_off", {0x93, 62, 0}, {"off 62 0 3"}},
        parse_case{"running_status",
                   {0x90, 60, 100, 62, 100, 60, 0},
                   {"on 60 100 0", "on 62 100 0", "off 60 0 0"}},
        parse_case{"real_time_between_and_inside_messages",
                   {0xF8, 0x90, 0xFA, 60, 0xF8, 100, 0xFE, 62, 0xFF, 100, 0xFC},
                   {"on 60 100 0", "on 62 100 0"}},
        parse_case{"real_time_inside_system_exclusive",
                   {0xF0, 0x7E, 0xF8, 0x09, 0xF7, 0x90, 60, 100},
                   {"on 60 100 0"}},
        parse_case{"system_exclusive_data_is_skipped",
                   {0x90, 60, 100, 0xF0, 0x7E, 60, 100, 0x09, 0xF7, 0x90, 62, 100},
                   {"on 60 100 0", "on 62 100 0"}},
        parse_case{"system_exclusive_ends_running_status",
                   {0x90, 60, 100, 0xF0, 0x01, 0xF7, 62, 100},
                   {"on 60 100 0"}},
        parse_case{"a_status_byte_ends_system_exclusive",
                   {0xF0, 0x01, 0x02, 0x90, 60, 100},
                   {"on 60 100 0"}},
        parse_case{"song_position_takes_two_data_bytes",
                   {0x90, 60, 100, 0xF2, 62, 100, 64, 100},
                   {"on 60 100 0"}},
        parse_case{
            "time_code_and_song_select_take_one", {0xF1, 60, 62, 100, 0xF3, 60, 62, 100}, {}},
        parse_case{
            "tune_request_ends_running_status", {0x90, 60, 100, 0xF6, 62, 100}, {"on 60 100 0"}},
        parse_case{"stray_data_at_the_start", {60, 100, 0x90, 62, 100}, {"on 62 100 0"}},
        parse_case{"other_channel_messages_keep_their_own_data",
                   {0xC0, 60, 62, 0xB0, 60, 100, 0xD0, 60, 0xE0, 0, 64, 0x90, 64, 100},
                   {"on 64 100 0"}},
        parse_case{"program_change_running_status_is_no_note",
                   {0x90, 60, 100, 0xC0, 61, 62, 63},
                   {"on 60 100 0"}},
        parse_case{
            "a_status_in_the_middle_drops_the_part", {0x90, 60, 0x90, 62, 100}, {"on 62 100 0"}},
        parse_case{"undefined_system_bytes_pass_over",
                   {0xF4, 60, 100, 0xF5, 0xF9, 0xFD, 0x90, 60, 100},
                   {"on 60 100 0"}}),
    case_name());

// ---- Through the mapping into the program ----

// A byte from the MIDI input, or (0x100 |) a key typed on the computer.
int typed(char key)
{
    // The flag lies above the range of a byte, so 'x' becomes 0x178 and cannot be taken for MIDI
    // data. The cast comes first because a negative char would otherwise set the upper bits
    // through sign extension.
    return 0x100 | static_cast<uint8_t>(key);
}

struct keys_and_notices {
    std::string keys;
    std::vector<std::string> notices;
};

// The keys reach the program in the order their sources gave them.
keys_and_notices translate(const std::vector<int>& input)
{
    midi_parser parser = {};
    // Lives for the whole input, because it has to remember the octave the program is at, the note
    // that is sounding and the notices already given. A new call starts again at octave 0.
    midi_keys mapping = {};
    keys_and_notices out;
    for (int item : input) {
        if (item & 0x100) {
            // Typed keys go to the program as they are, so the mapping must be told of them, or
            // its octave would no longer match the program's. The cast drops the 0x100 flag.
            midi_keys_hear_key(mapping, static_cast<uint8_t>(item));
            out.keys += static_cast<char>(item & 0xFF);
            // A typed key skips the parser, so it can fall in the middle of a MIDI message without
            // breaking it.
            continue;
        }
        midi_note_event event = {};
        if (!parse_midi_byte(parser, static_cast<uint8_t>(item), &event))
            continue;
        midi_keystrokes strokes = {};
        midi_note_keys(mapping, event, strokes);
        // Appended by count and not as a C string. One note can take several keys: 24 after 110
        // needs six z before its own key.
        out.keys.append(reinterpret_cast<const char*>(strokes.keys),
                        static_cast<size_t>(strokes.count));
        // A notice can come with keys, as for G#2, which sounds as A2, or without them, as for a
        // note out of range.
        if (strokes.notice[0] != '\0')
            out.notices.push_back(strokes.notice);
    }
    return out;
}

// What the program told channel 0 after start-up: each note's divider, 0
// for silence.
std::vector<int> sounds_after_start_up()
{
    std::vector<uint8_t> bytes = sound_bytes();
    std::vector<int> sounds;
    for (size_t at = 4; at < bytes.size();) {
        if (bytes[at] == 0x9F) {
            sounds.push_back(0);
            ++at;
        } else if (at + 2 < bytes.size() && (bytes[at] & 0xF0) == 0x80 && bytes[at + 2] == 0x90) {
            sounds.push_back((bytes[at] & 0x0F) | (bytes[at + 1] & 0x3F) << 4);
            at += 3;
        } else {
            sounds.push_back(-1);  // not a byte the program writes
            // Moves on by one byte so that the loop ends and a note further on is still
            // recognised.
            ++at;
        }
    }
    return sounds;
}

// Two characters, a sign and a digit such as "-1", read from the fake's screen, so a program run
// has to come first.
std::string shown_octave()
{
    std::string text;
    for (int column = indicator_column; column < indicator_column + 2; ++column)
        text += static_cast<char>(fake.machine.display.cells[indicator_row][column].character);
    return text;
}

// The whole input is turned into keys before the program starts, so what the mapping knows of the
// octave comes from the keys it has heard and sent, not from the screen. The machine is left as
// the run ended, for shown_octave to read.
std::vector<int> play(const std::vector<int>& input)
{
    reset_fake(translate(input).keys);
    run_program_on_fake();
    return sounds_after_start_up();
}

struct mapping_case {
    const char* name;
    std::vector<int> input;
    std::vector<int> sounds;  // dividers, 0 for silence
    const char* octave;       // the indicator afterwards
};

void PrintTo(const mapping_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_to_program : public testing::TestWithParam<mapping_case> {};

TEST_P(midi_to_program, sounds_these_dividers_and_shows_the_octave)
{
    const mapping_case& c = GetParam();
    EXPECT_EQ(play(c.input), c.sounds);
    EXPECT_EQ(shown_octave(), c.octave);
}

// Where two octaves hold a note the divider does not tell them apart: 72 is 214 as the upper C of
// octave 0 and as the lower C of +1, so the octave column decides. Octave 0 reaches from 60 to 74
// without 73, so 73 and 75 go up to +1, and 59 goes down, where B's 227 becomes 454. Four typed x
// leave the program at +3; a mapping that counted four steps would send one z too many and sound
// 508 in place of 254.
INSTANTIATE_TEST_SUITE_P(
    notes, midi_to_program,
    testing::Values(
        mapping_case{"a4_is_h", {0x90, 69, 100}, {254}, "+0"},
        mapping_case{"c4_lowest_of_octave_0", {0x90, 60, 100}, {428}, "+0"},
        mapping_case{"d5_highest_of_octave_0", {0x90, 74, 100}, {190}, "+0"},
        mapping_case{"b3_goes_an_octave_down", {0x90, 59, 100}, {454}, "-1"},
        mapping_case{"c_sharp_5_has_its_key_an_octave_up", {0x90, 73, 100}, {202}, "+1"},
        mapping_case{"d_sharp_5_goes_an_octave_up", {0x90, 75, 100}, {180}, "+1"},
        mapping_case{
            "overlap_keeps_the_octave_above", {0x90, 75, 100, 0x90, 72, 100}, {180, 214}, "+1"},
        mapping_case{
            "overlap_keeps_the_octave_below", {0x90, 74, 100, 0x90, 72, 100}, {190, 214}, "+0"},
        mapping_case{"from_below_to_the_overlap", {0x90, 59, 100, 0x90, 72, 100}, {454, 214}, "+0"},
        mapping_case{"d8_highest_three_up", {0x90, 110, 100}, {23}, "+3"},
        mapping_case{"c1_lowest_three_down", {0x90, 24, 100}, {1023}, "-3"},
        mapping_case{"top_to_bottom_six_steps", {0x90, 110, 100, 0x90, 24, 100}, {23, 1023}, "-3"},
        mapping_case{"a2_at_its_pitch", {0x90, 45, 100}, {1016}, "-2"},
        mapping_case{"g_sharp_2_at_the_chips_lowest", {0x90, 44, 100}, {1023}, "-2"},
        mapping_case{
            "outside_the_range_nothing", {0x90, 23, 100, 0x90, 111, 100, 0x90, 20, 1}, {}, "+0"},
        mapping_case{"c_sharp_8_nothing", {0x90, 109, 100}, {}, "+0"},
        mapping_case{
            "note_off_of_the_sounding_note", {0x90, 69, 100, 0x80, 69, 64}, {254, 0}, "+0"},
        mapping_case{"velocity_0_by_running_status", {0x90, 69, 100, 69, 0}, {254, 0}, "+0"},
        mapping_case{"note_off_on_another_channel", {0x93, 69, 100, 0x8A, 69, 0}, {254, 0}, "+0"},
        mapping_case{"note_off_of_a_replaced_note",
                     {0x90, 69, 100, 0x90, 71, 100, 0x80, 69, 64},
                     {254, 227},
                     "+0"},
        mapping_case{"then_the_newest_note_off",
                     {0x90, 69, 100, 0x90, 71, 100, 0x80, 69, 64, 0x80, 71, 64},
                     {254, 227, 0},
                     "+0"},
        mapping_case{"note_off_of_a_note_out_of_reach", {0x90, 69, 100, 0x80, 20, 0}, {254}, "+0"},
        mapping_case{"a_typed_note_replaces_the_midi_note",
                     {0x90, 69, 100, typed('g'), 0x80, 69, 0},
                     {254, 285},
                     "+0"},
        mapping_case{"a_typed_space_ends_it_too",
                     {0x90, 69, 100, typed(' '), 0x90, 71, 100, 0x80, 69, 0},
                     {254, 0, 227},
                     "+0"},
        mapping_case{"typed_octave_keys_are_followed", {typed('x'), 0x90, 69, 100}, {254}, "+0"},
        mapping_case{"typed_x_past_the_top_counts_once",
                     {typed('x'), typed('X'), typed('x'), typed('x'), 0x90, 69, 100},
                     {254},
                     "+0"},
        mapping_case{"typed_octave_then_a_note_in_it", {typed('z'), 0x90, 57, 100}, {508}, "-1"},
        mapping_case{"running_status_across_real_time",
                     {0x90, 69, 0xF8, 100, 0xF8, 71, 100},
                     {254, 227},
                     "+0"},
        mapping_case{"system_exclusive_in_the_middle",
                     {0x90, 69, 100, 0xF0, 0x7E, 72, 100, 0xF7, 0x90, 71, 100},
                     {254, 227},
                     "+0"}),
    case_name());

// Whether octave (of the program's -3..+3) has a key for the note: C to D
// an octave and a step up, as the keys run, without the C# of the next
// octave.
bool octave_holds(int octave, int note)
{
    // For octave 0 note 73 gives 13 and has no key, but for +1 it gives 1. Note 72 gives 12 and 0,
    // so both octaves hold it.
    int above_c = note - 60 - 12 * octave;
    return above_c >= 0 && above_c <= 14 && above_c != 13;
}

double cents_from(double hz, int note)
{
    // An octave is 1200 cents and a semitone 100; a positive result means hz is sharp of the note.
    // The note's own pitch is counted from A4, note 69, at 440 Hz.
    return 1200.0 * log2(hz / (440.0 * pow(2.0, (note - 69) / 12.0)));
}

// From every octave the program can be at, every note it can reach sounds
// as that note (the top octave's dividers are coarse: D8 is 23, 60 cents
// sharp), or, below A2, at the chip's lowest, 1023; the indicator shows the
// nearest octave that holds it.
TEST(midi_to_program_everywhere, every_note_from_every_octave)
{
    for (int start = lowest_octave_shift; start <= highest_octave_shift; ++start) {
        for (int note = midi_lowest_played; note <= midi_highest_played; ++note) {
            // C#8 sits 13 above the C of octave +3, and there is no octave above that to hold it.
            if (note == 109)
                continue;
            std::vector<int> input;
            // Typed octave keys, not notes, bring the program to its starting octave, so exactly
            // one sound is left to check.
            for (int step = 0; step < (start < 0 ? -start : start); ++step)
                input.push_back(typed(start < 0 ? 'z' : 'x'));
            input.insert(input.end(), {0x90, note, 100});
            std::vector<int> sounds = play(input);
            ASSERT_EQ(sounds.size(), 1u) << "note " << note << " from " << start;
            if (note < midi_chip_lowest) {
                EXPECT_EQ(sounds[0], 1023) << "note " << note << " from " << start;
            } else if (note < 102) {
                // Here the dividers are fine enough for the nearest semitone to be the right one.
                // From 102 up an error can pass 50 cents, half a semitone, and D8 would be taken
                // for its neighbour, so the distance is checked instead.
                EXPECT_EQ(nearest_midi_note(tone_hz(sounds[0])), note) << "from " << start;
            } else {
                EXPECT_LT(fabs(cents_from(tone_hz(sounds[0]), note)), 60.0)
                    << note << " from " << start;
            }
            std::string shown = shown_octave();
            int octave = (shown[0] == '-' ? -1 : 1) * (shown[1] - '0');
            EXPECT_TRUE(octave_holds(octave, note)) << note << " from " << start << " at " << shown;
            // No octave closer to the start may hold the note, or the mapping moved further than
            // needed. From +1, note 72 must stay there: ending at 0 would fail, since +1 holds it
            // too and is no steps away.
            for (int other = lowest_octave_shift; other <= highest_octave_shift; ++other)
                if (abs(other - start) < abs(octave - start)) {
                    EXPECT_FALSE(octave_holds(other, note))
                        << note << " from " << start << " went to " << shown << " past " << other;
                }
        }
    }
}

struct notice_case {
    const char* name;
    std::vector<int> input;
    std::vector<std::string> notices;
};

void PrintTo(const notice_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_notices : public testing::TestWithParam<notice_case> {};

TEST_P(midi_notices, are_told_once_each)
{
    EXPECT_EQ(translate(GetParam().input).notices, GetParam().notices);
}

// A notice is given once for its kind and not once for each note: 20 and then 21 give one line,
// while below and above are remembered apart. The names count octaves so that note 60 is C4: 20 /
// 12 - 1 is 0 with 8 left over, hence G#0. Note offs give no notice even when out of range.
INSTANTIATE_TEST_SUITE_P(
    notes, midi_notices,
    testing::Values(notice_case{"below",
                                {0x90, 20, 100, 0x90, 21, 100},
                                {"G#0 is below the lowest note VELDRAN plays"}},
                    notice_case{"above",
                                {0x90, 111, 100, 0x90, 127, 100},
                                {"D#8 is above the highest note VELDRAN plays"}},
                    notice_case{"both_ways",
                                {0x90, 0, 100, 0x90, 127, 100, 0x90, 1, 100},
                                {"C-1 is below the lowest note VELDRAN plays",
                                 "G9 is above the highest note VELDRAN plays"}},
                    notice_case{"no_key",
                                {0x90, 109, 100, 0x90, 109, 100},
                                {"C#8 has no key in VELDRAN's highest octave"}},
                    notice_case{"under_the_chips_lowest",
                                {0x90, 44, 100, 0x90, 24, 100},
                                {"G#2 sounds as A2, the chip's lowest note"}},
                    notice_case{
                        "none_within_reach", {0x90, 45, 100, 0x90, 110, 100, 0x80, 110, 0}, {}},
                    notice_case{"none_for_note_offs", {0x80, 20, 0, 0x80, 111, 0}, {}}),
    case_name());

}  // namespace
