// The band-limited buffer: every backend of its inner loops gives the same
// samples, a step sounds from the sample after its time, and a step the
// buffer cannot hold is counted, never lost without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pcjr/sound/band_limited.h"
#include "pcjr/sound/sound_renderer.h"
#include "tests/support/case_name.h"
#include "tests/support/sound_fixture.h"

namespace {

// Something of everything the chip does: all three tones (the highest
// divider, the lowest and one between), loud and quiet, white and periodic
// noise at each rate, routing switched off and on, and silences long enough
// for the output's fast paths.
std::vector<port_write> busy_writes()
{
    const uint64_t ms = 1000000;
    std::vector<port_write> writes = {
        {0, 0x61, 0x60},        {0, 0xC0, 0x81},        {0, 0xC0, 0x00},
        {0, 0xC0, 0x90},        {10 * ms, 0xC0, 0xAF},  {10 * ms, 0xC0, 0x3F},
        {10 * ms, 0xC0, 0xB3},  {20 * ms, 0xC0, 0xCE},  {20 * ms, 0xC0, 0x0F},
        {20 * ms, 0xC0, 0xD8},  {50 * ms, 0xC0, 0xE4},  {50 * ms, 0xC0, 0xF2},
        {80 * ms, 0xC0, 0x9F},  {100 * ms, 0x61, 0x08}, {130 * ms, 0x61, 0x60},
        {150 * ms, 0xC0, 0xE1}, {200 * ms, 0xC0, 0xE7}, {250 * ms, 0xC0, 0xDF},
        {250 * ms, 0xC0, 0xBF}, {250 * ms, 0xC0, 0xFF}, {700 * ms, 0xC0, 0x8E},
        {700 * ms, 0xC0, 0x00}, {700 * ms, 0xC0, 0x94}, {750 * ms, 0xC0, 0x9F},
    };
    return writes;
}

// Every SIMD backend of the table, each checked against the portable one,
// which is the reference; one this build or processor cannot run is
// skipped, saying so.
struct backend_case {
    const char* name;
    const band_limited_backend* functions;
};

void PrintTo(const backend_case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<backend_case> simd_backends()
{
    std::vector<backend_case> backends;
    for (int backend = 1; backend < band_limited_backend_count; ++backend)
        backends.push_back(
            {band_limited_backend_table[backend]->name, band_limited_backend_table[backend]});
    return backends;
}

class simd_backend : public testing::TestWithParam<backend_case> {
protected:
    void SetUp() override
    {
        const band_limited_backend& backend = *GetParam().functions;
        if (backend.supported && !backend.supported())
            GTEST_SKIP() << "this build or processor cannot run the " << GetParam().name
                         << " backend";
    }
};

// Reads of many sizes, so blocks of eight and the dither's repeat fall
// anywhere within them.
const size_t read_sizes[] = {1, 37, 128, 1000, 8192};

// Chosen for every buffer, as the fastest one is at start.
TEST_P(simd_backend, renders_the_samples_of_the_portable_one)
{
    int backend = 0;
    while (backend < band_limited_backends() &&
           band_limited_backend_name(backend) != std::string(GetParam().name))
        ++backend;
    ASSERT_LT(backend, band_limited_backends()) << "the buffer does not offer it";
    const int in_use = band_limited_backend_in_use();
    for (size_t read_size : read_sizes) {
        for (uint32_t rate : {48000u, 44100u}) {
            ASSERT_TRUE(band_limited_use_backend(0));
            std::vector<double> expected = render_writes(busy_writes(), 1.0, rate, read_size);
            ASSERT_TRUE(band_limited_use_backend(backend));
            std::vector<double> samples = render_writes(busy_writes(), 1.0, rate, read_size);
            auto parted = std::mismatch(samples.begin(), samples.end(), expected.begin());
            EXPECT_TRUE(parted.first == samples.end())
                << "reads of " << read_size << " at " << rate
                << " Hz: parts from the portable backend at sample "
                << (parted.first - samples.begin());
        }
    }
    band_limited_use_backend(in_use);
}

// The edge loop called directly, on runs of every density (one step; a
// divider of 1 at 48 kHz; 14; either side of where a backend may change
// its loop; 254), from anywhere in a block of sixteen and out to the last
// place a run may reach, and nothing beyond what a window may touch.
TEST_P(simd_backend, adds_the_differences_of_the_portable_one)
{
    const int64_t sample = int64_t{1} << 32;
    const size_t end = 1024;  // the last first difference a step may move
    const size_t size = end + band_limited_window_size + band_limited_window_overhang;
    alignas(64) static int32_t expected[size], added[size];
    // In samples: dividers 1, 14, 100 and 254 at 48 kHz, and either side of
    // 24 samples.
    const int64_t strides[] = {0,           921495576,   12900938070, 92149557604, 24 * sample - 1,
                               24 * sample, 234059876427};
    for (int64_t stride : strides) {
        for (int64_t start : {-sample, int64_t{0}, 5 * sample + 77777, 15 * sample + 4000000000,
                              16 * sample + 1, 333 * sample + 123456789}) {
            uint64_t fitting =
                stride == 0 ? 1
                            : static_cast<uint64_t>(
                                  (static_cast<int64_t>(end - 1) * sample - start) / stride) +
                                  1;
            for (uint64_t count : {uint64_t{1}, uint64_t{2}, uint64_t{17}, fitting}) {
                if (count > fitting || (stride == 0 && count > 1))
                    continue;
                memset(expected, 0, sizeof expected);
                memset(added, 0, sizeof added);
                band_limited_backend_table[0]->add_run(
                    {expected, start, stride, count, 12345678.9f});
                GetParam().functions->add_run({added, start, stride, count, 12345678.9f});
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(added[i], expected[i]) << "stride " << stride << ", from " << start
                                                     << ", " << count << " steps: difference " << i;
            }
        }
    }
}

#if defined(__x86_64__)
// What the AVX-512 loop stands on, where this processor cannot run it: a
// step added through the wide rows, 64 differences from a multiple of 16,
// moves every difference as one through the narrow rows does, and nothing
// past the overhang.
TEST(band_limited_kernel, the_wide_rows_move_the_differences_the_narrow_ones_do)
{
    const int64_t sample = int64_t{1} << 32;
    const size_t size = 64 + band_limited_window_size + band_limited_window_overhang;
    for (int64_t position = -sample; position < 48 * sample; position += sample / 16 + 7777) {
        alignas(64) int32_t narrow[size] = {}, wide[size] = {};
        band_limited_backend_table[0]->add_run({narrow, position, 0, 1, -98765432.1f});
        band_limited_place place =
            band_limited_place_padded(wide, position, -98765432.1f, band_limited_kernel_wide[0],
                                      band_limited_wide_row_floats, band_limited_wide_row_pad);
        ASSERT_EQ((place.window - wide) % band_limited_wide_row_pad, 0);
        ASSERT_LE(place.window + band_limited_kernel_taps + band_limited_wide_row_pad, wide + size);
        for (int i = 0; i < band_limited_kernel_taps + band_limited_wide_row_pad; ++i)
            place.window[i] += static_cast<int32_t>(place.left_weight * place.left[i] +
                                                    place.right_weight * place.right[i]);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(wide[i], narrow[i]) << "step at " << position << ", difference " << i;
    }
}
#endif

// Quiet levels have fraction bits the output keeps (a loud level is a
// whole number already), so cutting them towards zero or rounding them
// shows there, as 1 LSB; the buffer would only ever try the fastest
// backend's integrator.  Every level sits 0.75 of a unit from the next
// sample value once its dither is added: just below it (positive) or just
// above it (negative), so every sample is 0 when cut and +-1 when rounded.
void expect_quiet_levels_cut(const backend_case& backend)
{
    const size_t count = 512;
    const uint32_t first = 1000;
    const float no_leak[band_limited_block] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int one = 1 << band_limited_fraction_bits;
    for (int sign : {1, -1}) {
        // Level k: (one - 1 - dither_k) + 0.75 above zero, -dither_k - 0.75
        // below it, made of whole-number differences after a start of 0.75.
        alignas(64) int32_t deltas[count];
        int32_t before = 0;
        for (size_t k = 0; k < count; ++k) {
            int32_t dither =
                static_cast<int32_t>(band_limited_dither(first + static_cast<uint32_t>(k)));
            int32_t whole = sign > 0 ? one - 1 - dither : -dither;
            deltas[k] = whole - before;
            before = whole;
        }
        std::vector<int16_t> out(count, 99);
        backend.functions->integrate(deltas, count, out.data(), 0.75f * static_cast<float>(sign),
                                     no_leak, first);
        for (size_t k = 0; k < count; ++k)
            ASSERT_EQ(out[k], 0) << backend.name << ", " << (sign > 0 ? "positive" : "negative")
                                 << " level, sample " << k;
    }
}

TEST_P(simd_backend, cuts_quiet_levels_towards_zero)
{
    expect_quiet_levels_cut(GetParam());
}

TEST(band_limited_integrate, the_portable_one_cuts_quiet_levels_towards_zero)
{
    expect_quiet_levels_cut({"portable", band_limited_backend_table[0]});
}

INSTANTIATE_TEST_SUITE_P(band_limited_backends, simd_backend, testing::ValuesIn(simd_backends()),
                         case_name());

TEST(band_limited_backends, the_portable_one_gives_the_same_samples_however_the_reads_split_them)
{
    const int in_use = band_limited_backend_in_use();
    ASSERT_EQ(std::string(band_limited_backend_name(0)), "portable");
    ASSERT_TRUE(band_limited_use_backend(0));
    std::vector<double> whole = render_writes(busy_writes(), 1.0, 48000, read_sizes[0]);
    for (size_t read_size : read_sizes)
        EXPECT_EQ(render_writes(busy_writes(), 1.0, 48000, read_size), whole)
            << "reads of " << read_size;
    band_limited_use_backend(in_use);
}

TEST(band_limited_backends, one_the_processor_cannot_run_is_refused)
{
    EXPECT_FALSE(band_limited_use_backend(band_limited_backends()));
    EXPECT_FALSE(band_limited_use_backend(-1));
    EXPECT_EQ(std::string(band_limited_backend_name(band_limited_backends())), "");
}

// The step is minimum-phase: nothing moves before its time, and it is past
// half its height five samples (0.1 ms at 48 kHz) after it.
TEST(band_limited_step, sounds_from_the_sample_after_its_time)
{
    for (uint64_t step : {uint64_t{1000}, uint64_t{1001}, uint64_t{1004}, uint64_t{30001}}) {
        band_limited_buffer buffer;
        buffer.configure(48000, sn76496_clock_hz, sn76496_clocks_per_step);
        buffer.add_step(step, 0.5f);
        uint64_t first = buffer.first_sample_moved(step);
        EXPECT_EQ(first, static_cast<uint64_t>(buffer.sample_position(step)) + 1);
        std::vector<int16_t> samples(first + 64);
        buffer.read(samples.data(), samples.size());
        for (uint64_t i = 0; i < first; ++i)
            ASSERT_EQ(samples[i], 0) << "step " << step << ", sample " << i;
        // A linear-phase step of the same sharpness would still be at
        // nothing here.
        EXPECT_GT(samples[first + 4], 16384 / 2) << "step " << step;
    }
}

TEST(band_limited_reach, a_step_beyond_the_differences_held_is_counted_and_left_out)
{
    band_limited_buffer buffer, reference;
    for (band_limited_buffer* each : {&buffer, &reference})
        each->configure(48000, sn76496_clock_hz, sn76496_clocks_per_step);
    uint64_t within = buffer.step_at_sample(buffer.read_limit() - 100);
    uint64_t beyond = buffer.step_at_sample(buffer.read_limit() + 200);
    buffer.add_step(within, 0.5f);
    reference.add_step(within, 0.5f);
    EXPECT_EQ(buffer.steps_dropped(), 0u);
    buffer.add_step(beyond, 0.5f);
    buffer.add_edges(beyond, 100, 5, 0.25f);
    EXPECT_EQ(buffer.steps_dropped(), 6u);
    // The one held sounds; nothing of the others does.
    for (size_t count : {buffer.read_limit(), size_t{1000}}) {
        std::vector<int16_t> samples(count), expected(count);
        buffer.read(samples.data(), count);
        reference.read(expected.data(), count);
        EXPECT_EQ(samples, expected);
        if (count == buffer.read_limit()) {
            EXPECT_GT(samples.back(), 8000);
        }
    }
}

// The renderer never runs the chip further ahead of the samples read than
// the buffer holds, however far ahead its writes come.
TEST(band_limited_reach, the_renderer_never_drops_a_step)
{
    for (uint16_t divider : {uint16_t{1}, uint16_t{14}, uint16_t{1023}}) {
        sound_renderer renderer;
        renderer.start(48000);
        for (const port_write& write : tone_writes(divider))
            renderer.apply_ahead(write);
        // Writes a second apart with nothing read in between, then all of
        // it: each sounds early, at the buffer's reach, and says so.
        for (uint64_t second = 1; second <= 3; ++second)
            renderer.apply_ahead(
                {second * 1000000000u, 0xC0, static_cast<uint8_t>(0x90 | (second & 1) * 4)});
        std::vector<int16_t> samples(4 * 48000);
        renderer.render(samples.data(), samples.size());
        EXPECT_EQ(renderer.buffer.steps_dropped(), 0u) << "divider " << divider;
        EXPECT_EQ(renderer.too_early_writes, 3u) << "divider " << divider;
    }
}

}  // namespace
