// The MSP430 instructions the translator knows, one row each, as LLVM's
// MSP430InstrInfo.td gives each instruction its uses and definitions of
// the status register: how many operands it takes, the flags it reads and
// writes, the sense its 8086 form gives C, what it does with its
// destination (which decides the byte rule: a .b result written to a
// register clears bits 15..8), and the function that translates it.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_INSTRUCTIONS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_INSTRUCTIONS_H

#include <stddef.h>

#include <string>

#include "platform/dos/translate/msp430_abi.h"
#include "platform/dos/translate/x86_code.h"

class file_translator;
// Translates the instruction at `index` of the translator's file.
using form_function = void (*)(file_translator& translator, size_t index);

enum class instruction_kind { operation, jump, call, ret };

// What the instruction does with its last operand.
enum class destination_use {
    none,                 // its one operand is a source (push, jumps, call)
    read,                 // read and not written (cmp, bit)
    write,                // written and not read (mov, pop)
    read_write,
    low_byte_read_write,  // reads bits 7..0 only, writes the word (sxt)
    word_read_write,      // reads and writes the word, with no byte form (swpb)
};

struct instruction_row {
    const char* mnemonic;
    int operands;
    instruction_kind kind;
    bool byte_form;          // a .b form exists (the form may still refuse it)
    unsigned flags_read;
    unsigned flags_written;  // as the MSP430 writes them
    carry_sense sense;       // of C where the 8086 form computes it
    destination_use destination;
    form_function translate;
    x86_op jump_if_same = x86_op::jmp;      // a jump's 8086 form after C of the same sense ...
    x86_op jump_if_inverted = x86_op::jmp;  // ... and after C of the opposite one

    bool writes_destination() const
    {
        return destination != destination_use::none && destination != destination_use::read;
    }
};

const instruction_row* instruction_named(const std::string& mnemonic);

// clrc right before rrc: a logical shift right, one 8086 instruction.  The
// parser puts this row in the pair's place, so the fusion is decided once.
extern const instruction_row clear_carry_then_rotate;

// The assembler's one-operand aliases: the instruction each stands for and
// the source operand it implies (nullptr for a jump's other name).
struct instruction_alias {
    const char* name;
    const char* stands_for;
    const char* source;
};

const instruction_alias* alias_named(const std::string& name);

#endif
