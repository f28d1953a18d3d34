// Rendering port writes to samples for the tests, through the same renderer
// the WAV recording uses.
#ifndef VELDRAN_TESTS_SOUND_FIXTURE_H
#define VELDRAN_TESTS_SOUND_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pcjr/port_write.h"
#include "tests/support/note_rules.h"

// A write's time, `seconds` after the start.
inline uint64_t at_seconds(double seconds)
{
    return static_cast<uint64_t>(seconds * 1e9);
}

// The first `seconds` of output at `rate` for the writes, as -1.0 .. 1.0,
// rendered in pieces of at most `block` samples (as a device asks for them).
std::vector<double> render_writes(const std::vector<port_write>& writes, double seconds,
                                  uint32_t rate = 48000, size_t block = 8192);

// Route the chip to the output and play `divider` on channel 0 at
// `attenuation`, all at time 0.
std::vector<port_write> tone_writes(uint16_t divider, uint8_t attenuation = 0);

#endif
