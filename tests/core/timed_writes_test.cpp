// The renderer's one loop: each write handed over with a block sounds at its
// own time whatever the block, the writes after the block wait for a later
// one, and a write that cannot sound at its time is counted.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pcjr/sound/sound_renderer.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/sound_fixture.h"

namespace {

const uint32_t rate = 48000;
const uint64_t ms = 1000000;

// The renderer's samples, in blocks of `block`, for writes handed over all
// at once; `late` is handed over instead once `late_after` samples are out.
struct rendered {
    std::vector<int16_t> samples;
    sound_renderer renderer;
};

void render(rendered& out, const std::vector<port_write>& writes, size_t count, size_t block,
            const std::vector<port_write>& late = {}, size_t late_after = SIZE_MAX)
{
    out.renderer.start(rate);
    out.samples.assign(count, 0);
    write_array early(writes.data(), writes.size());
    write_array later(late.data(), late.size());
    for (size_t done = 0; done < count; done += block) {
        size_t piece = count - done < block ? count - done : block;
        out.renderer.render(out.samples.data() + done, piece, done < late_after ? early : later);
    }
}

// Mean magnitude of the 400 samples from `first`.
double loudness(const std::vector<int16_t>& samples, size_t first)
{
    double sum = 0;
    for (size_t i = first; i < first + 400; ++i)
        sum += std::abs(samples[i]);
    return sum / 400;
}

std::vector<port_write> note_and_silence(uint64_t silence_at)
{
    std::vector<port_write> writes = tone_writes(254);
    writes.push_back({silence_at, 0xC0, 0x9F});
    return writes;
}

TEST(timed_writes, on_time_they_sound_at_their_time_whatever_the_blocks_and_count_nothing)
{
    rendered whole, pieces;
    render(whole, note_and_silence(50 * ms), 9600, 9600);
    for (size_t block : {1, 37, 128, 1000}) {
        render(pieces, note_and_silence(50 * ms), 9600, block);
        EXPECT_EQ(pieces.samples, whole.samples) << "blocks of " << block;
        EXPECT_EQ(pieces.renderer.late_writes + pieces.renderer.out_of_order_writes +
                      pieces.renderer.too_early_writes,
                  0u);
    }
    // The silence falls where its time says (sample 2400): the note before
    // it, only the output coupling's fade after.
    EXPECT_GT(loudness(whole.samples, 2000), 4000);
    EXPECT_LT(loudness(whole.samples, 2400 + 1600), 100);
}

TEST(timed_writes, those_after_the_block_wait_in_their_source)
{
    sound_renderer renderer;
    renderer.start(rate);
    std::vector<port_write> writes = note_and_silence(ms);
    write_array source(writes.data(), writes.size());
    // One millisecond is 48 samples: the silence falls in the second block
    // of 40, not the first.
    int16_t block[40];
    renderer.render(block, 40, source);
    EXPECT_EQ(source.next, writes.data() + writes.size() - 1);
    renderer.render(block, 40, source);
    EXPECT_EQ(source.next, source.end);
}

TEST(timed_writes, one_for_samples_already_out_sounds_from_the_next_and_counts_as_late)
{
    // The silence for 40 ms comes only after 100 ms are out: 60 ms late.
    rendered late, never;
    render(late, tone_writes(254), 9600, 480, {{40 * ms, 0xC0, 0x9F}}, 4800);
    render(never, tone_writes(254), 9600, 480);
    EXPECT_EQ(late.renderer.late_writes, 1u);
    EXPECT_NEAR(static_cast<double>(late.renderer.most_late_samples), 60 * 48, 1);
    EXPECT_EQ(late.renderer.out_of_order_writes, 0u);
    // Nothing already out changes; from the next sample on it falls silent.
    EXPECT_TRUE(
        std::equal(late.samples.begin(), late.samples.begin() + 4800, never.samples.begin()));
    EXPECT_LT(loudness(late.samples, 4800 + 1600), 100);
    EXPECT_GT(loudness(never.samples, 4800 + 1600), 4000);
}

TEST(timed_writes, one_timed_before_the_write_before_it_takes_that_ones_time_and_counts)
{
    // A register byte and its data byte that came with their times
    // swapped: the data byte must not land first.
    std::vector<port_write> swapped = tone_writes(254), together = tone_writes(254);
    swapped.push_back({100 * ms, 0xC0, 0x86});
    swapped.push_back({90 * ms, 0xC0, 0x0D});
    together.push_back({100 * ms, 0xC0, 0x86});
    together.push_back({100 * ms, 0xC0, 0x0D});
    rendered out_of_order, in_order;
    render(out_of_order, swapped, 9600, 128);
    render(in_order, together, 9600, 128);
    EXPECT_EQ(out_of_order.samples, in_order.samples);
    EXPECT_EQ(out_of_order.renderer.out_of_order_writes, 1u);
    EXPECT_EQ(out_of_order.renderer.late_writes, 0u);
    EXPECT_EQ(in_order.renderer.out_of_order_writes, 0u);
}

TEST(timed_writes, a_stream_placing_writes_by_frame_puts_each_at_the_start_of_its_frame)
{
    for (uint32_t stream_rate : {8000u, 44100u, 48000u, 96000u, 192000u}) {
        sound_renderer renderer;
        renderer.start(stream_rate, write_timing::frame);
        for (uint64_t frame :
             {uint64_t{0}, uint64_t{1}, uint64_t{127}, uint64_t{48000}, uint64_t{1} << 40}) {
            uint64_t time_ns = renderer.frame_time_ns(frame);
            EXPECT_EQ(renderer.step_of({time_ns, 0xC0, 0x9F}),
                      renderer.buffer.step_at_sample(frame))
                << "frame " << frame << " at " << stream_rate;
            // A moment earlier is the frame before.
            if (frame > 0) {
                EXPECT_EQ(renderer.step_of({time_ns - 1, 0xC0, 0x9F}),
                          renderer.buffer.step_at_sample(frame - 1))
                    << "frame " << frame << " at " << stream_rate;
            }
        }
    }
}

}  // namespace
