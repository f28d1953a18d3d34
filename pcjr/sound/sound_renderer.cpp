#include "pcjr/sound/sound_renderer.h"

#include "pcjr/sound/sound_ports.h"
#include "pcjr/sound/wide_int.h"

namespace {

// Long renders go in pieces whose differences (8 KB) stay in the first-level
// cache between the chip adding its edges and the integrator reading them
// back; the buffer gives the same samples however its reads are split.
const size_t render_piece = 2048;
static_assert(render_piece <= band_limited_read_limit, "a piece is one read");

const uint64_t ns_per_second = 1000000000u;

}  // namespace

uint64_t chip_steps_at(uint64_t ns)
{
    return static_cast<uint64_t>(static_cast<wide_uint>(ns) * sn76496_clock_hz /
                                 (static_cast<uint64_t>(sn76496_clocks_per_step) * ns_per_second));
}

void sound_renderer::start(uint32_t rate, write_timing timing)
{
    chip.reset();
    buffer.configure(rate, sn76496_clock_hz, sn76496_clocks_per_step);
    routed = false;
    late_writes = 0;
    most_late_samples = 0;
    out_of_order_writes = 0;
    too_early_writes = 0;
    timing_ = timing;
    last_step_ = 0;
}

uint64_t sound_renderer::step_of(const port_write& write) const
{
    if (timing_ == write_timing::chip_step)
        return chip_steps_at(write.time_ns);
    uint64_t frame = static_cast<uint64_t>(static_cast<wide_uint>(write.time_ns) * buffer.rate() /
                                           ns_per_second);
    return buffer.step_at_sample(frame);
}

uint64_t sound_renderer::frame_time_ns(uint64_t frame) const
{
    // Rounded up, so that step_of, which rounds down, finds the same frame.
    wide_uint ns = static_cast<wide_uint>(frame) * ns_per_second;
    return static_cast<uint64_t>((ns + buffer.rate() - 1) / buffer.rate());
}

void sound_renderer::apply(const port_write& write, uint64_t step)
{
    if (step < last_step_) {
        ++out_of_order_writes;
        step = last_step_;
    }
    last_step_ = step;
    if (step < chip.now) {
        ++late_writes;
        uint64_t late = buffer.samples_before(chip.now) - buffer.samples_before(step);
        if (late > most_late_samples)
            most_late_samples = late;
    }
    // The chip may run ahead of the samples read out only as far as the
    // buffer reaches.
    uint64_t furthest = buffer.steps_needed(buffer.samples_read() + buffer.read_limit());
    if (step > furthest) {
        ++too_early_writes;
        step = furthest;
    }
    chip.run(step, buffer, gain());
    apply_sound_port_write(write, chip, routed);
}

void sound_renderer::apply_ahead(const port_write& write)
{
    apply(write, step_of(write));
}

size_t sound_renderer::render_before(uint64_t step, int16_t* out, size_t most)
{
    uint64_t done = buffer.samples_read();
    // A write at `step` moves the samples from this one on.
    uint64_t final_end = buffer.first_sample_moved(step);
    if (final_end <= done)
        return 0;
    uint64_t ready = final_end - done;
    size_t count = most;
    if (ready < count)
        count = static_cast<size_t>(ready);
    if (count > render_piece)
        count = render_piece;
    if (count == 0)
        return 0;
    chip.run(buffer.steps_needed(done + count), buffer, gain());
    buffer.read(out, count);
    return count;
}

void sound_renderer::render(int16_t* out, size_t count, write_source& writes)
{
    uint64_t end = buffer.samples_read() + count;
    size_t done = 0;
    port_write write;
    while (writes.peek(write)) {
        uint64_t step = step_of(write);
        // A write at or after the block's end time moves none of its samples.
        if (buffer.samples_before(step > last_step_ ? step : last_step_) >= end)
            break;
        while (done < count) {
            size_t got = render_before(step, out + done, count - done);
            if (got == 0)
                break;
            done += got;
        }
        apply(write, step);
        writes.take();
    }
    render(out + done, count - done);
}

void sound_renderer::render(int16_t* out, size_t count)
{
    while (count > 0) {
        size_t chunk = count < render_piece ? count : render_piece;
        chip.run(buffer.steps_needed(buffer.samples_read() + chunk), buffer, gain());
        buffer.read(out, chunk);
        out += chunk;
        count -= chunk;
    }
}

bool sound_renderer::sounding() const
{
    if (!routed)
        return false;
    for (int channel = 0; channel < sn76496_channels; ++channel)
        if (chip.attenuation[channel] != sn76496_silent)
            return true;
    return false;
}
