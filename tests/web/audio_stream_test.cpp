// The page's live stream: writes at the frames the page gives, and the
// counts the page reports of writes that could not sound at theirs.
#include <gtest/gtest.h>

#include <vector>

#include "platform/web/audio_stream.h"

namespace {

const uint32_t rate = 48000;

// Too big for the stack.
audio_stream stream;

void queue_note(uint64_t frame)
{
    audio_stream_queue_write(stream, frame, 0x61, 0x68);
    for (uint8_t value : {uint8_t{0x8E}, uint8_t{0x0F}, uint8_t{0x90}})
        audio_stream_queue_write(stream, frame, 0xC0, value);
}

std::vector<int16_t> render_quanta(int quanta)
{
    std::vector<int16_t> samples(audio_quantum_frames * static_cast<size_t>(quanta));
    for (int q = 0; q < quanta; ++q)
        audio_stream_render(stream, samples.data() + q * audio_quantum_frames,
                            audio_quantum_frames);
    return samples;
}

TEST(page_stream, writes_given_a_quantum_ahead_are_on_time)
{
    audio_stream_start(stream, rate);
    queue_note(0);
    render_quanta(2);
    audio_stream_queue_write(stream, 3 * audio_quantum_frames + 5, 0xC0, 0x9F);
    render_quanta(4);
    EXPECT_EQ(stream.renderer.late_writes, 0u);
    EXPECT_EQ(stream.renderer.most_late_samples, 0u);
    EXPECT_EQ(stream.renderer.out_of_order_writes, 0u);
}

TEST(page_stream, counts_a_write_whose_frame_has_rendered_as_late)
{
    audio_stream_start(stream, rate);
    queue_note(0);
    render_quanta(3);
    // Frames 0..383 are out; frame 100 comes 283 frames after the last of
    // them was due.
    audio_stream_queue_write(stream, 100, 0xC0, 0x9F);
    render_quanta(1);
    EXPECT_EQ(stream.renderer.late_writes, 1u);
    EXPECT_EQ(stream.renderer.most_late_samples, 283u);
    // Starting again forgets them.
    audio_stream_start(stream, rate);
    EXPECT_EQ(stream.renderer.late_writes, 0u);
    EXPECT_EQ(stream.renderer.most_late_samples, 0u);
}

TEST(page_stream, a_frame_that_goes_back_takes_the_one_before_and_is_counted)
{
    audio_stream_start(stream, rate);
    queue_note(0);
    audio_stream_queue_write(stream, 1000, 0xC0, 0x86);
    audio_stream_queue_write(stream, 900, 0xC0, 0x0D);
    std::vector<int16_t> went_back = render_quanta(16);
    EXPECT_EQ(stream.renderer.out_of_order_writes, 1u);
    EXPECT_EQ(stream.renderer.late_writes, 0u);

    audio_stream_start(stream, rate);
    queue_note(0);
    audio_stream_queue_write(stream, 1000, 0xC0, 0x86);
    audio_stream_queue_write(stream, 1000, 0xC0, 0x0D);
    EXPECT_EQ(render_quanta(16), went_back);
}

}  // namespace
