// The keyboard program inside a test, on the emulated PCjr itself: keys come
// from a script, every port access and pause is recorded in order, and
// exit_program throws so the test regains control.
#ifndef VELDRAN_TESTS_FAKE_PLATFORM_H
#define VELDRAN_TESTS_FAKE_PLATFORM_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/machine.h"

enum class bus : uint8_t { in, out, pause };

// A port read or write, or a pause (value: its count of nops).
struct bus_event {
    bus kind;
    uint16_t port;
    uint8_t value;
    bool operator==(const bus_event& other) const
    {
        return kind == other.kind && port == other.port && value == other.value;
    }
};

struct program_exited {
    uint8_t return_code;
};

struct keys_ran_out {};

struct fake_machine {
    std::string keys;            // character codes still to come
    std::vector<bus_event> bus;  // every access and pause, in order
    pcjr_machine machine;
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
