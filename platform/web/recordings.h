// The page's Save buttons, one for each recording format: every port write
// since the program started is kept with its time, and a save plays the
// whole of it through the same recorder as veldran's option for that
// format, into a buffer the page downloads.
#ifndef VELDRAN_PLATFORM_WEB_RECORDINGS_H
#define VELDRAN_PLATFORM_WEB_RECORDINGS_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/port_write.h"

// Forgets every write: the program starts again.
void recordings_start();

// Keeps a write to the sound ports; other ports are not sound.
void recordings_add(const port_write& write);

// The file in recording_formats[format] of everything written up to end_ns,
// as if the program ended then: sound at `rate`, tags dated on the day
// given (the day the program started) and titled "veldran".  Returns its
// size, or 0 when memory ran out or there is no such format; the bytes stay
// at saved_file() until the next save.
size_t save_recording(size_t format, uint32_t rate, uint64_t end_ns, int year, int month, int day);
const uint8_t* saved_file();

#endif
