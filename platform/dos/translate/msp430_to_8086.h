// Turns clang's MSP430 assembly into 8086 assembly for nasm.
//
// MSP430 is a 16-bit target whose data model (16-bit int and pointers,
// little-endian bytes) is that of a small-model .COM, so clang's code for it
// translates instruction by instruction.  The translator knows exactly the
// forms its table of cases covers (tests/dos/translate_test.cpp) and refuses
// everything else with the file, the line and the reason, so a form it does
// not know stops the build instead of running wrongly on the PCjr.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_TO_8086_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_TO_8086_H

#include <string>
#include <vector>

#include "platform/dos/translate/translator_errors.h"

struct msp430_source {
    std::string name;  // for messages: the .s file
    std::string text;  // its contents
};

struct translation {
    std::string nasm;   // empty when refused
    std::string error;  // "file:line: reason", empty on success
};

// Translates every source into one nasm include: code (section .text, the
// function named `entry` first) and data (section .data).  Calls to the
// platform services become the macros of platform/dos/services.asm, in line
// or as one shared copy.  Input it cannot translate exactly is refused in
// `error`; a failed internal check throws translator_bug.
translation translate_to_8086(const std::vector<msp430_source>& sources, const std::string& entry);

#endif
