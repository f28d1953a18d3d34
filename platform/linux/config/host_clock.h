// The Linux program's one clock: the monotonic clock, counted from start.
// The emulated machine, the audio thread and the recordings all read it, so
// what they do agrees in time; the terminal's keys read it too, counted from
// when it was made.
#ifndef VELDRAN_PLATFORM_LINUX_CONFIG_HOST_CLOCK_H
#define VELDRAN_PLATFORM_LINUX_CONFIG_HOST_CLOCK_H

#include <stdint.h>

#include "pcjr/machine.h"

class host_clock {
public:
    host_clock();

    // Time 0 is now.  Before any other thread reads the clock.
    void start();

    // Nanoseconds since start (since made, before start).  Any thread.
    uint64_t now_ns() const;

    // Nanoseconds since the clock was made, which start leaves alone: for
    // deadlines set before start that must hold across it (an ESC pressed
    // while the terminal is asked about key positions).  Main thread.
    uint64_t since_made_ns() const;

    // The same clock in the form the emulated machine takes.
    machine_clock for_machine() const;

private:
    uint64_t made_ns_;
    uint64_t origin_ns_;
};

#endif
