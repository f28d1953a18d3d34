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

// Writes waiting for their frame.  Between two quanta a keyboard gives a
// handful; a full queue applies its oldest write at once.
const size_t audio_queue_writes = 1024;

struct audio_stream {
    // Started with write_timing::frame: each write's time is the start of
    // its frame on the stream's clock.  Its counts of late and out-of-order
    // writes are the page's.
    sound_renderer renderer;
    port_write queue[audio_queue_writes];
    size_t queue_head;
    size_t queue_count;
};

// Silent and unrouted, at frame 0, nothing counted.
void audio_stream_start(audio_stream& stream, uint32_t rate);

// Queues a write to port 0x61 or 0xC0 meant to sound at `frame`.  Frames
// never go back: a write earlier than the one before it sounds at that one's
// frame, so a register byte and its data byte cannot swap, and counts as out
// of order.  A frame that has rendered already sounds as soon as the stream
// allows, and counts as late.
void audio_stream_queue_write(audio_stream& stream, uint64_t frame, uint16_t port, uint8_t value);

// The next `count` frames, with every write due in them applied at its
// frame.
void audio_stream_render(audio_stream& stream, int16_t* out, size_t count);

inline uint64_t audio_stream_frames(const audio_stream& stream)
{
    return stream.renderer.samples_rendered();
}

#endif
