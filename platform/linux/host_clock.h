// The Linux program's one clock: the monotonic clock, counted from start.
// The emulated machine, the audio thread and the recordings all read it, so
// what they do agrees in time.
#ifndef VELDRAN_PLATFORM_LINUX_HOST_CLOCK_H
#define VELDRAN_PLATFORM_LINUX_HOST_CLOCK_H

#include <stdint.h>

#include "pcjr/machine.h"

// Time 0 is now.
void start_host_clock();

// Nanoseconds since start_host_clock.  Any thread.
uint64_t host_time_ns();

// The same clock in the form the emulated machine takes.
machine_clock host_machine_clock();

#endif
