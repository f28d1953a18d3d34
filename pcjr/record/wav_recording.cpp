#include "pcjr/record/wav_recording.h"

namespace {

// The renderer's samples up to sample `end` into the file, a piece at a time.
void render_to_sample(wav_recording& recording, uint64_t end, write_source& writes)
{
    int16_t block[1024];
    const uint64_t piece = sizeof block / sizeof block[0];
    sound_renderer& renderer = recording.renderer;
    while (renderer.samples_rendered() < end) {
        uint64_t left = end - renderer.samples_rendered();
        size_t count = static_cast<size_t>(left < piece ? left : piece);
        renderer.render(block, count, writes);
        recording.wav.add(block, count);
    }
}

}  // namespace

void wav_recording::start(byte_sink& sink, uint32_t rate)
{
    wav.start(sink, rate);
    renderer.start(rate);
}

void wav_recording::render_until(uint64_t time_ns, write_source& writes)
{
    // A write at time_ns moves the samples from this one on.
    render_to_sample(*this, renderer.buffer.first_sample_moved(chip_steps_at(time_ns)), writes);
}

void wav_recording::finish(uint64_t time_ns, write_source& writes)
{
    render_until(time_ns, writes);
    // Writes still left came after the last sample rendered began: they
    // move only the samples from here on.
    port_write write;
    while (writes.peek(write)) {
        renderer.apply_ahead(write);
        writes.take();
    }
    const size_t piece = 64;
    int16_t block[piece];
    uint64_t end = renderer.buffer.samples_before(chip_steps_at(time_ns));
    bool silent = !renderer.sounding();
    uint64_t latest = end + (silent ? renderer.buffer.rate() * wav_fade_out_ms / 1000 : 0);
    while (renderer.samples_rendered() < latest) {
        uint64_t done = renderer.samples_rendered();
        uint64_t left = (done < end ? end : latest) - done;
        size_t count = left < piece ? static_cast<size_t>(left) : piece;
        renderer.render(block, count);
        wav.add(block, count);
        if (silent && renderer.samples_rendered() >= end && block[count - 1] == 0 &&
            block[count / 2] == 0)
            break;
    }
    wav.finish();
}
