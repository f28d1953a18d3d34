// The page's live sound: port writes placed at exact frames of a stream that
// the AudioWorklet renders one quantum at a time.  Pure, like the chip it
// drives: the worklet decides when to render, the page which frame each
// write belongs to.  Built natively too, so a test can check that the wasm
// build renders the same samples.
#ifndef VELDRAN_PLATFORM_WEB_AUDIO_STREAM_H
#define VELDRAN_PLATFORM_WEB_AUDIO_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/sound_renderer.h"

// Frames of one Web Audio render quantum.
const size_t audio_quantum_frames = 128;

// How far behind the stream's render position a write is placed: one
// quantum, so that a write posted while a quantum renders still finds the
// next one unrendered, and the band-limited step's half width, which must be
// known before the samples it reaches back into are rendered.
const uint64_t audio_lead_frames = audio_quantum_frames + band_limited_half_width;

// Writes waiting for their frame.  Between two quanta a keyboard gives a
// handful; a full queue applies its oldest write at once.
const size_t audio_queue_writes = 1024;

struct audio_write_at {
    uint64_t frame;
    uint16_t port;
    uint8_t value;
};

struct audio_stream {
    sound_renderer renderer;
    audio_write_at queue[audio_queue_writes];
    size_t queue_head;
    size_t queue_count;
    uint64_t newest_frame;    // frame of the latest write given
    uint64_t late_writes;     // writes that came after their frame had rendered
    uint64_t most_late_frames;
};

// Silent and unrouted, at frame 0.
void audio_stream_start(audio_stream& stream, uint32_t rate);

// A write to port 0x61 or 0xC0 meant to sound at `frame`.  Frames never go
// back: a write earlier than the one before it is moved up to that one's
// frame, so a register byte and its data byte cannot swap.  A frame that has
// rendered already sounds as soon as the stream allows, and counts as late.
void audio_stream_write(audio_stream& stream, uint64_t frame, uint16_t port, uint8_t value);

// The next `count` frames, with every write due in them applied at its
// frame.
void audio_stream_render(audio_stream& stream, int16_t* out, size_t count);

inline uint64_t audio_stream_frames(const audio_stream& stream)
{
    return stream.renderer.samples_rendered();
}

#endif
