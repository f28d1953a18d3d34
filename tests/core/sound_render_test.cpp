// What the emulated PCjr sounds like, measured from rendered samples.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "pcjr/sound/sound_ports.h"
#include "platform/platform.h"
#include "player/note_table.h"
#include "player/octave.h"
#include "sound/sound.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/fake_platform.h"
#include "tests/support/sound_fixture.h"

namespace {

const uint32_t rate = 48000;
// The high-pass settles within a few tens of milliseconds.
const double settle_seconds = 0.1;

// The divider each key plays at each octave, as the program computes it.
uint16_t program_divider(char key, int8_t shift)
{
    // scale_divider takes no octave argument; the program's global supplies it, so it has to be
    // set before the call. Putting it back to 0 keeps one case from shifting the notes of the
    // next.
    octave = shift;
    uint16_t divider = scale_divider(find_divider(static_cast<uint8_t>(key)));
    octave = 0;
    return divider;
}

// What the program writes from start-up through one note.
std::vector<port_write> program_note(uint16_t divider)
{
    // The fake's bus log is shared state, so it is reset first; afterwards it holds the start-up
    // writes followed by the note's.
    reset_fake("");
    prepare_sound();
    play_divider(divider);
    std::vector<port_write> written;
    for (const bus_event& event : fake.bus)
        if (event.kind == bus::out)
            written.push_back({0, event.port, event.value});
    // All the writes carry time 0, so their order in the list is what keeps the program's
    // sequence.
    return written;
}

struct key_at_octave {
    char key;
    // Octaves up or down from the keyboard's own, from -3 to 3.
    int8_t octave;
};

// The cast is needed because a stream prints an int8_t as a character.
void PrintTo(const key_at_octave& c, std::ostream* out)
{
    *out << c.key << " at octave " << int(c.octave);
}

std::vector<key_at_octave> every_key_at_every_octave()
{
    std::vector<key_at_octave> cases;
    for (int8_t shift = -3; shift <= 3; ++shift)
        for (const note_key& note : note_keys)
            cases.push_back({note.key, shift});
    return cases;
}

class key_pitch : public testing::TestWithParam<key_at_octave> {};

TEST_P(key_pitch, sounds_at_the_tone_formula_within_half_a_cent)
{
    uint16_t divider = program_divider(GetParam().key, GetParam().octave);
    // 1023 is the largest value ten bits hold. 14 is also where the range in high_notes starts, so
    // a key that went below it would leave the range checked for aliasing.
    ASSERT_GE(divider, 14);
    ASSERT_LE(divider, 1023);
    std::vector<double> samples = render_writes(program_note(divider), 0.6);
    // 0.1 * 48000 = 4800 samples are skipped, which leaves half a second, or about 54 cycles of
    // the lowest note at 109.3 Hz.
    size_t skip = static_cast<size_t>(settle_seconds * rate);
    double pitch = measure_pitch_hz(samples.data() + skip, samples.size() - skip, rate);
    EXPECT_NEAR(cents_between(pitch, tone_hz(divider)), 0, 0.5)
        << "divider " << divider << " measured " << pitch << " Hz";
}

INSTANTIATE_TEST_SUITE_P(keyboard, key_pitch, testing::ValuesIn(every_key_at_every_octave()),
                         [](const testing::TestParamInfo<key_at_octave>& case_info) {
                             int shift = case_info.param.octave;
                             // A minus sign is not allowed in a test name, so the direction is
                             // spelled out; octave 0 comes out as "_up_0".
                             return std::string(1, case_info.param.key) +
                                    (shift < 0 ? "_down_" : "_up_") +
                                    std::to_string(std::abs(shift));
                         });

TEST(tone, a_divider_of_0_sounds_as_1024)
{
    std::vector<double> samples = render_writes(tone_writes(0), 1.0);
    size_t skip = static_cast<size_t>(settle_seconds * rate);
    double pitch = measure_pitch_hz(samples.data() + skip, samples.size() - skip, rate);
    // This is 109.2 Hz. The 1024 is written out so that the expected pitch does not depend on how
    // tone_hz treats 0.
    EXPECT_NEAR(cents_between(pitch, 3579545.0 / (32 * 1024)), 0, 0.5) << pitch;
}

TEST(tone, writing_the_same_divider_again_keeps_the_phase)
{
    std::vector<port_write> once = tone_writes(254);
    std::vector<port_write> twice = once;
    // Repeating a held note's three bytes, as key repeat does.
    twice.push_back({at_seconds(0.2371), 0xC0, 0x8E});
    // Neither byte alters the divider on the way: 0x8E puts back the low four bits of 0x0FE and
    // 0x0F the high six. The time falls in mid-cycle, so restarting the counter here would move
    // the later edges and break the exact comparison.
    twice.push_back({at_seconds(0.2371), 0xC0, 0x0F});
    twice.push_back({at_seconds(0.2371), 0xC0, 0x90});
    EXPECT_EQ(render_writes(once, 0.5), render_writes(twice, 0.5));
}

TEST(tone, attenuation_steps_are_2_db_and_15_is_silent)
{
    size_t skip = static_cast<size_t>(settle_seconds * rate);
    std::vector<double> loudest = render_writes(tone_writes(254, 0), 0.5);
    double reference = rms_level(loudest.data() + skip, loudest.size() - skip);
    // The levels below are divided by this one, so a silent reference would make the ratios
    // meaningless.
    ASSERT_GT(reference, 0.1);
    // Attenuation 5, for example, must measure -10 dB, about 0.316 of the loudest level. 15 is
    // left out because it switches the channel off instead of giving -30 dB.
    for (uint8_t attenuation = 1; attenuation < 15; ++attenuation) {
        std::vector<double> samples = render_writes(tone_writes(254, attenuation), 0.5);
        double level = rms_level(samples.data() + skip, samples.size() - skip);
        EXPECT_NEAR(20 * std::log10(level / reference), -2.0 * attenuation, 0.05)
            << "attenuation " << int(attenuation);
    }
    // Nothing is skipped here: an RMS of exactly 0 means that no sample, from the first one on,
    // differs from zero.
    std::vector<double> silent = render_writes(tone_writes(254, 15), 0.5);
    EXPECT_EQ(rms_level(silent.data(), silent.size()), 0);
}

struct routing_case {
    uint8_t system_control;
    bool heard;
};

void PrintTo(const routing_case& c, std::ostream* out)
{
    *out << "port 0x61 = " << int(c.system_control);
}

class audio_routing : public testing::TestWithParam<routing_case> {};

// The renderer's samples, and the routing the page reads to name the note.
TEST_P(audio_routing, lets_the_chip_be_heard_only_with_bits_5_and_6_set)
{
    EXPECT_EQ(routes_to_sn76496(GetParam().system_control), GetParam().heard);
    std::vector<port_write> writes = tone_writes(254);
    // Relies on tone_writes putting the port 0x61 write first in its list.
    writes[0].value = GetParam().system_control;
    std::vector<double> samples = render_writes(writes, 0.3);
    double level = rms_level(samples.data(), samples.size());
    if (GetParam().heard)
        EXPECT_GT(level, 0.1);
    else
        EXPECT_EQ(level, 0);
}

// Bit 5 is 0x20 and bit 6 is 0x40. 0x28 and 0x48 have one of them each and must stay silent; 0x60
// is the two alone, and 0x68 and 0xFF show that other bits do not matter.
INSTANTIATE_TEST_SUITE_P(port_0x61, audio_routing,
                         testing::Values(routing_case{0x08, false}, routing_case{0x28, false},
                                         routing_case{0x48, false}, routing_case{0x68, true},
                                         routing_case{0x60, true}, routing_case{0xFF, true}),
                         [](const testing::TestParamInfo<routing_case>& case_info) {
                             char name[16];
                             snprintf(name, sizeof name, "0x%02X", case_info.param.system_control);
                             return std::string(name);
                         });

TEST(audio_routing, clearing_the_bits_silences_a_sounding_note)
{
    std::vector<port_write> writes = tone_writes(254);
    writes.push_back({at_seconds(0.25), 0x61, 0x08});
    std::vector<double> samples = render_writes(writes, 0.6);
    // Samples 4800 to 9599 are 0.1 to 0.2 seconds, before the write at 0.25. The second window
    // starts at 0.4 seconds, 0.15 after it.
    EXPECT_GT(rms_level(samples.data() + 4800, 4800), 0.1);
    // Only the high-pass's decay remains a moment later.
    EXPECT_LT(rms_level(samples.data() + 19200, 4800), 1e-4);
}

TEST(output_coupling, removes_the_dc_level_and_silencing_never_clicks)
{
    std::vector<port_write> writes = tone_writes(254);
    writes.push_back({at_seconds(0.40017), 0xC0, 0x9F});
    std::vector<double> samples = render_writes(writes, 1.0);
    size_t silenced = static_cast<size_t>(0.40017 * rate);
    // While the note sounds it swings evenly about zero.
    double mean = 0;
    // Stopping 480 samples, 10 ms, before the note is silenced keeps that last edge out of the
    // mean.
    for (size_t i = 9600; i < silenced - 480; ++i)
        mean += samples[i];
    mean /= static_cast<double>(silenced - 480 - 9600);
    EXPECT_LT(std::fabs(mean), 0.002);
    // Silencing moves the output no further in one sample than the note's
    // own edges do, and then it fades to nothing instead of stopping dead.
    double largest_edge = 0, largest_after = 0;
    // Both loops meet 100 samples before the silencing, because a band-limited edge spreads over
    // the samples around it and its early part must count as belonging to the silencing.
    for (size_t i = 9600; i < silenced - 100; ++i)
        largest_edge = std::fmax(largest_edge, std::fabs(samples[i] - samples[i - 1]));
    for (size_t i = silenced - 100; i < samples.size(); ++i)
        largest_after = std::fmax(largest_after, std::fabs(samples[i] - samples[i - 1]));
    EXPECT_LE(largest_after, largest_edge * 1.01);
    EXPECT_LT(std::fabs(samples[silenced + 4800]), 0.01);
    // The decay has to reach exactly zero by the end of the second, not merely become small.
    EXPECT_EQ(samples.back(), 0);
}

// Aliasing: every component of the rendered tone that is not a harmonic
// must lie at least 105 dB below the fundamental (16-bit output, with its
// dither, measured over 16384 samples).  The high notes are where
// a naive sampler fails worst (14 to 20 dB down).
struct alias_case {
    uint32_t rate;
    uint16_t divider;
};

void PrintTo(const alias_case& c, std::ostream* out)
{
    *out << "divider " << c.divider << " at " << c.rate << " Hz";
}

std::vector<alias_case> high_notes()
{
    // A set, because the keys' dividers overlap the range 14 to 64 and a repeated divider would
    // give two tests the same name.
    std::set<uint16_t> dividers;
    for (uint16_t divider = 14; divider <= 64; ++divider)
        dividers.insert(divider);
    for (int8_t shift = 0; shift <= 3; ++shift)
        for (const note_key& note : note_keys)
            dividers.insert(program_divider(note.key, shift));
    std::vector<alias_case> cases;
    for (uint16_t divider : dividers)
        cases.push_back({48000, divider});
    // A few dividers are enough at the other rates, where harmonics fold back to different
    // frequencies than at 48000 Hz.
    for (uint16_t divider : {uint16_t{14}, uint16_t{17}, uint16_t{23}, uint16_t{28}, uint16_t{45}})
        for (uint32_t other_rate : {44100u, 96000u})
            cases.push_back({other_rate, divider});
    return cases;
}

class alias_floor : public testing::TestWithParam<alias_case> {};

TEST_P(alias_floor, is_at_least_105_db_below_the_fundamental)
{
    const alias_case& c = GetParam();
    size_t skip = c.rate / 4, length = 16384;
    // The extra 0.01 seconds, 480 samples at 48000 Hz, makes sure that rounding cannot leave fewer
    // than skip + length samples to read.
    double seconds = static_cast<double>(skip + length) / c.rate + 0.01;
    std::vector<double> samples = render_writes(tone_writes(c.divider), seconds, c.rate);
    double floor_db =
        non_harmonic_floor_db(samples.data() + skip, length, c.rate, tone_hz(c.divider));
    EXPECT_LE(floor_db, -105.0) << "divider " << c.divider << " at " << c.rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(highest_notes, alias_floor, testing::ValuesIn(high_notes()),
                         [](const testing::TestParamInfo<alias_case>& case_info) {
                             return "divider_" + std::to_string(case_info.param.divider) + "_at_" +
                                    std::to_string(case_info.param.rate);
                         });

// The measurement itself must see aliasing where there is some: a square
// wave sampled naively.
TEST(alias_floor, the_measurement_finds_a_naive_sampler_wanting)
{
    const uint16_t divider = 23;
    std::vector<double> naive(16384);
    for (size_t i = 0; i < naive.size(); ++i) {
        // The tone flips once in every divider steps of 16 clocks, and a sample spans about 4.66
        // steps. Sample 4 is at step 18.6 and still low, sample 5 at 23.3 and high; half cycles of
        // 4.93 samples rounded to whole samples are what puts energy between the harmonics.
        double steps = static_cast<double>(i) * (3579545.0 / 16) / rate;
        naive[i] = (static_cast<long>(steps / divider) & 1) ? 0.25 : -0.25;
    }
    // The sense is reversed here: the floor must be high. A measurement that overlooked aliasing
    // would report a low one and fail, where it would pass the cases above.
    EXPECT_GT(non_harmonic_floor_db(naive.data(), naive.size(), rate, tone_hz(divider)), -30);
}

}  // namespace
