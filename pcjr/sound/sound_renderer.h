// The PCjr's sound as samples: the SN76496 behind the port 0x61 audio
// routing, rendered band-limited at the output rate.  Pure: whoever owns a
// renderer decides when writes happen and where the samples go.  One
// renderer serves the live device, another the WAV recording, so both hear
// the same writes at the same times.
//
// The renderer owns "render up to the write's time, then apply it": a caller
// hands it a block to fill and the timed writes, and it applies each write
// that falls in the block at its time, in order.
#ifndef VELDRAN_PCJR_SOUND_SOUND_RENDERER_H
#define VELDRAN_PCJR_SOUND_SOUND_RENDERER_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/sound/band_limited.h"
#include "pcjr/sound/sn76496.h"
#include "platform/platform.h"

// Chip steps after `ns` nanoseconds, rounded down.
uint64_t chip_steps_at(uint64_t ns);

// How a renderer turns a write's time into a place in its stream.
enum class write_timing : uint8_t {
    // At the chip step of its time: a recording, which keeps every write's
    // time to the chip's own resolution.
    chip_step,
    // At the start of the output frame its time falls in: a live stream,
    // which decides each write's frame itself (see frame_time_ns).
    frame,
};

struct sound_renderer {
    sn76496 chip;
    band_limited_buffer buffer;
    // Port 0x61 bits 6 and 5 both set route the SN76496 to the audio output;
    // the PCjr starts with them clear.
    bool routed = false;

    // Writes that did not sound at their own time, each counted once.  Late:
    // the samples from its time on had already been read out, so it sounds
    // from the first sample not yet read.  Out of order: timed before the
    // write applied before it, so it takes that one's time (a register byte
    // and its data byte never swap).  Too early: timed further ahead of the
    // samples read out than the buffer reaches, so it sounds at that reach.
    uint64_t late_writes = 0;
    uint64_t most_late_samples = 0;  // the latest a late write came, in samples
    uint64_t out_of_order_writes = 0;
    uint64_t too_early_writes = 0;

    // Silent chip, unrouted, sample 0 at step 0 and time 0, nothing counted.
    void start(uint32_t rate, write_timing timing = write_timing::chip_step);

    // Fills `out` with the next `count` samples.  Every write from `writes`
    // that falls in the block (its time before the block's end) is applied
    // in order at its time: first the samples before that time, then the
    // write.  The writes after the block stay in `writes`.
    void render(int16_t* out, size_t count, write_source& writes);

    // The next `count` samples, with no write.
    void render(int16_t* out, size_t count);

    // Applies `write` now, at its time, before the samples up to it are read
    // (the chip runs ahead into the buffer, as far as the buffer reaches).
    void apply_ahead(const port_write& write);

    // The chip step at which `write` lands.
    uint64_t step_of(const port_write& write) const;

    // The time at which a write lands at the start of frame `frame`, for a
    // renderer started with write_timing::frame.
    uint64_t frame_time_ns(uint64_t frame) const;

    uint64_t samples_rendered() const { return buffer.samples_read(); }

    // True while a channel sounds and reaches the output.
    bool sounding() const;

    // True when nothing sounds and the last sound has died away: every
    // sample from here on is 0 until the next write.
    bool quiet() const { return !sounding() && buffer.quiet(); }

private:
    float gain() const { return routed ? 1.0f : 0.0f; }
    // Runs the chip to the write's step and applies it, counting it when it
    // cannot sound then.
    void apply(const port_write& write, uint64_t step);
    // Renders the samples before first_sample_moved(step), at most `most`.
    size_t render_before(uint64_t step, int16_t* out, size_t most);

    write_timing timing_ = write_timing::chip_step;
    uint64_t last_step_ = 0;  // of the write applied last
};

#endif
