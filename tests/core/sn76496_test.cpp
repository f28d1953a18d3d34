// The SN76496's registers and noise generator.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "pcjr/sound/band_limited.h"
#include "pcjr/sound/sn76496.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/sound_fixture.h"

namespace {

// Bytes sent to a freshly reset chip and the register contents they must leave. A byte with bit 7
// set names a register in bits 6 to 4 and carries four bits of data; a byte with bit 7 clear goes
// to the register named last.
struct protocol_case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Ten bits wide: the register byte supplies bits 3 to 0 and the data byte bits 9 to 4, so
    // 0x8E, 0x0F makes 0x00E | (0x0F << 4) = 254.
    uint16_t divider[sn76496_tone_channels];
    uint8_t attenuation[sn76496_channels];
    uint8_t noise_control;
    // Bits 6 to 4 of the last register byte. 0, 2 and 4 are the tone dividers, 6 is the noise
    // control and the odd numbers are the attenuations, so 0xC3 leaves 4 here.
    uint8_t latched;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type; without it a failure would print the raw bytes of the case.
void PrintTo(const protocol_case& c, std::ostream* out)
{
    *out << c.name;
}

class chip_protocol : public testing::TestWithParam<protocol_case> {};

TEST_P(chip_protocol, leaves_the_registers_as_the_chip_would)
{
    const protocol_case& c = GetParam();
    sn76496 chip;
    // The case with no bytes checks just the state this leaves: dividers 0, attenuations 15,
    // register 0 latched.
    chip.reset();
    for (uint8_t byte : c.bytes)
        chip.write_command(byte);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(chip.divider[channel], c.divider[channel]) << "divider " << channel;
    for (int channel = 0; channel < sn76496_channels; ++channel)
        EXPECT_EQ(chip.attenuation[channel], c.attenuation[channel]) << "attenuation " << channel;
    EXPECT_EQ(chip.noise_control, c.noise_control);
    EXPECT_EQ(chip.latched, c.latched);
}

const uint8_t s = 15;  // silent

// A byte that overwrites one part of a divider must leave the other part alone: 0x8E, 0x0F gives
// 0x0FE, and 0x85 then changes the low four bits to give 0x0F5. Attenuations and the noise control
// have no second part, so a data byte replaces the whole value: 0xB3, 0x07 leaves 7.
INSTANTIATE_TEST_SUITE_P(
    bytes, chip_protocol,
    testing::Values(
        protocol_case{"start_state_is_silent", {}, {0, 0, 0}, {s, s, s, s}, 0, 0},
        protocol_case{
            "register_byte_sets_divider_bits_3_to_0", {0x8E}, {0x00E, 0, 0}, {s, s, s, s}, 0, 0},
        protocol_case{
            "data_byte_sets_divider_bits_9_to_4", {0x8E, 0x0F}, {254, 0, 0}, {s, s, s, s}, 0, 0},
        protocol_case{
            "data_byte_keeps_the_low_bits", {0x8E, 0x0F, 0x3F}, {0x3FE, 0, 0}, {s, s, s, s}, 0, 0},
        protocol_case{"register_byte_keeps_the_high_bits",
                      {0x8E, 0x0F, 0x85},
                      {0x0F5, 0, 0},
                      {s, s, s, s},
                      0,
                      0},
        protocol_case{
            "data_byte_bit_6_is_ignored", {0x80, 0x7F}, {0x3F0, 0, 0}, {s, s, s, s}, 0, 0},
        protocol_case{"channel_2_divider", {0xC3, 0x12}, {0, 0, 0x123}, {s, s, s, s}, 0, 4},
        protocol_case{"the_latch_follows_the_register_byte",
                      {0x8E, 0xA1, 0x02},
                      {0x00E, 0x021, 0},
                      {s, s, s, s},
                      0,
                      2},
        protocol_case{"a_data_byte_before_any_register_byte_goes_to_divider_0",
                      {0x25},
                      {0x250, 0, 0},
                      {s, s, s, s},
                      0,
                      0},
        protocol_case{"attenuation", {0x95}, {0, 0, 0}, {5, s, s, s}, 0, 1},
        protocol_case{"data_byte_with_an_attenuation_latched_replaces_it",
                      {0xB3, 0x07},
                      {0, 0, 0},
                      {s, 7, s, s},
                      0,
                      3},
        protocol_case{"noise_attenuation", {0xF2}, {0, 0, 0}, {s, s, s, 2}, 0, 7},
        protocol_case{"data_byte_with_noise_attenuation_latched",
                      {0xF0, 0x0A},
                      {0, 0, 0},
                      {s, s, s, 10},
                      0,
                      7},
        protocol_case{"noise_control", {0xE5}, {0, 0, 0}, {s, s, s, s}, 5, 6},
        protocol_case{"data_byte_with_noise_control_latched_replaces_it",
                      {0xE4, 0x03},
                      {0, 0, 0},
                      {s, s, s, s},
                      3,
                      6},
        protocol_case{"what_the_keyboard_writes_for_a_note",
                      {0x9F, 0xBF, 0xDF, 0xFF, 0x8E, 0x0F, 0x90},
                      {254, 0, 0},
                      {0, s, s, s},
                      0,
                      1}),
    [](const testing::TestParamInfo<protocol_case>& case_info) {
        // googletest wants letters, digits and underscores here, and names that are unique within
        // the suite, so a new case needs a new name of that form.
        return std::string(case_info.param.name);
    });

// The noise channel's output bit after each shift, from reset.
std::vector<uint8_t> noise_bits(uint8_t control, size_t shifts)
{
    sn76496 chip;
    chip.reset();
    chip.write_command(static_cast<uint8_t>(0xE0 | control));
    band_limited_buffer unused;
    unused.configure(48000, sn76496_clock_hz, sn76496_clocks_per_step);
    // The time between shifts, in chip steps of 16 clocks: rate 0 gives 32 steps, which is 512
    // clocks, and rate 2 gives 128 steps. Rate 3 is timed by tone channel 2 instead, so this
    // helper serves rates 0 to 2.
    uint64_t period = 32u << (control & 3);
    std::vector<uint8_t> bits;
    for (size_t shift = 1; shift <= shifts; ++shift) {
        // The first argument is an absolute time, not a length, hence the multiplication. Ending
        // one period later on each call lets one shift through per call. The bit is then read from
        // the chip's state; the rendered samples are not looked at.
        chip.run(shift * period, unused, 0.0f);
        bits.push_back(chip.output[sn76496_noise_channel]);
    }
    return bits;
}

bool repeats_every(const std::vector<uint8_t>& bits, size_t period)
{
    // With no more bits than the period there is nothing to compare and the answer is true, so
    // callers must supply more. For 150 bits and a period of 15, 135 pairs are compared.
    for (size_t i = 0; i + period < bits.size(); ++i)
        if (bits[i] != bits[i + period])
            return false;
    return true;
}

TEST(noise, white_noise_repeats_every_32767_shifts_and_no_sooner)
{
    // Three periods' worth, so 65534 pairs are compared and the repeat is seen twice over.
    std::vector<uint8_t> bits = noise_bits(0x04, 3 * 32767);
    EXPECT_TRUE(repeats_every(bits, 32767));
    // 32767 = 7 * 31 * 151: a shorter period would divide it.
    for (size_t shorter : {32767 / 7, 32767 / 31, 32767 / 151})
        EXPECT_FALSE(repeats_every(bits, shorter)) << shorter;
    size_t ones = 0;
    // This covers one whole period, so the count does not depend on where in the sequence it
    // starts.
    for (size_t i = 0; i < 32767; ++i)
        ones += bits[i];
    EXPECT_EQ(ones, 16384u);  // a maximal sequence: one more 1 than 0s
}

TEST(noise, periodic_noise_is_one_set_bit_every_15_shifts)
{
    std::vector<uint8_t> bits = noise_bits(0x00, 150);
    EXPECT_TRUE(repeats_every(bits, 15));
    // A period shorter than 15 would be 5, 3 or 1, and a sequence with a period of 1 would also
    // repeat every 5 and every 3.
    EXPECT_FALSE(repeats_every(bits, 5));
    EXPECT_FALSE(repeats_every(bits, 3));
    size_t ones = 0;
    for (size_t i = 0; i < 15; ++i)
        ones += bits[i];
    EXPECT_EQ(ones, 1u);
}

TEST(noise, a_noise_control_write_starts_the_sequence_again)
{
    sn76496 chip;
    chip.reset();
    band_limited_buffer unused;
    unused.configure(48000, sn76496_clock_hz, sn76496_clocks_per_step);
    std::vector<uint8_t> first, again;
    chip.write_command(0xE4);
    for (int shift = 1; shift <= 40; ++shift) {
        // Counted from chip.now because time runs on across the second write; 32 steps is one
        // shift at rate 0.
        chip.run(chip.now + 32, unused, 0.0f);
        first.push_back(chip.output[3]);
    }
    chip.write_command(0x04);  // a data byte: the noise control is still latched
    for (int shift = 1; shift <= 40; ++shift) {
        chip.run(chip.now + 32, unused, 0.0f);
        again.push_back(chip.output[3]);
    }
    // The data byte stores the 4 that was already there, so it is the write itself, not a change
    // of value, that must restart the sequence. Without a restart the second run would hold shifts
    // 41 to 80.
    EXPECT_EQ(first, again);
}

// Periodic noise from rendered samples: its tone is the shift rate / 15.
struct noise_rate_case {
    uint8_t control;  // register byte for the noise control
    // Written in all the cases, but it sets the shift rate only when the control byte is 0xE3.
    uint16_t tone2_divider;
    double shift_hz;
};

void PrintTo(const noise_rate_case& c, std::ostream* out)
{
    *out << "control " << int(c.control) << ", tone 2 divider " << c.tone2_divider;
}

class noise_rates : public testing::TestWithParam<noise_rate_case> {};

TEST_P(noise_rates, shift_at_the_chosen_rate)
{
    const noise_rate_case& c = GetParam();
    // Order matters among these writes at time 0: the data byte goes to whichever register is
    // latched, so it must come straight after the byte with the low four bits. A divider of 300 =
    // 0x12C is sent as 0xCC, 0x12.
    std::vector<port_write> writes = {
        {0, 0x61, 0x60},
        {0, 0xC0, static_cast<uint8_t>(0xC0 | (c.tone2_divider & 0x0F))},
        {0, 0xC0, static_cast<uint8_t>((c.tone2_divider >> 4) & 0x3F)},
        {0, 0xC0, c.control},
        {0, 0xC0, 0xF0},  // noise loudest; tone 2 stays silent
    };
    std::vector<double> samples = render_writes(writes, 1.2);
    // One short pulse a period: turned upside down, it crosses zero upwards
    // once a period, where the pulse ends.
    for (double& sample : samples)
        sample = -sample;
    // Skipping 9600 samples drops the first 0.2 seconds, while the high-pass settles, and leaves
    // one second to measure.
    double pitch = measure_pitch_hz(samples.data() + 9600, samples.size() - 9600, 48000);
    // For control 0xE0 the tone is 3579545 / 512 / 15 = 466.1 Hz, and half a cent allows about
    // 0.13 Hz either way.
    EXPECT_NEAR(cents_between(pitch, c.shift_hz / 15), 0, 0.5) << pitch;
}

INSTANTIATE_TEST_SUITE_P(from_rendered_samples, noise_rates,
                         testing::Values(noise_rate_case{0xE0, 100, 3579545.0 / 512},
                                         noise_rate_case{0xE1, 100, 3579545.0 / 1024},
                                         noise_rate_case{0xE2, 100, 3579545.0 / 2048},
                                         // Rate 3 follows tone channel 2's output.
                                         noise_rate_case{0xE3, 40, 3579545.0 / (32 * 40)},
                                         noise_rate_case{0xE3, 300, 3579545.0 / (32 * 300)}),
                         [](const testing::TestParamInfo<noise_rate_case>& case_info) {
                             char name[64];
                             // The divider is part of the name because 0xE3 appears twice and the
                             // names must differ.
                             snprintf(name, sizeof name, "control_0x%02X_tone_2_divider_%u",
                                      case_info.param.control, case_info.param.tone2_divider);
                             return std::string(name);
                         });

// A silent channel takes a fast path that keeps only its counter, its
// output bit and the noise register; once heard it must sound exactly as a
// channel that went the whole way through the full path.  A loud channel
// on an unrouted chip (port 0x61 clear) takes the full path unheard, so the
// two renders differ only in the path taken before the channel is heard.
struct silent_stretch_case {
    const char* name;
    std::vector<uint8_t> loud;  // command bytes that set the channel up loud, the rest silent
    uint8_t silence;            // its attenuation byte for silent
    uint8_t sound;              // and for loud again
};

void PrintTo(const silent_stretch_case& c, std::ostream* out)
{
    *out << c.name;
}

class silent_stretch : public testing::TestWithParam<silent_stretch_case> {};

TEST_P(silent_stretch, sounds_afterwards_exactly_as_the_full_path_would)
{
    const silent_stretch_case& c = GetParam();
    // At 48000 Hz this moment falls about a quarter of the way from sample 11259 to the next, so
    // the channel comes back at neither a sample nor a block boundary.
    const double heard_at = 0.2345678, seconds = 0.3;
    std::vector<port_write> silenced = {{0, 0x61, 0x60}}, unrouted;
    for (uint8_t byte : c.loud) {
        silenced.push_back({0, 0xC0, byte});
        unrouted.push_back({0, 0xC0, byte});
    }
    // This has the same time as the loud bytes and must follow them in the list, so that the
    // channel is set up and then silenced before any time passes.
    silenced.push_back({0, 0xC0, c.silence});
    silenced.push_back({at_seconds(heard_at), 0xC0, c.sound});
    unrouted.push_back({at_seconds(heard_at), 0x61, 0x60});
    // Device-sized blocks: the chip runs in many short stretches.
    for (size_t block : {size_t{64}, size_t{1000}, size_t{8192}}) {
        std::vector<double> fast = render_writes(silenced, seconds, 48000, block);
        std::vector<double> full = render_writes(unrouted, seconds, 48000, block);
        // Two renders of pure silence would match and prove nothing, so the last 2400 samples, 50
        // ms, must be audible.
        ASSERT_GT(rms_level(full.data() + full.size() - 2400, 2400), 0.01) << "the case must sound";
        size_t first_difference = 0;
        // The samples must be equal to the last bit, with no tolerance. Finding the index of the
        // first mismatch tells when the paths part, which a comparison of whole vectors would bury
        // in output.
        while (first_difference < full.size() && fast[first_difference] == full[first_difference])
            ++first_difference;
        EXPECT_EQ(first_difference, full.size())
            << "blocks of " << block << ": the samples part at " << first_difference;
    }
}

// The tone cases span the divider's range, including 0, which counts as 1024. The 0xE7 and 0xE3
// cases use noise rate 3, where a silent tone channel 2 must still clock the noise, and a silent
// noise channel must keep shifting while tone 2 sounds.
INSTANTIATE_TEST_SUITE_P(
    fast_paths, silent_stretch,
    testing::Values(
        silent_stretch_case{"tone_0_divider_1", {0x81, 0x00, 0x90}, 0x9F, 0x90},
        silent_stretch_case{"tone_0_divider_14", {0x8E, 0x00, 0x90}, 0x9F, 0x90},
        silent_stretch_case{"tone_0_divider_254", {0x8E, 0x0F, 0x90}, 0x9F, 0x90},
        silent_stretch_case{"tone_0_divider_1023", {0x8F, 0x3F, 0x90}, 0x9F, 0x90},
        silent_stretch_case{"tone_1_divider_0_as_1024", {0xA0, 0x00, 0xB0}, 0xBF, 0xB0},
        silent_stretch_case{"tone_2_driving_silent_noise", {0xCC, 0x12, 0xD0, 0xE7}, 0xDF, 0xD0},
        silent_stretch_case{"noise_driven_by_silent_tone_2", {0xC8, 0x02, 0xE7, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{
            "periodic_noise_driven_by_silent_tone_2", {0xC8, 0x02, 0xE3, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{"white_noise_rate_0", {0xE4, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{"white_noise_rate_1", {0xE5, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{"white_noise_rate_2", {0xE6, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{"periodic_noise_rate_0", {0xE0, 0xF0}, 0xFF, 0xF0},
        silent_stretch_case{"periodic_noise_rate_2", {0xE2, 0xF0}, 0xFF, 0xF0}),
    [](const testing::TestParamInfo<silent_stretch_case>& case_info) {
        return std::string(case_info.param.name);
    });

}  // namespace
