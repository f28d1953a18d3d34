// The emulated PCjr behind platform.h on the host: text display, keyboard,
// ports 0x61 and 0xC0.  A front end (headless or terminal) plugs in the key
// source and watches the display.
#ifndef VELDRAN_PLATFORM_LINUX_MACHINE_H
#define VELDRAN_PLATFORM_LINUX_MACHINE_H

#include <stdint.h>
#include <stdio.h>

#include "pcjr/text_display.h"

// A front end's keyboard: stores the next keystroke (scan code high byte,
// character code low byte) and returns true, or returns false when the input
// has ended for good.  It may wait as long as it needs.
using key_source = bool (*)(uint16_t& key);

// What the PCjr's BIOS leaves in port 0x61 at boot: cassette motor off
// (bit 3) and the timer's speaker gate and data clear; audio source bits
// 6..5 at 00, the 8253 timer.
const uint8_t system_control_at_boot = 0x08;

struct host_machine {
    text_display display;
    uint8_t system_control = system_control_at_boot;  // port 0x61 latch
    FILE* trace = nullptr;                            // null: no trace
    key_source read_key = nullptr;
};

extern host_machine machine;

// Nanoseconds on the monotonic clock since the machine started.
uint64_t machine_time_ns();
void start_machine_clock();

// The machine is about to wait for the outside world: whatever it has
// buffered for others to read (the trace) goes out now.
void machine_idle();

// One line for the person at the machine (playing silently, recording, ...).
// Front ends may route these elsewhere; by default they go to standard error.
void host_notice(const char* line);
void set_notice_sink(void (*sink)(const char* line));

#endif
