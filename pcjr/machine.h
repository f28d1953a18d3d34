// The emulated PCjr that the keyboard program runs on: the BIOS video
// service over the text display, the system control port 0x61 and the
// SN76496's port 0xC0.  The machine keeps no time of its own and touches
// nothing outside itself: the front end that owns it gives it a clock, and
// listeners hear of every port write with the moment it happened, and of
// every read.  The keyboard and the end of the program belong to the front
// end.
#ifndef VELDRAN_PCJR_MACHINE_H
#define VELDRAN_PCJR_MACHINE_H

#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/text_display.h"
#include "platform/platform.h"

// What the PCjr's BIOS leaves in port 0x61 at boot: cassette motor off
// (bit 3) and the timer's speaker gate and data clear; audio source bits
// 6..5 at 00, the 8253 timer.
const uint8_t system_control_at_boot = 0x08;

// Ports nobody drives read as all ones on the PC bus.
const uint8_t open_bus = 0xFF;

// Told of every access, in order, on the thread that made it: each write
// with its time on the machine's clock, each read with the value it gave.
struct port_listener {
    void (*written)(void* context, const port_write& write);
    void (*read)(void* context, uint16_t port, uint8_t value);  // may be null
    void* context;
};

// Nanoseconds since the machine started; never goes back.
struct machine_clock {
    uint64_t (*now_ns)(void* context);
    void* context;
};

const int most_port_listeners = 4;

struct pcjr_machine {
    text_display display;
    uint8_t system_control;  // port 0x61 latch
    machine_clock clock;
    port_listener listeners[most_port_listeners];
    int listener_count;
};

// Power on: the display in mode 3, port 0x61 as the BIOS leaves it, no
// listeners.  A null clock reads as time 0.
void machine_reset(pcjr_machine& machine, machine_clock clock);

// False (and nothing added) when the machine already has
// most_port_listeners.
bool machine_listen(pcjr_machine& machine, port_listener listener);

uint64_t machine_time_ns(const pcjr_machine& machine);

// The BIOS video service, page 0 only.
void machine_select_text_mode(pcjr_machine& machine, uint8_t mode);
void machine_place_cursor(pcjr_machine& machine, uint8_t row, uint8_t column);
void machine_teletype(pcjr_machine& machine, uint8_t character);
// DOS's string output: every character before the "$" by teletype.
void machine_print_dollar_string(pcjr_machine& machine, const char* text);

uint8_t machine_read_port(pcjr_machine& machine, uint16_t port);
void machine_write_port(pcjr_machine& machine, uint16_t port, uint8_t value);

// The machine platform.h's video and port services act on (see
// machine_services.cpp); each front end binds the one it owns.
void bind_machine(pcjr_machine* machine);

#endif
