#include "platform/web/audio_stream.h"

namespace {

// The queue, oldest first, as the renderer takes it.
struct queued_writes final : write_source {
    explicit queued_writes(audio_stream& stream_to_read) : stream(stream_to_read) {}

    bool peek(port_write& write) override
    {
        if (stream.queue_count == 0)
            return false;
        write = stream.queue[stream.queue_head];
        return true;
    }

    void take() override
    {
        stream.queue_head = (stream.queue_head + 1) % audio_queue_writes;
        --stream.queue_count;
    }

    audio_stream& stream;
};

}  // namespace

void audio_stream_start(audio_stream& stream, uint32_t rate)
{
    stream.renderer.start(rate, write_timing::frame);
    stream.queue_head = 0;
    stream.queue_count = 0;
}

void audio_stream_queue_write(audio_stream& stream, uint64_t frame, uint16_t port, uint8_t value)
{
    queued_writes queued(stream);
    port_write oldest;
    if (stream.queue_count == audio_queue_writes && queued.peek(oldest)) {
        stream.renderer.apply_ahead(oldest);
        queued.take();
    }
    stream.queue[(stream.queue_head + stream.queue_count) % audio_queue_writes] = {
        stream.renderer.frame_time_ns(frame), port, value};
    ++stream.queue_count;
}

void audio_stream_render(audio_stream& stream, int16_t* out, size_t count)
{
    queued_writes queued(stream);
    stream.renderer.render(out, count, queued);
}
