#include "pcjr/sound/sound_renderer.h"

#include "pcjr/sound/wide_int.h"

uint64_t chip_steps_at(uint64_t ns)
{
    return static_cast<uint64_t>(static_cast<wide_uint>(ns) * sn76496_clock_hz /
                                 (static_cast<uint64_t>(sn76496_clocks_per_step) * 1000000000u));
}

void sound_renderer::start(uint32_t rate)
{
    chip.reset();
    buffer.configure(rate, sn76496_clock_hz, sn76496_clocks_per_step);
    routed = false;
}

void sound_renderer::write(uint16_t port, uint8_t value, uint64_t step)
{
    // The chip may run ahead of the samples read out only as far as the
    // buffer reaches.
    uint64_t furthest = buffer.steps_needed(buffer.samples_read() + buffer.read_limit());
    chip.run(step < furthest ? step : furthest, buffer, gain());
    if (port == system_control_port)
        routed = (value & route_to_sn76496) == route_to_sn76496;
    else if (port == sound_generator_port)
        chip.write(value);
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
    if (buffer.read_limit() < count)
        count = buffer.read_limit();
    if (count == 0)
        return 0;
    chip.run(buffer.steps_needed(done + count), buffer, gain());
    buffer.read(out, count);
    return count;
}

void sound_renderer::render(int16_t* out, size_t count)
{
    while (count > 0) {
        size_t chunk = count < buffer.read_limit() ? count : buffer.read_limit();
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
