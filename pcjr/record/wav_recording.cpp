#include "pcjr/record/wav_recording.h"

namespace {

void render_before_step(wav_recording& recording, uint64_t step)
{
    int16_t block[1024];
    size_t got;
    while ((got = recording.renderer.render_before(step, block, sizeof block / sizeof block[0])) > 0)
        recording.wav.add(block, got);
}

}  // namespace

void wav_recording::start(byte_sink& sink, uint32_t rate)
{
    wav.start(sink, rate);
    renderer.start(rate);
}

void wav_recording::write(uint16_t port, uint8_t value, uint64_t time_ns)
{
    uint64_t step = chip_steps_at(time_ns);
    render_before_step(*this, step);
    renderer.write(port, value, step);
}

void wav_recording::render_until(uint64_t time_ns)
{
    render_before_step(*this, chip_steps_at(time_ns));
}

void wav_recording::finish(uint64_t time_ns)
{
    uint64_t step = chip_steps_at(time_ns);
    render_before_step(*this, step);
    const size_t piece = 64;
    int16_t block[piece];
    uint64_t end = renderer.buffer.samples_before(step);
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
