// What is read later, for the two questions the translation asks at each
// instruction: is a flag read before it is next written, and is a
// register's high byte?  Both follow the control flow within the function.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_LIVENESS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_LIVENESS_H

#include <stdint.h>

#include "platform/dos/translate/msp430_assembly.h"

// What one MSP430 instruction reads and writes.
struct effects {
    uint16_t read_low = 0, read_high = 0;  // register bits
    uint16_t write_high = 0;               // high byte written without being read
    unsigned flags_read = 0, flags_written = 0;
};

effects effects_of(const item& it);

// The flags (flag_c ...) some path after index reads before writing them.
unsigned flags_live_after(const source_file& file, size_t index);

// Whether some path after index reads bits 15..8 of reg before writing them.
bool high_byte_live_after(const source_file& file, size_t index, int reg);

// Refuses a function whose code can run past its end into what follows.
void refuse_falling_off_functions(const source_file& file);

#endif
