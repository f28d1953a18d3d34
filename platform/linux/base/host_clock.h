// The Linux program's one clock: the monotonic clock, counted from start.
// The emulated machine, the audio thread and the recordings all read it, so
// what they do agrees in time.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_HOST_CLOCK_H
#define VELDRAN_PLATFORM_LINUX_BASE_HOST_CLOCK_H

#include <stdint.h>

#include "pcjr/machine.h"

class host_clock {
public:
    // Time 0 is now.  Before any other thread reads the clock.
    void start();

    // Nanoseconds since start.  Any thread.
    uint64_t now_ns() const;

    // The same clock in the form the emulated machine takes.
    machine_clock for_machine() const;

private:
    uint64_t origin_ns_ = 0;
};

#endif
