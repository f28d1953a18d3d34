// "Save WAV" and "Save VGM": every port write since the program started is
// kept with its time, and a save renders the whole of it through the same
// encoders as veldran's --wav and --vgm, into a buffer the page downloads.
#ifndef VELDRAN_PLATFORM_WEB_RECORDINGS_H
#define VELDRAN_PLATFORM_WEB_RECORDINGS_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/port_write.h"

// Forgets every write: the program starts again.
void recordings_start();

// Keeps a write to the sound ports; other ports are not sound.
void recordings_add(const port_write& write);

// The WAV (16-bit mono at `rate`) or VGM file of everything written up to
// end_ns, as if the program ended then.  Returns its size, or 0 when memory
// ran out; the bytes stay at saved_file() until the next save.
size_t save_wav(uint32_t rate, uint64_t end_ns);
// The VGM's tag dates it on the day given (the day the program started).
size_t save_vgm(uint64_t end_ns, int year, int month, int day);
const uint8_t* saved_file();

#endif
