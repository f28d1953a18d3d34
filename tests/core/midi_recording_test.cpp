// The MIDI recorder, driven through its row of the recording formats as the
// front ends drive it, and read back by a strict reader of the standard:
// which notes, bends and times a take's port writes make, the track's
// set-up, its tags, and a valid file after every sync.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"
#include "pcjr/sound/midi_pitch.h"
#include "tests/support/case_name.h"
#include "tests/support/memory_sink.h"
#include "tests/support/midi_file.h"

namespace {

// ---- The chip's tones as notes and bends --------------------------------

struct pitch_case {
    const char* name;
    uint32_t period;
    // Number the search is expected to pick, even past MIDI's top note of 127: period 7 gives 131,
    // and leaving such a tone out is the recorder's work, not the conversion's.
    int note;
    // Signed distance from the note in units where 8192 is the full range of 2 semitones, so 40.96
    // to the cent: 1.5605 cents makes 63.9, stored as 64.
    int bend;
    double cents;  // above the note, worked out apart (69 + 12 log2(f / 440))
};
// GoogleTest finds this by argument-dependent lookup when it describes a parameter, and so prints
// the case's name in place of its raw bytes. It has to stay in the same namespace as the type.
void PrintTo(const pitch_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_pitch_of_period : public testing::TestWithParam<pitch_case> {};

TEST_P(midi_pitch_of_period, is_the_nearest_note_and_a_bend_exact_to_a_cent)
{
    const pitch_case& c = GetParam();
    midi_bent_note got = midi_note_of_period(c.period);
    EXPECT_EQ(got.number, c.note);
    EXPECT_EQ(got.bend, c.bend);
    // The tone's frequency is the clock over 32 times the period: 254 gives 440.397 Hz, 1.5605
    // cents above A4. The distance is taken from the expected note, so this checks the cents
    // function even where the search above picked another.
    double hz = 3579545.0 / (32.0 * c.period);
    EXPECT_NEAR(cents_above_midi_note(hz, c.note), c.cents, 0.0001);
}

// The cases take in both ends of the scale. Period 13 lies 47.45 cents up, just under the 50 where
// the next note would be the nearer one.
INSTANTIATE_TEST_SUITE_P(
    periods, midi_pitch_of_period,
    testing::Values(pitch_case{"period_1024_the_longest", 1024, 45, -492, -12.0179},
                    pitch_case{"period_1023_the_lowest_key", 1023, 45, -423, -10.3264},
                    pitch_case{"period_508_A3", 508, 57, 64, 1.5605},
                    pitch_case{"period_254_A4", 254, 69, 64, 1.5605},
                    pitch_case{"period_214_C5", 214, 72, -73, -1.7783},
                    pitch_case{"period_127_A5", 127, 81, 64, 1.5605},
                    pitch_case{"period_107_C6", 107, 84, -73, -1.7783},
                    pitch_case{"period_63", 63, 93, 624, 15.2462},
                    pitch_case{"period_13_near_half_a_semitone", 13, 120, 1944, 47.4544},
                    pitch_case{"period_7_past_midi", 7, 131, 785, 19.1562}),
    case_name());

// ---- A take through the recorder -----------------------------------------

const uint16_t chip = 0xC0;
// Bits 5 and 6 of this port choose what reaches the speaker: 0x60 selects the chip, and 0x00 takes
// it away again.
const uint16_t routing = 0x61;

struct timed_byte {
    double ms;
    uint16_t port;
    uint8_t value;
};

// A keystroke's three bytes, a few microseconds apart, as the program
// writes them: tone 0's low four bits, its high six, its volume.
std::vector<timed_byte> key(double ms, uint32_t period, uint8_t attenuation = 0)
{
    // Each byte takes effect by itself. Going from period 254 (0xFE) to 214 (0xD6), the low bits
    // arrive first and the chip holds 0xF6, or 246, for 3 microseconds; the recorder must not make
    // a note of that passing pitch.
    return {{ms, chip, static_cast<uint8_t>(0x80 | (period & 0x0F))},
            {ms + 0.003, chip, static_cast<uint8_t>(period >> 4 & 0x3F)},
            {ms + 0.006, chip, static_cast<uint8_t>(0x90 | attenuation)}};
}

// Joins without sorting, so the terms of a sum have to be written in order of time. The left side
// is taken by value, which leaves shared operands such as routed unchanged.
std::vector<timed_byte> operator+(std::vector<timed_byte> a, const std::vector<timed_byte>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts a case with the chip audible from time zero. A case that leaves it out tests what happens
// while the chip is not routed.
const std::vector<timed_byte> routed = {{0, routing, 0x60}};
std::vector<timed_byte> silence(double ms)
{
    // 0x9F sets tone 0's attenuation to 15, which is off. The period stays in the chip, so a later
    // volume byte alone would sound the old tone again.
    return {{ms, chip, 0x9F}};
}

// One recording from start to finish: the constructor starts it, play feeds it writes, and read
// parses whatever the sink holds at that moment. The test itself calls sync or finish through the
// recording pointer.
struct take {
    memory_sink sink;
    // Storage handed to the format's make function, sized and aligned for the recorders by the
    // shared constants. It is a member, so it lasts as long as the pointer below is used.
    alignas(recorder_alignment) unsigned char room[recorder_most_bytes];
    recorder* recording = nullptr;

    explicit take(recording_tags tags = {"take.mid", nullptr, nullptr, "veldran 1.0.0",
                                         "2027/01/04"})
    {
        const recording_format* format = recording_format_named("MIDI");
        EXPECT_NE(format, nullptr);
        recording = format->make(room);
        recording->start(sink, {48000, tags});
    }
    void play(const std::vector<timed_byte>& bytes)
    {
        // Milliseconds become whole nanoseconds by truncation. An error of a nanosecond is nothing
        // beside a tick of 500,000.
        for (const timed_byte& byte : bytes)
            recording->hear({static_cast<uint64_t>(byte.ms * 1e6), byte.port, byte.value});
    }
    // Can be called in mid-take as well as at the end. A parse failure shows only in the error
    // string, so callers check that it is empty before they use the tracks.
    midi_file read(std::string& error) const
    {
        midi_file file;
        parse_midi(sink.bytes, file, error);
        return file;
    }
};

struct note_case {
    const char* name;
    std::vector<timed_byte> bytes;
    // Time passed to finish. A note still sounding is closed here: an end at 500 ms puts its off
    // at tick 1000.
    double end_ms;
    std::vector<midi_note> notes;  // ticks of half a millisecond
};
void PrintTo(const note_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_take : public testing::TestWithParam<note_case> {};

// Times are compared in whole ticks, which decides the shortest cases. In the last one the silence
// at 200 ms, the key at 200.1 and the silence at 200.2 fall at 400 to 400.4 ticks, all tick 400,
// so the second key has no length and must leave no note.
TEST_P(midi_take, holds_the_notes_that_sounded)
{
    const note_case& c = GetParam();
    take recorded;
    recorded.play(c.bytes);
    recorded.recording->finish(static_cast<uint64_t>(c.end_ms * 1e6));
    std::string error;
    midi_file file = recorded.read(error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(file.tracks.size(), 1u);
    std::vector<midi_note> notes = notes_of(file.tracks[0]);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(notes.size(), c.notes.size());
    for (size_t index = 0; index < notes.size(); ++index) {
        SCOPED_TRACE("note " + std::to_string(index));
        EXPECT_EQ(notes[index].number, c.notes[index].number);
        EXPECT_EQ(notes[index].bend, c.notes[index].bend);
        EXPECT_EQ(notes[index].velocity, c.notes[index].velocity);
        EXPECT_EQ(notes[index].on_tick, c.notes[index].on_tick);
        EXPECT_EQ(notes[index].off_tick, c.notes[index].off_tick);
    }
    // Half milliseconds rounded to the nearest: 800 ms gives tick 1600, even where the last note
    // ended at 1200.
    EXPECT_EQ(file.tracks[0].back().tick, static_cast<uint64_t>(c.end_ms * 2 + 0.5))
        << "End of Track at the end of the take";
}

// {on, off, number, velocity, bend}
INSTANTIATE_TEST_SUITE_P(
    writes, midi_take,
    testing::Values(
        note_case{
            "one_key", routed + key(100, 254) + silence(600), 800, {{200, 1200, 69, 120, 64}}},
        note_case{"a_key_straight_after_another_makes_no_note_between",
                  routed + key(100, 254) + key(400, 214) + silence(700),
                  800,
                  {{200, 800, 69, 120, 64}, {800, 1400, 72, 120, -73}}},
        note_case{"the_same_period_again_adds_nothing",
                  routed + key(100, 254) + key(300, 254) + silence(600),
                  800,
                  {{200, 1200, 69, 120, 64}}},
        note_case{"a_new_volume_ends_the_note_and_starts_the_next",
                  routed + key(100, 254) + std::vector<timed_byte>{{300, chip, 0x94}} +
                      silence(600),
                  800,
                  {{200, 600, 69, 120, 64}, {600, 1200, 69, 76, 64}}},
        note_case{"routing_the_chip_away_ends_the_note",
                  routed + key(100, 254) + std::vector<timed_byte>{{500, routing, 0x00}},
                  800,
                  {{200, 1000, 69, 120, 64}}},
        note_case{"nothing_sounds_before_the_chip_is_routed",
                  key(100, 127) + std::vector<timed_byte>{{300, routing, 0x60}} + silence(400),
                  800,
                  {{600, 800, 81, 120, 64}}},
        note_case{"the_other_channels_are_not_the_keyboard",
                  routed + std::vector<timed_byte>{{100, chip, 0xA6},
                                                   {100, chip, 0x0D},
                                                   {100, chip, 0xB0},
                                                   {200, chip, 0xE4},
                                                   {200, chip, 0xF0}},
                  800,
                  {}},
        note_case{"a_note_held_to_the_end_ends_there",
                  routed + key(100, 1023),
                  500,
                  {{200, 1000, 45, 120, -423}}},
        note_case{"a_tone_past_midi_is_left_out",
                  routed + key(100, 7) + key(300, 254) + silence(400),
                  500,
                  {{600, 800, 69, 120, 64}}},
        note_case{"silence_ends_it_and_esc_at_once_after_makes_nothing_more",
                  routed + key(100, 214) + silence(200) + key(200.1, 254) + silence(200.2),
                  300,
                  {{200, 400, 72, 120, -73}}}),
    case_name());

TEST(midi_track, sets_up_a_square_lead_at_120_bpm_with_a_bend_range_of_2_before_its_first_note)
{
    take recorded;
    recorded.play(routed + key(100, 254) + silence(600));
    recorded.recording->finish(700000000);
    std::string error;
    midi_file file = recorded.read(error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(file.format, 0);
    ASSERT_EQ(file.tracks.size(), 1u);
    // One tick at most a millisecond at 120 bpm: a quarter note of 500 ms.
    EXPECT_GE(file.division, 500);
    std::vector<int> controls;
    bool tempo = false, program = false;
    for (const midi_event& event : file.tracks[0]) {
        // Only channel 0's status bytes are looked for. The bend counts as part of the first note,
        // so all the set-up has to come before it.
        if (event.status == 0x90 || event.status == 0xE0)
            break;  // the first note, with its bend
        EXPECT_EQ(event.tick, 0u);
        // Meta event 0x51 carries the tempo as three bytes, high byte first.
        if (event.status == 0xFF && event.meta_type == 0x51)
            tempo = event.data == std::vector<uint8_t>{0x07, 0xA1, 0x20};  // 500,000 us
        if (event.status == 0xC0)
            program = event.data[0] == 80;  // GM 81, Lead 1 (square)
        // Flattens each controller and its value into one list, so the order of the messages is
        // checked too: the parameter must be selected by 101 and 100 before 6 and 38 set its
        // value.
        if (event.status == 0xB0)
            controls.insert(controls.end(), event.data.begin(), event.data.end());
    }
    EXPECT_TRUE(tempo);
    EXPECT_TRUE(program);
    // RPN 0 (101 = 0, 100 = 0), 2 semitones and 0 cents.
    std::vector<int> expected = {101, 0, 100, 0, 6, 2, 38, 0};
    // Keeps the eight-element range below within the list; controllers after those eight are
    // allowed.
    ASSERT_GE(controls.size(), expected.size());
    EXPECT_EQ(std::vector<int>(controls.begin(), controls.begin() + 8), expected);
}

struct tag_case {
    const char* name;
    recording_tags tags;
    const char* track_name;
    const char* text;
};
void PrintTo(const tag_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_tags : public testing::TestWithParam<tag_case> {};

// Finishing at time zero shows that the tags are written even when nothing was played.
TEST_P(midi_tags, name_the_track_and_its_author)
{
    const tag_case& c = GetParam();
    take recorded(c.tags);
    recorded.recording->finish(0);
    std::string error;
    midi_file file = recorded.read(error);
    ASSERT_EQ(error, "");
    std::string name, text;
    for (const midi_event& event : file.tracks[0]) {
        if (event.status == 0xFF && event.meta_type == 0x03)
            name = event.text();
        // Keeps the first text event that isn't empty, so later ones don't affect the result.
        if (event.status == 0xFF && event.meta_type == 0x01 && text.empty())
            text = event.text();
    }
    EXPECT_EQ(name, c.track_name);
    EXPECT_EQ(text, c.text);
}

// These strings stay at namespace scope because the cases keep only c_str() pointers into them.
// This one must be defined first, as the next is built from it.
const std::string cut_title(1022, 'a');
// The two bytes after the 1022 letters are one character, é. A cut at 1023 would leave \xc3
// without its \xa9, so the name expected is the letters alone.
const std::string long_title = cut_title + "\xc3\xa9" + "more";

// A null title falls back to the file name, and a null author to the program's name. Only the
// exact ending .mid is dropped, and an empty file name gets a stock title.
INSTANTIATE_TEST_SUITE_P(
    tags, midi_tags,
    testing::Values(tag_case{"the_file_name_less_mid",
                             {"tune.mid", nullptr, nullptr, "veldran 1.0.0", ""},
                             "tune",
                             "veldran 1.0.0"},
                    tag_case{"another_extension_stays",
                             {"tune.midi", nullptr, nullptr, "veldran 1.0.0", ""},
                             "tune.midi",
                             "veldran 1.0.0"},
                    tag_case{"no_name_at_all",
                             {"", nullptr, nullptr, "veldran 1.0.0", ""},
                             "VELDRAN recording",
                             "veldran 1.0.0"},
                    tag_case{"a_title_and_author_given",
                             {"tune.mid", "Étude nº 1 曲 😀", "Zoë Quinn", "veldran 1.0.0", ""},
                             "Étude nº 1 曲 😀",
                             "Zoë Quinn"},
                    tag_case{"a_long_title_is_cut_before_a_character_it_would_break",
                             {"tune.mid", long_title.c_str(), nullptr, "veldran 1.0.0", ""},
                             cut_title.c_str(),
                             "veldran 1.0.0"}),
    case_name());

// The file after each sync is a whole file of the take so far, and the
// syncs leave the finished file as it would be without them.
TEST(midi_sync, leaves_a_valid_file_up_to_its_time_and_the_same_file_in_the_end)
{
    // Holds a note followed at once by another, a change of volume and a stretch of silence, so
    // that syncs fall in each kind of place.
    std::vector<timed_byte> bytes = routed + key(100, 254) + key(400, 214) + silence(700) +
                                    key(1000, 127) + std::vector<timed_byte>{{1200, chip, 0x92}} +
                                    key(1500, 1023) + silence(2500);
    take plain;
    plain.play(bytes);
    // 3 seconds in nanoseconds, too large for a signed 32-bit number, hence the suffix.
    plain.recording->finish(3000000000u);

    take synced;
    size_t next = 0;
    // Steps of 37 ms land inside notes: the sync at 111 ms comes while the first note, begun at
    // tick 200, still sounds, so that file must close it by tick 222 and a later one must carry it
    // on. The last sync is at 2997 ms, by which time every write has been played.
    for (double ms = 0; ms <= 3000; ms += 37) {
        // Writes up to this moment go in before the sync, so the recorder never hears one from
        // before a time it has already been synced to.
        while (next < bytes.size() && bytes[next].ms <= ms)
            synced.play({bytes[next++]});
        synced.recording->sync(static_cast<uint64_t>(ms * 1e6));
        synced.recording->sync(static_cast<uint64_t>(ms * 1e6));  // again: no harm
        std::string error;
        midi_file file = synced.read(error);
        ASSERT_EQ(error, "") << "after the sync at " << ms << " ms";
        EXPECT_EQ(file.tracks[0].back().tick, static_cast<uint64_t>(ms * 2 + 0.5))
            << "the sync at " << ms << " ms";
        std::vector<midi_note> notes = notes_of(file.tracks[0]);
        for (const midi_note& note : notes)
            EXPECT_LE(note.off_tick, static_cast<uint64_t>(ms * 2 + 0.5));
    }
    synced.recording->finish(3000000000u);
    // Compares byte for byte, so an early note end or End of Track left behind by a sync would
    // show here even if the file still parsed.
    EXPECT_EQ(synced.sink.bytes, plain.sink.bytes);
    EXPECT_FALSE(synced.recording->full());
}

}  // namespace
