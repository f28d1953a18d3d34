// The band-limited buffer: every backend of its inner loops gives the same
// samples, a step sounds from the sample after its time, and a step the
// buffer cannot hold is counted, never lost without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pcjr/sound/band_limited.h"
#include "pcjr/sound/sound_renderer.h"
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
        {0, 0x61, 0x60},        {0, 0xC0, 0x81},        {0, 0xC0, 0x00},        {0, 0xC0, 0x90},
        {10 * ms, 0xC0, 0xAF},  {10 * ms, 0xC0, 0x3F},  {10 * ms, 0xC0, 0xB3},  {20 * ms, 0xC0, 0xCE},
        {20 * ms, 0xC0, 0x0F},  {20 * ms, 0xC0, 0xD8},  {50 * ms, 0xC0, 0xE4},  {50 * ms, 0xC0, 0xF2},
        {80 * ms, 0xC0, 0x9F},  {100 * ms, 0x61, 0x08}, {130 * ms, 0x61, 0x60}, {150 * ms, 0xC0, 0xE1},
        {200 * ms, 0xC0, 0xE7}, {250 * ms, 0xC0, 0xDF}, {250 * ms, 0xC0, 0xBF}, {250 * ms, 0xC0, 0xFF},
        {700 * ms, 0xC0, 0x8E}, {700 * ms, 0xC0, 0x00}, {700 * ms, 0xC0, 0x94}, {750 * ms, 0xC0, 0x9F},
    };
    return writes;
}

TEST(band_limited_backends, every_backend_gives_the_same_samples)
{
    const int in_use = band_limited_backend_in_use();
    ASSERT_EQ(std::string(band_limited_backend_name(0)), "portable");
    std::vector<std::vector<double>> portable;
    // Reads of many sizes, so blocks of four and the dither's repeat fall
    // anywhere within them.
    const size_t blocks[] = {1, 37, 128, 1000, 8192};
    for (int backend = 0; backend < band_limited_backends(); ++backend) {
        if (!band_limited_use_backend(backend)) {
            std::printf("this processor cannot run the %s backend\n", band_limited_backend_name(backend));
            continue;
        }
        for (size_t b = 0; b < sizeof blocks / sizeof blocks[0]; ++b) {
            for (uint32_t rate : {48000u, 44100u}) {
                std::vector<double> samples = render_writes(busy_writes(), 1.0, rate, blocks[b]);
                if (backend == 0) {
                    portable.push_back(samples);
                    continue;
                }
                const std::vector<double>& expected = portable[2 * b + (rate == 48000 ? 0 : 1)];
                auto parted = std::mismatch(samples.begin(), samples.end(), expected.begin());
                EXPECT_TRUE(parted.first == samples.end())
                    << band_limited_backend_name(backend) << ", blocks of " << blocks[b] << " at " << rate
                    << " Hz: parts from the portable backend at sample " << (parted.first - samples.begin());
            }
        }
    }
    band_limited_use_backend(in_use);
    // However the output is split into reads, the samples are the same.
    for (size_t b = 1; b < sizeof blocks / sizeof blocks[0]; ++b)
        EXPECT_EQ(portable[2 * b], portable[0]) << "blocks of " << blocks[b];
}

TEST(band_limited_backends, one_the_processor_cannot_run_is_refused)
{
    EXPECT_FALSE(band_limited_use_backend(band_limited_backends()));
    EXPECT_FALSE(band_limited_use_backend(-1));
    EXPECT_EQ(std::string(band_limited_backend_name(band_limited_backends())), "");
}

// Quiet levels have fraction bits the output keeps (a loud level is a
// whole number already), so cutting them towards zero or rounding them
// shows there, as 1 LSB.  Each backend's integrator is called directly:
// the buffer picks only the fastest one, and the one a processor without
// AVX2 plays through would otherwise go untried on one with it.  Every
// level sits 0.75 of a unit from the next sample value once its dither is
// added: just below it (positive) or just above it (negative), so every
// sample is 0 when cut and +-1 when rounded.
TEST(band_limited_integrate, quiet_levels_are_cut_towards_zero_not_rounded)
{
    struct backend {
        const char* name;
        const band_limited_backend& functions;
    };
    std::vector<backend> backends = {{"portable", band_limited_portable}};
#if defined(__SSE2__)
    backends.push_back({"sse2", band_limited_sse2});
#endif
#if defined(VELDRAN_X86_DISPATCH)
    if (band_limited_avx2.supported())
        backends.push_back({"avx2", band_limited_avx2});
#endif
    const size_t count = 512;
    const uint32_t first = 1000;
    const float no_leak[band_limited_block] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int one = 1 << band_limited_fraction_bits;
    for (int sign : {1, -1}) {
        // Level k: (one - 1 - dither_k) + 0.75 above zero, -dither_k - 0.75
        // below it, made of whole-number differences after a start of 0.75.
        alignas(32) int32_t deltas[count];
        int32_t before = 0;
        for (size_t k = 0; k < count; ++k) {
            int32_t dither = static_cast<int32_t>(band_limited_dither(first + static_cast<uint32_t>(k)));
            int32_t whole = sign > 0 ? one - 1 - dither : -dither;
            deltas[k] = whole - before;
            before = whole;
        }
        for (const backend& each : backends) {
            std::vector<int16_t> out(count, 99);
            each.functions.integrate(deltas, count, out.data(), 0.75f * static_cast<float>(sign), no_leak, first);
            for (size_t k = 0; k < count; ++k)
                ASSERT_EQ(out[k], 0) << each.name << ", " << (sign > 0 ? "positive" : "negative")
                                     << " level, sample " << k;
        }
    }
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
            renderer.apply_ahead({second * 1000000000u, 0xC0, static_cast<uint8_t>(0x90 | (second & 1) * 4)});
        std::vector<int16_t> samples(4 * 48000);
        renderer.render(samples.data(), samples.size());
        EXPECT_EQ(renderer.buffer.steps_dropped(), 0u) << "divider " << divider;
        EXPECT_EQ(renderer.too_early_writes, 3u) << "divider " << divider;
    }
}

}  // namespace
