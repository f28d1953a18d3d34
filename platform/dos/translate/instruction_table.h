// The MSP430 instructions the translator knows: the rows of
// instruction_table.cpp, above the forms that the rows name.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_INSTRUCTION_TABLE_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_INSTRUCTION_TABLE_H

#include "platform/dos/translate/msp430_instructions.h"

extern const instruction_set msp430_instruction_set;

#endif
