// The PCjr's sound as samples: the SN76496 behind the port 0x61 audio
// routing, rendered band-limited at the output rate.  Pure: whoever owns a
// renderer decides when writes happen and where the samples go.  One
// renderer serves the live device, another the WAV recording, so both hear
// the same writes at the same times.
#ifndef VELDRAN_PCJR_SOUND_SOUND_RENDERER_H
#define VELDRAN_PCJR_SOUND_SOUND_RENDERER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "pcjr/sound/band_limited.h"
#include "pcjr/sound/sn76496.h"

// Chip steps after `ns` nanoseconds, rounded down.
uint64_t chip_steps_at(uint64_t ns);

struct sound_renderer {
    sn76496 chip;
    band_limited_buffer buffer;
    // Port 0x61 bits 6 and 5 both set route the SN76496 to the audio output;
    // the PCjr starts with them clear.
    bool routed = false;

    // Silent chip, unrouted, sample 0 at step 0.  Allocates.
    void start(uint32_t rate);

    // A write to port 0x61 or 0xC0 at chip step `step`.  A write earlier
    // than one already applied, or too far ahead of the samples read out,
    // takes effect as early or as late as the stream allows; call
    // render_before first so neither happens.
    void write(uint16_t port, uint8_t value, uint64_t step);

    // Renders the samples that nothing at or after chip step `step` can
    // change any more, at most `most` of them; returns how many.  Call it
    // until it returns 0 to bring the stream up to `step`.
    size_t render_before(uint64_t step, int16_t* out, size_t most);

    // Renders the next `count` samples, whatever their time.
    void render(int16_t* out, size_t count);

    uint64_t samples_rendered() const { return buffer.samples_read(); }

    // True while a channel sounds and reaches the output.
    bool sounding() const;

private:
    float gain() const { return routed ? 1.0f : 0.0f; }
};

#endif
