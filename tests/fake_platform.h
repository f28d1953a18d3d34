// A stand-in machine for running the keyboard program inside a test: keys
// come from a script, port accesses and the screen are recorded, and
// exit_program throws so the test regains control.
#ifndef VELDRAN_TESTS_FAKE_PLATFORM_H
#define VELDRAN_TESTS_FAKE_PLATFORM_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/text_display.h"

struct port_access {
    bool is_write;
    uint16_t port;
    uint8_t value;
    bool operator==(const port_access& other) const
    {
        return is_write == other.is_write && port == other.port && value == other.value;
    }
};

struct program_exited {
    uint8_t return_code;
};

struct keys_ran_out {};

struct fake_machine {
    std::string keys;                // character codes still to come
    std::vector<port_access> ports;  // every access, in order
    text_display display;
    uint8_t system_control = 0x08;
    int nop_pauses = 0;
};

extern fake_machine fake;

// Fresh machine with these keys, octave back at 0.
void reset_fake(const std::string& keys);

// Runs the program until it exits (returns the code) or the keys run out
// (returns -1).
int run_program_on_fake();

// The bytes written to port 0xC0, in order.
std::vector<uint8_t> sound_bytes();

#endif
