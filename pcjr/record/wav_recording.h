// A WAV recording of the PCjr's sound: timed port writes rendered by a
// renderer of the recording's own, at its rate, into a wav_recorder.  The
// owner decides when to render, so a recording never has to hold up the
// machine it listens to.
#ifndef VELDRAN_PCJR_RECORD_WAV_RECORDING_H
#define VELDRAN_PCJR_RECORD_WAV_RECORDING_H

#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/record/wav_recorder.h"
#include "pcjr/sound/sound_renderer.h"

// How long a recording that ends in silence runs on at most, so the output
// coupling's fade dies away and the file ends in silence, not a click.
const uint64_t wav_fade_out_ms = 100;

struct wav_recording {
    sound_renderer renderer;
    wav_recorder wav;

    void start(byte_sink& sink, uint32_t rate);

    // Renders every sample that nothing from time_ns on can change, with the
    // writes from `writes` that fall before them applied at their times
    // (times since the start, to port 0x61 or 0xC0); the writes from there
    // on stay in `writes`.
    void render_until(uint64_t time_ns, write_source& writes);

    // Renders up to time_ns exactly with every write from `writes` (the last
    // half width too, which waited for writes that can no longer come), then
    // lets the fade die away if nothing sounds any more, and completes the
    // header.
    void finish(uint64_t time_ns, write_source& writes);
};

#endif
