// The live audio device, through SDL2 in callback mode.  The key loop hands
// over timed port writes; SDL's audio thread renders them into each block
// it asks for, one block after they happened.
#ifndef VELDRAN_PLATFORM_LINUX_LIVE_AUDIO_H
#define VELDRAN_PLATFORM_LINUX_LIVE_AUDIO_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/port_write.h"

// Opens the device called device_name (one of live_audio_device_names; null
// or empty: SDL's default) for `rate` samples a second and a buffer of
// `buffer_frames`, and starts it playing silence (and any writes made since
// live_audio_expect).  On failure returns false with the reason in `why`,
// and nothing is left open.  Loads SDL the first time.
bool live_audio_open(uint32_t rate, uint32_t buffer_frames, std::string& why,
                     const char* device_name = nullptr);

// The names SDL's audio driver (SDL_AUDIODRIVER picks it) gives its output
// devices.  False, with the reason in `why`, when SDL cannot start or its
// driver cannot list them.
bool live_audio_device_names(std::vector<std::string>& names, std::string& why);

// A device is to be opened soon: writes from now on wait for it, so that it
// can open after veldran has shown its screen and still hear everything.
void live_audio_expect();

// The rate and buffer the device gave (0 when closed).
uint32_t live_audio_rate();
uint32_t live_audio_buffer_frames();

// Queues a write to port 0x61 or 0xC0 (timed on the machine clock) for the
// audio thread.  Main thread only; does nothing when no device is open or
// expected.
void live_audio_queue_write(const port_write& write);

// Lets what was written play out (a few milliseconds at most), then closes
// the device.  Safe to call when closed.
void live_audio_close();

// For measurements: called on the audio thread with every block just before
// it goes to the device, with the machine time at that moment.
using audio_block_observer = void (*)(const int16_t* samples, size_t count, uint64_t handed_ns);
void live_audio_observe(audio_block_observer observer);

#endif
