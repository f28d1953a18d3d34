#include "platform/web/audio_stream.h"

namespace {

audio_write_at& queue_front(audio_stream& stream)
{
    return stream.queue[stream.queue_head];
}

void queue_pop(audio_stream& stream)
{
    stream.queue_head = (stream.queue_head + 1) % audio_queue_writes;
    --stream.queue_count;
}

// Applies the write at its chip step, noting how late it comes when the
// chip has already run past it.
void apply(audio_stream& stream, const audio_write_at& write, uint64_t step)
{
    sound_renderer& renderer = stream.renderer;
    if (step < renderer.chip.now) {
        ++stream.late_writes;
        uint64_t due = renderer.buffer.samples_before(step);
        uint64_t sounded = renderer.buffer.samples_before(renderer.chip.now);
        if (sounded - due > stream.most_late_frames)
            stream.most_late_frames = sounded - due;
    }
    renderer.write(write.port, write.value, step);
}

}  // namespace

void audio_stream_start(audio_stream& stream, uint32_t rate)
{
    stream.renderer.start(rate);
    stream.queue_head = 0;
    stream.queue_count = 0;
    stream.newest_frame = 0;
    stream.late_writes = 0;
    stream.most_late_frames = 0;
}

void audio_stream_write(audio_stream& stream, uint64_t frame, uint16_t port, uint8_t value)
{
    if (frame < stream.newest_frame)
        frame = stream.newest_frame;
    stream.newest_frame = frame;
    if (stream.queue_count == audio_queue_writes) {
        audio_write_at& oldest = queue_front(stream);
        apply(stream, oldest, stream.renderer.buffer.step_at_sample(oldest.frame));
        queue_pop(stream);
    }
    stream.queue[(stream.queue_head + stream.queue_count) % audio_queue_writes] = {frame, port, value};
    ++stream.queue_count;
}

void audio_stream_render(audio_stream& stream, int16_t* out, size_t count)
{
    sound_renderer& renderer = stream.renderer;
    // A write whose step lies at or past this one leaves every sample of
    // the block alone, so it waits for a later block.
    uint64_t block_reach = renderer.buffer.steps_needed(renderer.samples_rendered() + count);
    size_t done = 0;
    while (stream.queue_count > 0) {
        audio_write_at write = queue_front(stream);
        uint64_t step = renderer.buffer.step_at_sample(write.frame);
        if (step >= block_reach)
            break;
        while (done < count) {
            size_t got = renderer.render_before(step, out + done, count - done);
            if (got == 0)
                break;
            done += got;
        }
        apply(stream, write, step);
        queue_pop(stream);
    }
    renderer.render(out + done, count - done);
}
