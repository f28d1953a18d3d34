// The note the front ends name from the program's port writes: which
// writes change it, and how a tone period is named.
#include <gtest/gtest.h>

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "pcjr/sound/sounding_note.h"
#include "tests/support/case_name.h"

namespace {

// The names of the tone periods, worked out apart from the code (Python:
// round(69 + 12 * log2(f / 440)) and the exact fraction 3579545 / (32 N)
// rounded to a tenth): the keys' own, the ends of the range, and periods
// either side of a boundary between two notes.
struct naming_case {
    const char* name;
    uint32_t divider;
    const char* text;
};

const naming_case naming_cases[] = {
    {"silent", 0, "silent"},
    {"h_at_octave_0", 254, "A4 440.4 Hz"},
    {"j_at_octave_0", 227, "B4 492.8 Hz"},
    {"a_at_octave_0_is_middle_c", 428, "C4 261.4 Hz"},
    {"w_at_octave_0_a_sharp", 404, "C#4 276.9 Hz"},
    {"every_key_at_octave_minus_3", 1023, "A2 109.3 Hz"},
    {"divider_0_counts_1024", 1024, "A2 109.2 Hz"},
    {"l_at_octave_plus_3_the_highest", 23, "D#8 4863.5 Hz"},
    {"j_at_octave_plus_3", 28, "B7 3995.0 Hz"},
    {"divider_1_the_chip_highest", 1, "A12 111860.8 Hz"},
    {"just_below_the_top_of_a4", 247, "A4 452.9 Hz"},
    {"just_above_it_a_sharp", 246, "A#4 454.7 Hz"},
    {"just_above_the_bottom_of_d_sharp5", 185, "D#5 604.7 Hz"},
    {"just_below_it_d5", 186, "D5 601.4 Hz"},
    // G and G#, which no key above plays at these octaves: a table that
    // named both G would still pass every case above.
    {"g4", 285, "G4 392.5 Hz"},
    {"g_sharp4", 269, "G#4 415.8 Hz"},
    {"g3", 571, "G3 195.9 Hz"},
    {"g_sharp6", 67, "G#6 1669.6 Hz"},
    {"c4_at_the_octave_boundary", 440, "C4 254.2 Hz"},
    {"b3_below_it", 441, "B3 253.7 Hz"},
    {"far_below_hearing_negative_octave", 100000, "D-4 1.1 Hz"},
    {"longest_period_named_without_overrun", 4294967295u, "A-20 0.0 Hz"},
};

void PrintTo(const naming_case& c, std::ostream* out)
{
    *out << c.name;
}

struct naming_test : testing::TestWithParam<naming_case> {};

TEST_P(naming_test, names_the_nearest_note_and_the_frequency)
{
    char text[note_name_bytes];
    name_note(GetParam().divider, text);
    EXPECT_EQ(std::string(text), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(periods, naming_test, testing::ValuesIn(naming_cases), case_name());

port_write sound(uint8_t value)
{
    return {0, 0xC0, value};
}

port_write system_control(uint8_t value)
{
    return {0, 0x61, value};
}

// A run of writes, as the program makes them, and what sounds after each
// step with whether the step changed it.
struct step {
    std::vector<port_write> writes;
    uint32_t divider;
    bool changed;
};

struct hearing_case {
    const char* name;
    std::vector<step> steps;
};

const std::vector<port_write> start_up = {system_control(0x68), sound(0x9F), sound(0xBF),
                                          sound(0xDF), sound(0xFF)};
const std::vector<port_write> h_note = {sound(0x8E), sound(0x0F), sound(0x90)};
const std::vector<port_write> j_note = {sound(0x83), sound(0x0E), sound(0x90)};

const hearing_case hearing_cases[] = {
    {"a_note_then_space", {{start_up, 0, true}, {h_note, 254, true}, {{sound(0x9F)}, 0, true}}},
    {"one_note_after_another", {{start_up, 0, true}, {h_note, 254, true}, {j_note, 227, true}}},
    {"the_same_note_again_changes_nothing",
     {{start_up, 0, true}, {h_note, 254, true}, {h_note, 254, false}}},
    {"not_heard_until_port_0x61_routes_the_chip",
     {{h_note, 0, true}, {{system_control(0x60)}, 254, true}, {{system_control(0x08)}, 0, true}}},
    {"other_ports_and_channels_change_nothing",
     {{start_up, 0, true},
      {h_note, 254, true},
      {{sound(0xA5), sound(0x3F), sound(0xB0), sound(0xE4), sound(0xF0), {0, 0x42, 0x12}},
       254,
       false},
      {{system_control(0x6C)}, 254, false}}},
    {"any_volume_but_silence_sounds",
     {{start_up, 0, true},
      {{sound(0x8E), sound(0x0F), sound(0x9E)}, 254, true},
      {{sound(0x9F)}, 0, true}}},
};

void PrintTo(const hearing_case& c, std::ostream* out)
{
    *out << c.name;
}

struct hearing_test : testing::TestWithParam<hearing_case> {};

TEST_P(hearing_test, follows_the_first_channel_and_the_routing)
{
    sounding_note note;
    sounding_note_reset(note);
    EXPECT_EQ(sounding_divider(note), 0u) << "at power on";
    int index = 0;
    for (const step& each : GetParam().steps) {
        uint32_t changes = note.changes;
        for (const port_write& write : each.writes)
            sounding_note_hear(note, write);
        EXPECT_EQ(sounding_divider(note), each.divider) << "after step " << index;
        EXPECT_EQ(note.changes != changes, each.changed) << "after step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(writes, hearing_test, testing::ValuesIn(hearing_cases), case_name());

}  // namespace
